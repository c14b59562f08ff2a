#include "platform/terminal/line_output.hpp"

#include <algorithm>
#include <string>

#include "platform/terminal/terminal_signals.hpp"

namespace rewrap::platform {

using reflow::Bytes;

void LineOutput::error_line(Bytes text) {
  if (state_.out_tty || !state_.errors_apart) return;
  // Standard error may be the terminal: a name's control bytes must not act on it.
  std::string line;
  for (const std::uint8_t c : text) line += c < 32 || c == 127 ? '?' : static_cast<char>(c);
  // As the lines end in a file: without the blanks that pad a text.
  line.erase(line.find_last_not_of(' ') + 1);
  line += '\n';
  write_fully(state_.options.error_fd, line);
}

void LineOutput::line_text(Bytes text, std::uint8_t attr) {
  if (state_.given_back) return;
  state_.notice_signals();
  if (!state_.lines_escapes) {
    plain_text(text);
    return;
  }
  TerminalOutput& out = state_.out;
  out.put_style(line_style(attr, state_.colour));
  for (const std::uint8_t c : text) out.put_glyph(c);
  column_ += text.size();
  state_.flush_now_and_then();
}

void LineOutput::line_character(char32_t c, std::uint8_t attr) {
  if (state_.given_back) return;
  state_.notice_signals();
  if (!state_.lines_escapes) {
    const std::uint8_t marker = 0;
    plain_text(Bytes(&marker, 1));
    plain_characters_[column_ - 1] = c;
    return;
  }
  state_.out.put_style(line_style(attr, state_.colour));
  if (c != wide_tail) state_.out.put_character(c);  // the wide character took its column
  ++column_;
  state_.flush_now_and_then();
}

void LineOutput::line_end() {
  if (state_.given_back) return;
  if (!state_.lines_escapes) {
    plain_line_end();
  } else {
    tty_line_end();
  }
  column_ = 0;
  state_.flush();
}

// A coloured background must not bleed into the fresh line a scroll brings.
void LineOutput::tty_line_end() {
  TerminalOutput& out = state_.out;
  if (out.style() && out.style()->bg != TerminalStyle{}.bg) {
    out.put(reset_style);
    out.assume_style(TerminalStyle{});
  }
  // Where the terminal adds the CR itself, one of ours would make it CR CR LF.
  out.put(state_.tty_adds_cr ? "\n" : "\r\n");
}

void LineOutput::line_move(int dx, int dy) {
  if (state_.given_back) return;
  state_.notice_signals();
  // Stops at the left edge: from column 3, a dx of -5 gives 0. For a dx of -2 the unsigned sum
  // wraps round to 1, as intended.
  const std::size_t column = dx < 0 && static_cast<std::size_t>(-dx) > column_
                                 ? 0
                                 : column_ + static_cast<std::size_t>(dx);
  if (!state_.lines_escapes) {
    // Later moves down use up this count before they end a line: up 2 and then down 3 ends just
    // one line.
    if (dy < 0) rows_up_ += static_cast<unsigned>(-dy);  // cannot be undone in plain text
    for (int i = 0; i < dy; ++i) {
      if (rows_up_ > 0) {
        --rows_up_;
      } else {
        plain_line_end();
      }
    }
    column_ = column;
    return;
  }
  TerminalOutput& out = state_.out;
  if (dy > 0) {
    // Line ends rather than a cursor move, so that the terminal scrolls at its bottom.
    for (int i = 0; i < dy; ++i) tty_line_end();
    // The line ends left the cursor in column 0, so it goes forward by the whole column, not by
    // the difference. Zero is skipped because terminals take a count of 0 as 1.
    if (column > 0) {
      out.put("\x1b[");  // cursor forward by n columns
      out.put_number(static_cast<unsigned>(column));
      out.put("C");
    }
  } else {
    if (dy < 0) {
      out.put("\x1b[");  // cursor up by n rows
      out.put_number(static_cast<unsigned>(-dy));
      out.put("A");
    }
    if (column != column_) {
      out.put("\x1b[");  // cursor forward (C) or back (D) by n columns
      // The smaller is taken from the larger, as both are unsigned: from column 10 to 4 sends 6
      // and D.
      out.put_number(static_cast<unsigned>(column > column_ ? column - column_ : column_ - column));
      out.put(column > column_ ? "C" : "D");
    }
  }
  column_ = column;
  state_.flush_now_and_then();
}

void LineOutput::finish() {
  if (!state_.lines_escapes && !plain_line_.empty()) plain_line_end();
}

void LineOutput::plain_text(Bytes text) {
  // Fills any gap with blanks: at column 5 of a line of 2 cells, three blanks come before the
  // text. Both vectors keep the same length, which plain_line_end relies on.
  if (plain_line_.size() < column_ + text.size()) {
    plain_line_.resize(column_ + text.size(), ' ');
    plain_characters_.resize(plain_line_.size(), 0);
  }
  const auto at = static_cast<std::ptrdiff_t>(column_);
  std::copy(text.begin(), text.end(), plain_line_.begin() + at);
  // Without this, a character written here earlier would stay in the cell under the new byte.
  std::fill_n(plain_characters_.begin() + at, text.size(), 0);
  column_ += text.size();
}

void LineOutput::plain_line_end() {
  // Trailing blanks are dropped, but a cell with a character of its own counts as filled whatever
  // its byte. column_ is left to the callers.
  std::size_t end = plain_line_.size();
  while (end > 0 && is_blank(plain_line_[end - 1]) && plain_characters_[end - 1] == 0) --end;
  for (std::size_t i = 0; i < end; ++i)
    put_cell_glyph(state_.out, plain_line_[i], plain_characters_[i]);
  state_.out.put("\n");
  plain_line_.clear();
  plain_characters_.clear();
}

}  // namespace rewrap::platform
