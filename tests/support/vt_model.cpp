/*
 * Interprets terminal output byte by byte and keeps the resulting screen, cursor and colours for
 * tests to inspect. feed splits the input into glyphs, line controls and escape sequences; glyphs
 * go to put, sequences to control_sequence, and what it doesn't accept is added to problems while
 * reading goes on. The main and alternate screens have their own cells but share the cursor and
 * the pen. Input cut in the middle of a sequence is kept and joined to the next feed, so the way
 * output is split into chunks doesn't change the result.
 */
#include "support/vt_model.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace rewrap::testing {

namespace {

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// Splits parameters at semicolons; an empty or unreadable one counts as 0, so "1;;31" gives 1, 0,
// 31. Even empty input gives one element, which lets control_sequence read n[0] unchecked.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    int n = 0;
    std::from_chars(params.data() + start, params.data() + end, n);
    result.push_back(n);
    if (end == params.size()) break;
    start = end + 1;
  }
  return result;
}

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

VtModel::VtModel(int columns, int rows, bool ascii_only)
    : columns_(columns),
      rows_(rows),
      ascii_only_(ascii_only),
      main_screen_(static_cast<std::size_t>(columns) * rows),
      alternate_screen_(static_cast<std::size_t>(columns) * rows) {}

// Cells are stored row by row, and neither coordinate is checked: x must be below columns_ and y
// below rows_.
const VtCell& VtModel::cell(int x, int y) const {
  return screen()[static_cast<std::size_t>(y) * columns_ + x];
}

std::string VtModel::row_text(int y) const {
  std::string s;
  for (int x = 0; x < columns_; ++x) append_utf8(s, cell(x, y).ch);
  return s;
}

void VtModel::problem(std::string what) {
  problems.push_back(std::move(what));
}

VtCell VtModel::blank() const {
  VtCell c;
  c.bg = pen_.bg;  // erasing and scrolling fill with the current background
  return c;
}

void VtModel::clear(Screen& s) {
  std::fill(s.begin(), s.end(), blank());
}

// Moves down without changing the column; only on the last row does the screen scroll instead.
void VtModel::line_feed() {
  wrap_pending_ = false;
  if (cursor_y + 1 < rows_) {
    ++cursor_y;
    return;
  }
  Screen& s = screen();
  // Every row moves up by one, the top one is lost, and the freed last row is blanked below.
  std::move(s.begin() + columns_, s.end(), s.begin());
  std::fill(s.end() - columns_, s.end(), blank());
  ++scrolls;
}

void VtModel::put(char32_t ch) {
  // A glyph in the last column leaves the cursor there and only notes that a wrap is owed. The
  // next glyph pays it, so filling the bottom right cell doesn't scroll the screen by itself.
  if (wrap_pending_) {
    cursor_x = 0;
    line_feed();
    ++wraps;
  }
  VtCell c = pen_;
  c.ch = ch;
  screen()[static_cast<std::size_t>(cursor_y) * columns_ + cursor_x] = c;
  ++glyphs;
  // With autowrap off the cursor stays in the last column, and further glyphs overwrite that cell.
  if (cursor_x + 1 < columns_) {
    ++cursor_x;
  } else if (autowrap) {
    wrap_pending_ = true;
  }
}

void VtModel::select_graphic_rendition(std::string_view params) {
  for (const int n : numbers(params)) {
    if (n == 0) {
      pen_ = VtCell{};
    } else if (n == 1) {
      pen_.bold = true;
    } else if (n == 5) {
      pen_.blink = true;
    } else if (n == 7) {
      pen_.reverse = true;
    } else if (n >= 30 && n <= 37) {
      pen_.fg = n - 30;
    } else if (n >= 90 && n <= 97) {
      // Bright colours follow the eight normal ones: 91 gives 9.
      pen_.fg = n - 90 + 8;
    } else if (n == 39) {
      pen_.fg = -1;
    } else if (n >= 40 && n <= 47) {
      pen_.bg = n - 40;
    } else if (n == 49) {
      pen_.bg = -1;
    } else {
      problem("SGR " + std::to_string(n));
    }
  }
}

