#include <string>
#include <utility>
#include <vector>

#include "main/program.hpp"
#include "platform/console/system.hpp"
#include "platform/files/files.hpp"
#include "platform/terminal/terminal.hpp"

int main(int argc, char** argv) {
  using namespace rewrap;
  platform::open_standard_streams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The conventions of a Linux command, when they are the whole command line; a file
  // of such a name is still reached as .\--help.
  const bool version_asked = arguments == std::vector<std::string>{"--version"};
  if (arguments == std::vector<std::string>{"--help"}) arguments = {"/?"};
  const bool filter = main::filter_asked(arguments);
  platform::set_command_line(std::move(arguments));
  if (filter) {
    platform::TerminalDevice errors_only(platform::filter_options());
    platform::use_device(errors_only);
    main::run_filter();
  }
  platform::TerminalDevice terminal;
  platform::use_device(terminal);
  if (version_asked) main::show_version();
  main::run_program();
}
