#pragma once
// Runs the real rewrap binary as a user's script would: arguments, a working
// directory, bytes on standard input, and the plain output and exit code back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rewrap::testing {

struct RunResult {
  int exit_code = -1;  // 128 + signal number when a signal ended it
  std::string output;  // standard output and standard error together
};

// The eleven keys the title screen can ask for, so a script passes it whatever it asks.
std::string every_challenge_key();

RunResult run_rewrap(const std::string& dir, const std::vector<std::string>& arguments,
                     const std::string& input = every_challenge_key(),
                     const std::vector<std::string>& environment = {});

// Equal bytes, or where they first differ (without printing texts of megabytes).
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// The binary under test.
std::string rewrap_binary();

}  // namespace rewrap::testing