void VtModel::control_sequence(std::string_view params, char final) {
  const bool dec = !params.empty() && params[0] == '?';
  if (dec) params.remove_prefix(1);
  const std::vector<int> n = numbers(params);
  const int first = n[0];
  // A missing or zero count moves by one, so "A" and "0A" both go up one row.
  const int count = std::max(first, 1);
  // Mode changes return before the owed wrap is cancelled below, so hiding the cursor after a full
  // row doesn't lose the wrap.
  if (dec && (final == 'h' || final == 'l')) {
    const bool on = final == 'h';
    if (first == 25) {
      cursor_visible = on;
    } else if (first == 7) {
      // Asking for the screen already in use does nothing; a second switch on would otherwise
      // overwrite the saved cursor and erase the alternate screen.
      autowrap = on;
    } else if (first == 1049 && on != alternate) {
      if (on) {
        saved_x_ = cursor_x;
        saved_y_ = cursor_y;
        alternate = true;
        clear(alternate_screen_);
      } else {
        alternate = false;
        cursor_x = saved_x_;
        cursor_y = saved_y_;
      }
    } else if (first != 1049) {
      problem("mode ?" + std::to_string(first));
    }
    return;
  }
  if (dec) {
    problem("sequence ?" + std::string(params) + final);
    return;
  }
  wrap_pending_ = false;
  switch (final) {
    case 'm':
      select_graphic_rendition(params);
      break;
    case 'H':
      // Parameters are 1-based with the row first, and are clamped to the screen: "H" alone goes
      // to 0, 0, and row 99 of 25 to the last row, 24.
      cursor_y = std::clamp(std::max(first, 1) - 1, 0, rows_ - 1);
      cursor_x = std::clamp(std::max(n.size() > 1 ? n[1] : 1, 1) - 1, 0, columns_ - 1);
      break;
    case 'A':
      cursor_y = std::max(cursor_y - count, 0);
      break;
    case 'B':
      cursor_y = std::min(cursor_y + count, rows_ - 1);
      break;
    case 'C':
      cursor_x = std::min(cursor_x + count, columns_ - 1);
      break;
    case 'D':
      cursor_x = std::max(cursor_x - count, 0);
      break;
    case 'J':
      if (first == 2) {
        clear(screen());
      } else {
        problem("ED " + std::to_string(first));
      }
      break;
    default:
      problem("sequence " + std::string(params) + final);
  }
}

void VtModel::feed(std::string_view input) {
  std::string bytes = carry_ + std::string(input);
  carry_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      // Each break in this loop leaves i at the start of the unfinished sequence, so the whole of
      // it is carried over and parsed again with the next input.
      if (i + 1 >= bytes.size()) break;
      if (bytes[i + 1] != '[') {
        problem("ESC " + hex(static_cast<unsigned char>(bytes[i + 1])));
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x30 &&
             static_cast<unsigned char>(bytes[j]) <= 0x3F)
        ++j;
      if (j >= bytes.size()) break;
      const auto final = static_cast<unsigned char>(bytes[j]);
      if (final < 0x40 || final > 0x7E) {
        problem("broken sequence before " + hex(final));
        // The byte that broke the sequence is not consumed but read again as ordinary input, so a
        // line feed there still moves the cursor.
        i = j;
        continue;
      }
      control_sequence(std::string_view(bytes).substr(i + 2, j - i - 2), static_cast<char>(final));
      i = j + 1;
    } else if (b == '\r') {
      cursor_x = 0;
      wrap_pending_ = false;
      ++i;
    } else if (b == '\n') {
      line_feed();
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      problem("control byte " + hex(b));
      ++i;
    } else if (b < 0x80) {
      put(b);
      ++i;
    } else if (ascii_only_) {
      problem("non-ASCII byte " + hex(b));
      ++i;
    } else {
      // The lead byte gives the length; a length of 1 here means a continuation byte without a
      // lead.
      const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (length == 1) {
        problem("stray UTF-8 byte " + hex(b));
        ++i;
        continue;
      }
      if (i + length > bytes.size()) break;
      // The mask keeps the lead byte's payload bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29
      // gives E9.
      char32_t c = b & (0x7F >> length);
      bool valid = true;
      for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(bytes[i + k]);
        valid = valid && (t & 0xC0) == 0x80;
        c = (c << 6) | (t & 0x3F);
      }
      if (!valid) {
        problem("broken UTF-8 at " + hex(b));
        // Only the lead byte is skipped, so a good character after it survives: C3 28 notes a
        // problem and then shows "(".
        ++i;
        continue;
      }
      if (c >= 0x80 && c <= 0x9F) problem("C1 control " + hex(c));
      put(c);
      i += length;
    }
  }
  // Empty when the loop consumed everything, which is what complete() tests.
  carry_ = bytes.substr(i);
}

}  // namespace rewrap::testing
