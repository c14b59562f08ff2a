#include "platform/console/system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/console/console.hpp"

namespace rewrap::platform {

using reflow::ShortString;

std::uint32_t rand_seed;

namespace {
std::vector<std::string> program_arguments;
}

DosVersion dos_version() {
  return device().dos_version();
}

void set_command_line(std::vector<std::string> arguments) {
  program_arguments = std::move(arguments);
}

const std::vector<std::string>& command_words() {
  return program_arguments;
}

// One blank goes before each argument, the first included: "a" and "bc" count 1+1+1+2 = 5.
std::size_t command_tail_length() {
  std::size_t n = 0;
  for (const std::string& argument : program_arguments) n += 1 + argument.size();
  return n;
}

ShortString<127> read_command_tail() {
  ShortString<127> tail;
  for (const std::string& argument : program_arguments) {
    tail.append(std::uint8_t{' '});
    tail.append(argument);
  }
  return tail;
}

void randomize() {
  rand_seed = device().clock_seed();
}

std::uint16_t random(std::uint16_t n) {
  rand_seed = rand_seed * 134775813u + 1u;
  // The seed is scaled as a fraction of 2^32: a new seed of 0x80000000 with n = 10 gives 5, and n
  // = 0 gives 0.
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(rand_seed) * n) >> 32);
}

void halt(std::uint8_t code) {
  present();
  device().halt(code);
  std::abort();  // a device's halt never returns
}

}  // namespace rewrap::platform
