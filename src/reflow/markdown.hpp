#pragma once
// Markdown's blocks, line by line: which lines stay as they are (code, tables, headings,
// thematic breaks and setext underlines, HTML blocks, link reference definitions, front
// matter) and which start a block, so that no rest is carried into them. The rules are
// CommonMark's with GitHub's tables, read generously where a doubt is: a line taken for
// code that is prose is only left as it was, while prose rules on code change what it
// renders.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reflow/line_lead.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow::markdown {

struct LineSort {
  bool kept = false;          // stays as it is: not cut, no rest carried into it
  bool starts_block = false;  // no rest is carried into it
};

namespace detail {

inline bool is_blank(std::uint8_t c) {
  return reflow::detail::is_lead_blank(c);
}
using reflow::detail::is_ascii_digit;
using reflow::detail::is_ascii_letter;
constexpr std::uint8_t lower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

inline Bytes without_blanks_at_end(Bytes text) {
  while (!text.empty() && is_blank(text.back())) text = text.first(text.size() - 1);
  return text;
}

inline bool starts_with(Bytes text, std::string_view front, bool any_case = false) {
  if (text.size() < front.size()) return false;
  for (std::size_t i = 0; i < front.size(); ++i) {
    const std::uint8_t c = any_case ? lower(text[i]) : text[i];
    if (c != static_cast<std::uint8_t>(front[i])) return false;
  }
  return true;
}

inline bool contains(Bytes text, std::string_view part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
    if (starts_with(text.subspan(at), part, true)) return true;
  return false;
}

// What a line holds inside its block quotes: how many, and its content's indent.
struct Content {
  std::size_t quotes = 0;
  std::size_t indent = 0;  // columns of blanks in front of the text, tabs at every 4
  Bytes text;              // from the first byte that is no blank
};

inline Content content_of(Bytes line) {
  Content content;
  std::size_t at = 0;
  for (;;) {
    std::size_t mark = at;
    while (mark < line.size() && mark - at < 3 && line[mark] == ' ') ++mark;
    if (mark == line.size() || line[mark] != '>') break;
    ++content.quotes;
    at = mark + 1;
    if (at < line.size() && line[at] == ' ') ++at;
  }
  std::size_t column = 0;
  for (; at < line.size() && is_blank(line[at]); ++at)
    column = line[at] == 9 ? (column / 4 + 1) * 4 : column + 1;
  content.indent = column;
  content.text = line.subspan(at);
  return content;
}

// A fence: its character and the length of its run, 0 for no fence. A backtick fence's
// info string holds no backtick.
inline std::size_t fence_of(Bytes text, std::uint8_t& fence_char) {
  if (text.empty() || (text[0] != '`' && text[0] != '~')) return 0;
  fence_char = text[0];
  const std::size_t run = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [&](std::uint8_t c) { return c != fence_char; }) -
      text.begin());
  if (run < 3) return 0;
  if (fence_char == '`' &&
      std::find(text.begin() + static_cast<std::ptrdiff_t>(run), text.end(), '`') != text.end())
    return 0;
  return run;
}

inline bool closes_fence(Bytes text, std::uint8_t fence_char, std::size_t length) {
  std::size_t run = 0;
  while (run < text.size() && text[run] == fence_char) ++run;
  return run >= length && without_blanks_at_end(text).size() == run;
}

inline bool is_heading(Bytes text) {
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  return hashes >= 1 && hashes <= 6 && (hashes == text.size() || is_blank(text[hashes]));
}

// Three or more of "*", "-" or "_", blanks between them allowed.
inline bool is_thematic_break(Bytes text) {
  if (text.empty() || (text[0] != '*' && text[0] != '-' && text[0] != '_')) return false;
  std::size_t marks = 0;
  for (const std::uint8_t c : text) {
    if (c == text[0]) {
      ++marks;
    } else if (!is_blank(c)) {
      return false;
    }
  }
  return marks >= 3;
}

// A run of "=" or of "-" alone: a setext heading's underline under a paragraph.
inline bool is_underline(Bytes text) {
  const Bytes run = without_blanks_at_end(text);
  if (run.empty() || (run[0] != '=' && run[0] != '-')) return false;
  return std::all_of(run.begin(), run.end(), [&](std::uint8_t c) { return c == run[0]; });
}

