#include "platform/console/test_console.hpp"

#include <algorithm>
#include <utility>

#include "platform/terminal/cp437.hpp"

namespace rewrap::platform {

using reflow::Bytes;
using reflow::bytes_of;

TestConsole::TestConsole() : TestConsole(Settings{}) {}
TestConsole::TestConsole(Settings settings) : settings_(settings) {}

void TestConsole::type(std::string_view keys) {
  for (const char c : keys) keys_.push_back({false, static_cast<std::uint8_t>(c), 0});
}

void TestConsole::press_extended(std::uint8_t scan) {
  keys_.push_back({false, 0, scan});
}

void TestConsole::press_break() {
  break_pending_ = true;
}

KeyEvent TestConsole::next_key() {
  // The hook may refill the queue, so emptiness is tested again before front(), which needs an
  // element.
  if (keys_.empty() && on_key_wait) on_key_wait();
  if (keys_.empty()) return {true, 0, 0};
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TestConsole::take_break() {
  return std::exchange(break_pending_, false);
}

void TestConsole::delay_ms(std::uint32_t ms) {
  delays.push_back(ms);
  elapsed_ms += ms;
}

void TestConsole::line_text(Bytes text, std::uint8_t) {
  std::string& line = transcript_[row_];
  // Text overwrites in place and a gap is filled with blanks: "x" at column 5 of "abc" gives "abc
  // x".
  if (line.size() < column_ + text.size()) line.resize(column_ + text.size(), ' ');
  std::copy(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(column_));
  column_ += text.size();
}

void TestConsole::line_character(char32_t c, std::uint8_t attr) {
  if (c == wide_tail) return;
  std::string utf8;
  append_utf8(utf8, c);
  line_text(bytes_of(utf8), attr);
}

void TestConsole::line_end() {
  ++row_;
  column_ = 0;
  if (transcript_.size() <= row_) transcript_.emplace_back();
}

void TestConsole::line_move(int dx, int dy) {
  const auto moved = [](std::size_t at, int by) {
    // A move past the start stops at 0, since the unsigned position would wrap: 2 moved by -5
    // gives 0.
    return by < 0 && static_cast<std::size_t>(-by) > at ? std::size_t{0} : at + by;
  };
  column_ = moved(column_, dx);
  row_ = moved(row_, dy);
  if (transcript_.size() <= row_) transcript_.resize(row_ + 1);
}

std::string TestConsole::text() const {
  std::string all;
  for (std::size_t i = 0; i < transcript_.size(); ++i) {
    if (i != 0) all += '\n';
    all += transcript_[i];
  }
  return all;
}

}  // namespace rewrap::platform
