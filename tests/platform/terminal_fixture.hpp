#pragma once
// The fixture and helpers that the terminal device tests share.

#include "platform/terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cp437.hpp"
#include "platform/terminal/keys.hpp"
#include "support/vt_model.hpp"

namespace rewrap::platform {

using testing::VtModel;

// PC colour numbers as ANSI numbers, as the terminal shows them.
inline int ansi(int pc_colour) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse; bit 3, bright, is carried
  // over. Yellow, 14, gives 8 + order[6] = 11.
  constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc_colour & 8) + order[pc_colour & 7];
}

// What the device writes, read back in pieces.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  int fd() const { return fileno(file_); }
  // Everything written since the last call.
  std::string take() {
    std::string s;
    char buf[4096];
    ssize_t n;
    // pread leaves the descriptor's own position alone, so reading does not move the place where
    // the device writes next.
    while ((n = ::pread(fd(), buf, sizeof buf, offset_)) > 0) {
      s.append(buf, static_cast<std::size_t>(n));
      offset_ += n;
    }
    return s;
  }

 private:
  std::FILE* file_;
  off_t offset_ = 0;
};

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_.data()), 0); }
  ~Pipe() {
    close_write();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void write(std::string_view s) const {
    EXPECT_EQ(::write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Closing this end is what lets the reader see the end of input. The -1 keeps the destructor
  // from closing the descriptor a second time.
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  std::array<int, 2> fds_{-1, -1};
};

// An 80 x 25 cell screen for present().
struct Screen {
  // Two bytes per cell, character then attribute, row after row: cell 3,4 is at (4 * 80 + 3) * 2 =
  // 646, its attribute at 647.
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(80 * 25 * 2);
  std::uint8_t cursor_x = 0;
  std::uint8_t cursor_y = 0;
  bool cursor_visible = true;
  std::uint64_t kept = 0;
  std::uint64_t fitted = 0;
  std::uint8_t fitted_first = 0;
  std::uint8_t fitted_last = 79;

  void set(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    cells[(static_cast<std::size_t>(y) * 80 + x) * 2] = ch;
    cells[(static_cast<std::size_t>(y) * 80 + x) * 2 + 1] = attr;
  }
  std::uint8_t ch(int x, int y) const { return cells[(static_cast<std::size_t>(y) * 80 + x) * 2]; }
  std::uint8_t attr(int x, int y) const {
    return cells[(static_cast<std::size_t>(y) * 80 + x) * 2 + 1];
  }
  // The view points into cells, so the Screen must outlive it.
  ScreenView view() const {
    return ScreenView{cells.data(), 80,      25,   cursor_x, cursor_y,     cursor_visible,
                      0x07,         nullptr, kept, fitted,   fitted_first, fitted_last};
  }
  // Every character byte, in every colour and with and without blink.
  static Screen pattern() {
    Screen s;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x)
        s.set(x, y, static_cast<std::uint8_t>(y * 80 + x),
              static_cast<std::uint8_t>(x * 7 + y * 13));
    return s;
  }
};

// Checks that a cell shows the PC cell's glyph in its exact colours.
inline void expect_cell(const VtModel& vt, int x, int y, std::uint8_t ch, std::uint8_t attr,
                        bool utf8) {
  // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in
  // bit 7. 0x9C is thus foreground 12, ANSI 9, on background 1, ANSI 4, blinking.
  const testing::VtCell& c = vt.cell(x, y);
  const char32_t glyph = utf8 ? glyph_code_point(ch) : static_cast<char32_t>(glyph_ascii(ch));
  EXPECT_EQ(c.ch, glyph) << "at " << x << "," << y;
  EXPECT_EQ(c.fg, ansi(attr & 0x0F)) << "at " << x << "," << y;
  EXPECT_EQ(c.bg, ansi((attr >> 4) & 7)) << "at " << x << "," << y;
  EXPECT_EQ(c.blink, (attr & 0x80) != 0) << "at " << x << "," << y;
}

inline void expect_clean(const VtModel& vt) {
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(vt.problems.empty()) << vt.problems.front();
  EXPECT_TRUE(vt.complete());
}

class Terminal : public ::testing::Test {
 protected:
  // A test may call this again: the new device is built before the old one is destroyed, and both
  // share the pipe and the output file.
  void make(bool tty = true, bool utf8 = true) {
    TerminalOptions options = base_options(tty);
    options.utf8 = utf8;
    device = std::make_unique<TerminalDevice>(options);
  }
  TerminalOptions base_options(bool tty) {
    TerminalOptions options;
    options.input_fd = input.read_end();
    options.output_fd = output.fd();
    options.input_is_tty = false;
    options.output_is_tty = tty;
    options.utf8 = true;
    options.colour = tty;
    options.dumb = false;
    options.size = [this] { return size; };
    options.catch_signals = catch_signals;
    return options;
  }
  std::string written() {
    // What the device still holds back would be missing without this. Tests that call
    // output.take() directly check that it was written without a flush.
    device->flush();
    return output.take();
  }

  // Members are destroyed from the last to the first, so the device goes while its descriptors are
  // open and size can still be read.
  CapturedOutput output;
  Pipe input;
  TerminalSize size{80, 25};
  bool catch_signals = false;
  std::unique_ptr<TerminalDevice> device;
};

// ---- line output ----

}  // namespace rewrap::platform
