#pragma once
// The reflow stage as the program runs it: every module started on the test console,
// real files in a fresh folder that is the working directory for the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "support/console_fixture.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {

// Lines ended by CR LF, as the reflow writes them; by LF alone, as it writes Unix text.
std::string crlf_lines(std::initializer_list<std::string_view> lines);
std::string lf_lines(std::initializer_list<std::string_view> lines);

// One row of a reflow table: the text in, the text out and the counts.
struct ReflowCase {
  std::string name;
  std::string input;
  std::uint8_t width;
  bool blank_after_sentence;
  std::string expected;
  std::int64_t lines_read;
  std::int64_t lines_written;
};

inline std::ostream& operator<<(std::ostream& out, const ReflowCase& c) {
  return out << c.name;
}

class ReflowRun : public ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void write_file(std::string_view name, std::string_view bytes) const {
    folder.write_file(name, bytes);
  }
  std::string read_file(std::string_view name) const { return folder.read_file(name); }
  // The host name of the backup of a file with this base name: the files layer creates
  // new names in lower case.
  static std::string backup_host_name(std::string_view base);

  // backup_and_reflow on the file the command line named; the exit code when the run
  // ended the program, nothing when it returned.
  std::optional<std::uint8_t> run(std::string_view input_path);

  // Writes `input` under `host_name`, reflows it as `input_path` and returns the output.
  std::string reflow(std::string_view input, std::uint8_t width, bool blank_after_sentence,
                     std::string_view host_name = "in.txt", std::string_view input_path = "IN.TXT");

  TempDir folder;

 private:
  ScopedWorkingDirectory in_folder_{folder.path()};
};

}  // namespace rewrap::testing
