#pragma once
// The terminal's side of the signals: what the handlers may see and touch, the fixed
// byte strings they write, and the catching and releasing of the signals.

#include <termios.h>

#include <csignal>
#include <string_view>

namespace rewrap::platform {

// What the signal handlers may see and touch: the terminal's modes, fixed before
// any handler is installed, and flags the device reads back.
struct TerminalSignals {
  int in_fd = -1;
  int out_fd = -1;
  bool in_tty = false;
  bool out_tty = false;
  termios found{};
  termios program{};
  termios raw{};
  volatile std::sig_atomic_t mode = 0;  // the termios in force: 0 found, 1 program, 2 raw
  volatile std::sig_atomic_t full_screen = 0;
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t break_pending = 0;
  volatile std::sig_atomic_t redraw_pending = 0;
  volatile std::sig_atomic_t resized = 0;
  int wake_read = -1;  // a byte arrives here when a handler has set a flag
  int wake_write = -1;
};

// The fixed byte strings of the mode changes, shared by the device and the handlers.
inline constexpr std::string_view enter_alternate =
    "\x1b[?1049h"  // alternate screen
    "\x1b[?7l";    // no autowrap
inline constexpr std::string_view leave_alternate =
    "\x1b[?7h"      // autowrap
    "\x1b[?1049l";  // normal screen
inline constexpr std::string_view reset_style = "\x1b[0m";
inline constexpr std::string_view show_cursor_bytes = "\x1b[?25h";
inline constexpr std::string_view hide_cursor_bytes = "\x1b[?25l";
// What the terminal gets back when the program ends on the line, or in full screen.
inline constexpr std::string_view give_back_line =
    "\x1b[0m"     // plain style
    "\x1b[?25h";  // cursor shown
inline constexpr std::string_view give_back_full =
    "\x1b[?7h"     // autowrap
    "\x1b[?1049l"  // normal screen
    "\x1b[0m"      // plain style
    "\x1b[?25h";   // cursor shown

// The device that catches signals works on this one; at most one device at a time.
extern TerminalSignals caught;
extern bool caught_in_use;

void catch_signals();
void release_signals();
const termios& termios_for(const TerminalSignals& s, int mode);

// Writes all the bytes unless the terminal is gone; safe in a signal handler.
void write_fully(int fd, std::string_view bytes);

// Holds our signals off while the device changes what the handlers look at.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace rewrap::platform
