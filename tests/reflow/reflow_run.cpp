#include "reflow_run.hpp"

#include <cctype>
#include <memory>

#include "cmdline/parser.hpp"
#include "cmdline/switches.hpp"
#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/test_console.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/files.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"
#include "reflow/run.hpp"
#include "reflow/spinner.hpp"
#include "screen/exits.hpp"

namespace rewrap::testing {

namespace {

std::string ended_lines(std::initializer_list<std::string_view> lines, std::string_view end) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

}  // namespace

std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  return ended_lines(lines, "\r\n");
}

std::string lf_lines(std::initializer_list<std::string_view> lines) {
  return ended_lines(lines, "\n");
}

void ReflowRun::SetUp() {
  console = std::make_unique<platform::TestConsole>();
  platform::use_device(*console);
  main::start_modules();
  screen::saved_text_attr = platform::text_attr;
  // Module state starts at zero with every program; each test is one program run.
  reflow::spinner_phase = 0;
  reflow::spinner_pauses = 0;
}

void ReflowRun::TearDown() {
  // A run that ended the program may leave its files open, and closing them may fail
  // as the run did.
  for (platform::TextFile* f : {&reflow::input_file, &reflow::output_file}) {
    // The try stands inside the loop, so a failed close of the input file still lets the output
    // file be closed.
    try {
      if (f->mode != platform::FileMode::closed) platform::close_file(*f);
    } catch (const platform::Halted&) {
    }
  }
}

// `base` comes without its extension: the lower-cased MSG_BACKUP_EXT is appended to it as it
// stands.
std::string ReflowRun::backup_host_name(std::string_view base) {
  std::string name(base);
  for (const char c : messages::MSG_BACKUP_EXT.str())
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::optional<std::uint8_t> ReflowRun::run(std::string_view input_path) {
  cmdline::found_input = platform::find_host_name(reflow::bytes_of(input_path));
  try {
    reflow::backup_and_reflow();
  } catch (const platform::Halted& halted) {
    return halted.code;
  }
  return std::nullopt;
}

std::string ReflowRun::reflow(std::string_view input, std::uint8_t width, bool blank_after_sentence,
                              std::string_view host_name, std::string_view input_path) {
  write_file(host_name, input);
  // The width as a /C= of its own command line hands it over.
  cmdline::line_width = cmdline::default_line_width;
  cmdline::width_value = width;
  cmdline::find_switch('C')->apply();
  cmdline::blank_after_sentence = blank_after_sentence;
  const std::optional<std::uint8_t> halted = run(input_path);
  EXPECT_FALSE(halted.has_value()) << "the run ended with code " << int(halted.value_or(0));
  return read_file(host_name);
}

}  // namespace rewrap::testing