// "[label]:" at the line's start.
inline bool is_link_definition(Bytes text) {
  if (text.size() < 4 || text[0] != '[' || text[1] == ']') return false;
  for (std::size_t at = 1; at + 1 < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == ']') {
      return text[at + 1] == ':';
    } else if (text[at] == '[') {
      return false;
    }
  }
  return false;
}

// A "|" outside code spans and not escaped: a table's row.
inline bool has_cell_border(Bytes text) {
  std::size_t ticks = 0;  // the run of backticks that opened the code span we are in
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint8_t c = text[at];
    if (c == '\\' && ticks == 0) {
      ++at;
    } else if (c == '`') {
      std::size_t run = 1;
      while (at + run < text.size() && text[at + run] == '`') ++run;
      if (ticks == 0) {
        ticks = run;
      } else if (run == ticks) {
        ticks = 0;
      }
      at += run - 1;
    } else if (c == '|' && ticks == 0) {
      return true;
    }
  }
  return false;
}

// Cells of "-" with ":" at their ends, between "|": a table's delimiter row.
inline bool is_delimiter_row(Bytes text) {
  bool dash = false;
  bool bar = false;
  for (const std::uint8_t c : text) {
    if (c == '-') {
      dash = true;
    } else if (c == '|') {
      bar = true;
    } else if (c != ':' && !is_blank(c)) {
      return false;
    }
  }
  return dash && bar;
}

// A list item's mark: "-", "*" or "+", or up to nine digits and "." or ")", then a blank
// or the line's end. The columns of the mark and the blanks that the item's text hangs
// behind, 0 for none.
inline std::size_t item_mark_columns(Bytes text) {
  std::size_t mark = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '*' || text[0] == '+')) {
    mark = 1;
  } else {
    while (mark < text.size() && mark < 9 && is_ascii_digit(text[mark])) ++mark;
    if (mark == 0 || mark == text.size() || (text[mark] != '.' && text[mark] != ')')) return 0;
    ++mark;
  }
  if (mark < text.size() && !is_blank(text[mark])) return 0;
  std::size_t blanks = 0;
  while (mark + blanks < text.size() && text[mark + blanks] == ' ') ++blanks;
  return mark + (blanks == 0 || blanks > 4 || mark + blanks == text.size() ? 1 : blanks);
}

// How an HTML block that starts here ends: at the line that holds `end`, or at an empty
// line when `end` is empty. False when no HTML block starts here.
inline bool html_block_start(Bytes text, std::string_view& end) {
  if (text.size() < 2 || text[0] != '<') return false;
  for (const std::string_view raw : {"script", "pre", "style", "textarea"}) {
    const Bytes name = text.subspan(1);
    if (starts_with(name, raw, true) &&
        (name.size() == raw.size() || is_blank(name[raw.size()]) || name[raw.size()] == '>')) {
      end = raw == "script"  ? "</script>"
            : raw == "pre"   ? "</pre>"
            : raw == "style" ? "</style>"
                             : "</textarea>";
      return true;
    }
  }
  if (starts_with(text, "<!--")) {
    end = "-->";
    return true;
  }
  if (starts_with(text, "<?")) {
    end = "?>";
    return true;
  }
  if (starts_with(text, "<![CDATA[")) {
    end = "]]>";
    return true;
  }
  if (text[1] == '!' && text.size() > 2 && is_ascii_letter(text[2])) {
    end = ">";
    return true;
  }
  // A tag of any name, alone or opening the line: the block ends at an empty line.
  std::size_t at = text[1] == '/' ? 2 : 1;
  if (at >= text.size() || !is_ascii_letter(text[at])) return false;
  while (at < text.size() &&
         (is_ascii_letter(text[at]) || is_ascii_digit(text[at]) || text[at] == '-'))
    ++at;
  if (at < text.size() && !is_blank(text[at]) && text[at] != '>' &&
      !(text[at] == '/' && at + 1 < text.size() && text[at + 1] == '>'))
    return false;
  end = {};
  return true;
}

}  // namespace detail

