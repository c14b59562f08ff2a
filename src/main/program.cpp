#include "main/program.hpp"

#include "cmdline/parser.hpp"
#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "messages/store.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "probe/probe.hpp"
#include "reflow/refusal.hpp"
#include "reflow/run.hpp"
#include "screen/colours.hpp"
#include "title/title_screen.hpp"

namespace rewrap::main {

namespace {

void write_banner() {
  using namespace messages;
  platform::write_line();
  screen::set_fore_colour(screen::colour::white);
  platform::write_text(MSG_BANNER_NAME);
  platform::write_text(version_text);
  platform::write_text(MSG_BANNER_TAIL);
  platform::write_line();
  platform::write_text(MSG_BANNER_LINE_2);
  platform::write_line();
  platform::text_attr = saved_text_attr;
  platform::write_line();
}

}  // namespace

void start_modules() {
  platform::start_console();
  messages::load_message_key();
  messages::unscramble_messages();
  version_text = REWRAP_VERSION;
  quit_requested = false;
  screen::init_screen_toolkit();
  cmdline::init_valid_switches();
  cmdline::init_switch_defaults();
}

void run_program() {
  start_modules();
  probe::probe_environment();
  platform::delay_ms(100);
  if (platform::last_mode != 7 && (probe::adapter_class == 0 || probe::adapter_class == 8))
    platform::last_mode = 7;
  saved_text_attr = platform::text_attr;
  write_banner();
  platform::delay_ms(500);
  screen::init_screen_mode();
  cmdline::process_command_line();
  reflow::refuse_if_not_text();
  title::show_title_screen();
  reflow::backup_and_reflow();
  platform::halt(0);
}

void show_version() {
  start_modules();
  platform::write_text(messages::MSG_BANNER_NAME);
  platform::write_text(version_text);
  platform::write_line();
  platform::halt(0);
}

}  // namespace rewrap::main
