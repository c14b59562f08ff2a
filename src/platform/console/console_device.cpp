// The console's side of its device: the device itself, keys, pauses, sound, the cursor's
// shape, the full screen and what it presents, and the ends of the program (a failed run,
// Ctrl-Break, no more keys).
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/files/io_errors.hpp"

#include "console_model.hpp"

namespace rewrap::platform {

using reflow::bytes_of;

namespace console_model {

Device* current_device;
std::uint16_t shape;
int pending_scan = -1;
bool full_screen_on;
KeptInView kept;

// What is shown goes out, then the device ends the program.
[[noreturn]] void end_program(std::uint8_t code) {
  present();
  current_device->halt(code);
  std::abort();  // a device's halt never returns
}

// Ctrl-Break while break checking is on ends the program at the next read or write.
void check_break() {
  if (!current_device->take_break() || !break_check) return;
  current_device->flush_keys();
  put_text(bytes_of("^C"));
  new_line();
  end_program(255);
}

// The PC's keyboard never ends, but a script's input does: the platform says why the
// run stops and how a script gives its keys, on a line of its own in the lines.
[[noreturn]] void end_without_keys() {
  set_full_screen(false);
  window_min = 0;
  window_max = corner(static_cast<std::uint8_t>(columns - 1), static_cast<std::uint8_t>(rows - 1));
  text_attr = startup_attr;
  if (cursor_x != 0) new_line();
  put_text(bytes_of("No key can come: the input has ended. Scripts pipe keys in (man rewrap)."));
  new_line();
  end_program(255);
}

// The platform's own lines for a failed run, in the user's scrollback on a line of
// their own, and on standard error when the output goes elsewhere.
void write_own_line(const std::string& line) {
  if (cursor_x != min_x()) write_line();
  write_text(line);
  copy_to_error_output(bytes_of(line));
  write_line();
}

// The report of a failed run: off the page first, so that it stays in view.
void report_failure(std::string_view line) {
  set_full_screen(false);
  write_own_line(std::string(line));
}

}  // namespace console_model

using namespace console_model;

void use_device(Device& d) {
  current_device = &d;
}
Device& device() {
  return *current_device;
}

std::uint8_t read_key() {
  check_break();
  if (pending_scan >= 0) {
    const auto scan = static_cast<std::uint8_t>(pending_scan);
    pending_scan = -1;
    return scan;
  }
  present();
  const KeyEvent key = current_device->next_key();
  if (key.end) end_without_keys();
  if (key.code == 0) pending_scan = key.scan;
  return key.code;
}

void discard_typed_keys() {
  present();
  current_device->discard_typed_ahead();
}

void delay_ms(std::uint32_t ms) {
  present();
  current_device->delay_ms(ms);
}

void sound_on(std::uint16_t hz) {
  if (hz >= 19) current_device->sound_on(hz);
}

void sound_off() {
  current_device->sound_off();
}

std::uint16_t cursor_shape() {
  return shape;
}

void set_cursor_shape(std::uint16_t new_shape) {
  shape = new_shape;
  if (!full_screen_on) current_device->cursor_visible(!is_hidden(shape));
}

void set_full_screen(bool on) {
  if (on == full_screen_on) return;
  full_screen_on = on;
  if (on) {
    current_device->enter_full_screen();
    present();
  } else {
    current_device->leave_full_screen();
    current_device->cursor_visible(!is_hidden(shape));
  }
}

void keep_in_view(const KeptInView& marked) {
  kept = marked;
}

KeptInView kept_in_view() {
  return kept;
}

bool full_screen() {
  return full_screen_on;
}

void present() {
  if (full_screen_on) {
    current_device->present(ScreenView{video_memory(video_segment()), columns, rows, cursor_x,
                                       cursor_y, !is_hidden(shape), startup_attr,
                                       cell_characters.data(), kept.rows, kept.fitted,
                                       kept.first_column, kept.last_column});
  }
  current_device->flush();
}

}  // namespace rewrap::platform
