#include "main/program.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/parser.hpp"
#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "messages/store.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/signals.hpp"
#include "probe/probe.hpp"
#include "reflow/backup.hpp"
#include "reflow/before_run.hpp"
#include "reflow/columns.hpp"
#include "reflow/reflow.hpp"
#include "reflow/run.hpp"
#include "reflow/text_kind.hpp"
#include "screen/colours.hpp"
#include "screen/exits.hpp"
#include "title/kind_label.hpp"
#include "title/title_screen.hpp"

namespace rewrap::main {

namespace {

std::size_t files_done;  // of the named files, in run order

void write_names(reflow::Bytes label, std::size_t first, std::size_t end) {
  std::string line = reflow::ShortString<255>(label).str();
  for (std::size_t i = first; i < end; ++i) {
    if (i != first) line += messages::MSG_NAME_SEPARATOR.str();
    line += cmdline::named_files[i].shown;
  }
  platform::write_text(line);
  platform::copy_to_error_output(reflow::bytes_of(line));
  platform::write_line();
}

// After a runtime error in a run of several files: what is done, and what not touched.
void write_files_left() {
  using namespace messages;
  const std::size_t count = cmdline::named_files.size();
  if (count < 2) return;
  if (files_done > 0) write_names(MSG_FILES_DONE, 0, files_done);
  write_names(MSG_FILES_STOPPED, files_done, files_done + 1);
  if (files_done + 1 < count) write_names(MSG_FILES_UNTOUCHED, files_done + 1, count);
}

// Each file in turn with the same switches, its processing line and summary after an
// empty line; a runtime error stops the run at the file it happens in.
void reflow_each_file() {
  platform::failure_path.note = write_files_left;
  for (files_done = 0; files_done < cmdline::named_files.size(); ++files_done) {
    if (files_done > 0) platform::write_line();
    cmdline::found_input = cmdline::named_files[files_done].found;
    if (files_done > 0) reflow::look_again_at_its_turn(cmdline::named_files[files_done]);
    reflow::backup_and_reflow();
    // A signal that came once the file's new text stood: that file is done, and the run
    // ends with it; files after it are not begun.
    if (platform::signal_after_change != 0) {
      if (files_done + 1 < cmdline::named_files.size()) platform::end_by_signal_after_change();
      break;
    }
  }
  platform::failure_path.note = nullptr;
}

void write_banner() {
  using namespace messages;
  platform::write_line();
  screen::set_fore_colour(screen::colour::white);
  platform::write_text(MSG_BANNER_NAME);
  platform::write_text(title::version_text);
  platform::write_text(MSG_BANNER_TAIL);
  platform::write_line();
  platform::write_text(MSG_BANNER_LINE_2);
  platform::write_line();
  platform::text_attr = screen::saved_text_attr;
  platform::write_line();
}

// What the title page confirms: the files in run order, each one's kind of text as the
// look before the page found it and the old backup its run replaces, and the width.
void set_page_facts(const std::vector<reflow::TextKind>& kinds) {
  title::PageFacts& facts = title::page_facts;
  facts = {};
  for (std::size_t i = 0; i < cmdline::named_files.size(); ++i) {
    const cmdline::NamedFile& file = cmdline::named_files[i];
    facts.files.push_back(file.shown);
    const title::KindWords words = title::kind_short_words(kinds[i]);
    facts.kinds.push_back({title::kind_label(kinds[i]), words.lines, words.characters});
    std::string backup = reflow::backup_choice(file.found).replaces;
    if (!backup.empty()) facts.replaced_backups.push_back(std::move(backup));
  }
  facts.width = cmdline::line_width;
}

}  // namespace

void start_modules() {
  platform::start_console();
  messages::load_message_key();
  messages::unscramble_messages();
  static_assert(
      std::string_view(REWRAP_VERSION).size() <= decltype(title::version_text)::capacity(),
      "the version is cut short on the banner and the title page");
  title::version_text = REWRAP_VERSION;
  title::quit_requested = false;
  screen::init_screen_toolkit();
  cmdline::init_valid_switches();
  cmdline::init_switch_defaults();
}

void run_program() {
  start_modules();
  probe::probe_environment();
  platform::delay_ms(100);
  if (platform::last_mode != screen::monochrome_mode && probe::monochrome_adapter())
    platform::last_mode = screen::monochrome_mode;
  screen::saved_text_attr = platform::text_attr;
  write_banner();
  platform::delay_ms(500);
  screen::init_screen_mode();
  cmdline::missing_file_note = reflow::what_a_stopped_run_left;
  cmdline::process_command_line();
  set_page_facts(reflow::refuse_what_cannot_run());
  title::show_title_screen();
  reflow_each_file();
  platform::halt(0);
}

void run_filter() {
  start_modules();
  cmdline::process_command_line();
  reflow::reflow_standard_input();
  platform::halt(0);
}

bool filter_asked(const std::vector<std::string>& arguments) {
  return cmdline::is_filter_command(arguments);
}

void show_version() {
  start_modules();
  platform::write_text(messages::MSG_BANNER_NAME);
  platform::write_text(title::version_text);
  platform::write_line();
  platform::halt(0);
}

}  // namespace rewrap::main
