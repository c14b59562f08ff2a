/*
 * Ends the program when kind_of_text finds a NUL byte in the input's first block; otherwise
 * returns with nothing written.
 */
#include "reflow/refusal.hpp"

#include "cmdline/switches.hpp"
#include "main/exits.hpp"
#include "messages/messages.hpp"
#include "platform/console.hpp"
#include "reflow/text_kind.hpp"
#include "screen/colours.hpp"

namespace rewrap::reflow {

void refuse_if_not_text() {
  if (!kind_of_text(cmdline::found_input).not_text) return;
  screen::set_fore_colour(screen::colour::yellow);
  platform::write_text(cmdline::input_spelling);
  platform::write_text(messages::MSG_NOT_TEXT);
  // The saved colour returns before the line ends, so yellow covers only the message.
  platform::text_attr = main::saved_text_attr;
  platform::write_line();
  platform::write_line();
  main::error_exit();
}

}  // namespace rewrap::reflow
