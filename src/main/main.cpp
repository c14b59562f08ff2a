#include <string>
#include <vector>

#include "main/program.hpp"
#include "platform/system.hpp"
#include "platform/terminal.hpp"

int main(int argc, char** argv) {
  using namespace rewrap;
  platform::set_command_line(std::vector<std::string>(argv + 1, argv + argc));
  platform::TerminalDevice terminal;
  platform::use_device(terminal);
  main::run_program();
}