// The blocks of a Markdown text so far, and where the next line belongs.
class Blocks {
 public:
  // The next line (its first piece, which holds its start), and the blocks past it.
  LineSort next(Bytes line) {
    const bool first = first_line_;
    first_line_ = false;
    const detail::Content content = detail::content_of(line);
    switch (inside_) {
      case Inside::front_matter:
        if (is_front_matter_end(line)) inside_ = Inside::nothing;
        return kept();
      case Inside::fence:
        if (content.quotes >= fence_quotes_) {
          if (detail::closes_fence(content.text, fence_char_, fence_length_))
            inside_ = Inside::nothing;
          return kept();
        }
        inside_ = Inside::nothing;  // the quote that held the fence has ended
        break;
      case Inside::html:
        if (html_end_.empty() ? content.text.empty() : detail::contains(line, html_end_))
          inside_ = Inside::nothing;
        if (content.text.empty()) return blank();
        return kept();
      case Inside::table:
      case Inside::nothing:
        break;
    }
    if (first && detail::without_blanks_at_end(line).size() == 3 &&
        detail::starts_with(line, "---")) {
      inside_ = Inside::front_matter;
      return kept();
    }
    if (content.text.empty()) {
      inside_ = Inside::nothing;
      return blank();
    }
    // Indented code: deeper than the list item's text by four, not in a paragraph; a
    // fence there is taken for one, which holds at least as much.
    if (!in_paragraph_ && content.indent >= list_column_ + 4) {
      if (const LineSort opened = opens_fence(content.text, content.quotes); opened.kept)
        return opened;
      return kept();
    }
    const LineSort block = block_of(content);
    if (inside_ == Inside::table && !block.starts_block) return kept();
    return block;
  }

 private:
  enum class Inside : std::uint8_t { nothing, front_matter, fence, html, table };

  static LineSort kept() { return {true, true}; }

  LineSort blank() {
    in_paragraph_ = false;
    return {false, true};
  }

  LineSort block(bool is_kept) {
    in_paragraph_ = false;
    return {is_kept, true};
  }

  static bool is_front_matter_end(Bytes line) {
    const Bytes text = detail::without_blanks_at_end(line);
    return text.size() == 3 &&
           (detail::starts_with(text, "---") || detail::starts_with(text, "..."));
  }

  // A line outside fences, front matter and HTML blocks.
  LineSort block_of(const detail::Content& content) {
    const Bytes text = content.text;
    const bool deep = content.indent >= list_column_ + 4;  // in a paragraph: its text
    if (!deep) {
      if (const LineSort opened = opens_fence(text, content.quotes); opened.kept) return opened;
      if (detail::is_heading(text) || detail::is_thematic_break(text) ||
          detail::is_underline(text) || detail::is_link_definition(text))
        return block(true);
      if (detail::html_block_start(text, html_end_)) {
        inside_ = html_end_.empty() || !detail::contains(text.subspan(1), html_end_)
                      ? Inside::html
                      : Inside::nothing;
        return block(true);
      }
    }
    if (detail::has_cell_border(text)) {
      if (detail::is_delimiter_row(text)) inside_ = Inside::table;
      return block(true);
    }
    if (const std::size_t mark = deep ? 0 : detail::item_mark_columns(text)) {
      list_column_ = content.indent + mark;
      // A fence may open right behind the mark.
      if (const LineSort opened =
              opens_fence(text.subspan(std::min(mark, text.size())), content.quotes);
          opened.kept)
        return opened;
      in_paragraph_ = true;
      return {false, true};
    }
    // A paragraph less indented than the list's text after an empty line leaves the list.
    if (!in_paragraph_) list_column_ = std::min(list_column_, content.indent);
    in_paragraph_ = true;
    return {};
  }

  LineSort opens_fence(Bytes text, std::size_t quotes) {
    const std::size_t run = detail::fence_of(text, fence_char_);
    if (run == 0) return {};
    fence_length_ = run;
    fence_quotes_ = quotes;
    inside_ = Inside::fence;
    return block(true);
  }

  Inside inside_ = Inside::nothing;
  bool first_line_ = true;
  bool in_paragraph_ = false;
  std::size_t list_column_ = 0;  // where the text of the list item last begun starts
  std::uint8_t fence_char_ = 0;
  std::size_t fence_length_ = 0;
  std::size_t fence_quotes_ = 0;
  std::string_view html_end_;
};

}  // namespace rewrap::reflow::markdown
