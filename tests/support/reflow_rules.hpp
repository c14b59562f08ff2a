#pragma once
// The reflow of a text in memory, and what holds for any reflowed text, whatever the
// input: every line ends with CR LF and is within the width, and the characters other
// than blanks and line ends are those of the input up to its first Ctrl-Z, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "reflow/block_start.hpp"
#include "reflow/columns.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/line_lead.hpp"
#include "reflow/line_state.hpp"
#include "reflow/text_kind.hpp"
#include "reflow/unix_breaker.hpp"

namespace rewrap::testing {

// The text without its line ends (a CR and one LF right behind it) and its blanks.
inline std::string content_of(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] != ' ') {
      kept += text[i];
    }
  }
  return kept;
}

inline std::string up_to_ctrl_z(const std::string& text) {
  return text.substr(0, text.find('\x1a'));
}

// Empty when every line ends with CR LF within the width, else what is wrong.
inline std::string line_fault(const std::string& out, std::size_t width) {
  std::size_t start = 0;
  std::size_t line = 1;
  while (start < out.size()) {
    const std::size_t cr = out.find('\r', start);
    if (cr == std::string::npos || cr + 1 >= out.size() || out[cr + 1] != '\n')
      return "line " + std::to_string(line) + " does not end with CR LF";
    if (cr - start > width)
      return "line " + std::to_string(line) + " has " + std::to_string(cr - start) + " characters";
    start = cr + 2;
    ++line;
  }
  return {};
}

// How a source puts the carry in front of a piece: into the used-up bytes in front of
// it, as the input file does where its buffer has them, or into the breaker's spare.
enum class Join : std::uint8_t { in_place, copied };

// A text read as the program's text files read it: a piece runs up to a CR or a
// Ctrl-Z, at most piece_capacity characters; a CR and one LF behind it end a line; a
// Ctrl-Z ends the text.
class TextPieces {
 public:
  TextPieces(std::string text, Join join) : text_(std::move(text)), join_(join) {
    text_.resize(std::min(text_.find('\x1a'), text_.size()));
  }

  reflow::Piece read() {
    if (next_ == text_.size()) return {{}, reflow::PieceEnd::input_ended};
    const std::size_t line_end = std::min(text_.find('\r', next_), text_.size());
    last_ = next_;
    next_ += std::min(line_end - next_, reflow::piece_capacity);
    const reflow::Bytes bytes = bytes_at(last_, next_ - last_);
    if (next_ < line_end) return {bytes, reflow::PieceEnd::line_goes_on};
    if (next_ < text_.size()) next_ += text_.compare(next_, 2, "\r\n") == 0 ? 2 : 1;
    ++lines_read;
    return {bytes, reflow::PieceEnd::line_complete};
  }

  reflow::Bytes put_in_front(reflow::Bytes front, reflow::Bytes piece, reflow::JoinBuffer& spare) {
    const bool room = join_ == Join::in_place && !piece.empty() &&
                      piece.data() == bytes_at(last_, 0).data() && last_ >= front.size();
    if (!room) return reflow::copy_in_front(front, piece, spare);
    const std::size_t start = last_ - front.size();
    // A carry left where it was read is in front of the piece already.
    if (!front.empty() && front.data() != bytes_at(start, 0).data())
      std::memmove(text_.data() + start, front.data(), front.size());
    return bytes_at(start, front.size() + piece.size());
  }

  // In place, the text read stays where it is: a carry may stay a view into it.
  bool holds_over_read(reflow::Bytes view) const {
    const reflow::Bytes read = bytes_at(0, next_);
    return join_ == Join::in_place && std::less_equal<>()(read.data(), view.data()) &&
           std::less_equal<>()(view.data() + view.size(), read.data() + read.size());
  }

  std::int64_t lines_read = 0;

 private:
  reflow::Bytes bytes_at(std::size_t at, std::size_t n) const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()) + at, n};
  }

  std::string text_;
  const Join join_;
  std::size_t next_ = 0;
  std::size_t last_ = 0;  // where the piece last read starts
};

// The lines written, each with `line_end`: CR LF for DOS text, LF for Unix text.
class TextLines {
 public:
  explicit TextLines(std::string_view line_end = "\r\n") : line_end_(line_end) {}

  void write_line(reflow::Bytes line) {
    text.append(reinterpret_cast<const char*>(line.data()), line.size());
    text += line_end_;
    ++lines_written;
  }
  void write_front(reflow::Bytes front) {
    text.append(reinterpret_cast<const char*>(front.data()), front.size());
  }

  std::string text;
  std::int64_t lines_written = 0;

 private:
  std::string_view line_end_;
};

struct ReflowedText {
  std::string text;
  std::int64_t lines_read;
  std::int64_t lines_written;
  std::int64_t reads;  // the calls after a read
};

inline ReflowedText reflow_text(std::string text, std::uint8_t width, bool blank_after_sentence,
                                Join join = Join::in_place) {
  TextPieces pieces(std::move(text), join);
  TextLines lines;
  std::int64_t reads = 0;
  reflow::break_lines({width, blank_after_sentence}, pieces, lines, [&reads] { ++reads; });
  return {std::move(lines.text), pieces.lines_read, lines.lines_written, reads};
}

// --- Text in columns: UTF-8, and Unix text with LF line ends ---

// Whether every byte of the text is part of a valid UTF-8 character.
inline bool is_valid_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t code = -1;
    const utf8proc_ssize_t n =
        utf8proc_iterate(p + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

inline reflow::Bytes bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text without its line ends (an LF and a CR right before it), blanks and tabs: what
// a reflow of Unix text keeps. Of a reflowed text too, whose line ends are all written.
inline std::string unix_content_of(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] != '\n' && text[i] != ' ' && text[i] != '\t') kept += text[i];
  }
  return kept;
}

inline std::string unix_output_content_of(const std::string& out) {
  return unix_content_of(out);
}

// Unix text keeps every byte but blanks, tabs and line ends, in order, with what its
// prefixes allow: a line's own prefix (quote marks, a comment leader, as the line breaker
// reads it from the line's first piece) may move or go, and a line written may start with
// one of the input's prefixes that it repeats. CRs are left out when `without_cr`.
// Empty when the output is such a text, else where the two part.
inline std::string unix_text_fault(const std::string& in, const std::string& out,
                                   bool without_cr = false) {
  const auto kept = [without_cr](char c) {
    return c != ' ' && c != '\t' && c != '\n' && !(without_cr && c == '\r');
  };
  // The input's bytes, each marked whether it belongs to its line's prefix.
  std::string in_bytes;
  std::vector<bool> in_prefix;
  std::vector<std::string> prefixes;
  for (std::size_t start = 0; start < in.size();) {
    std::size_t end = std::min(in.find('\n', start), in.size());
    const std::size_t text_end = end > start && in[end - 1] == '\r' ? end - 1 : end;
    const std::string line = in.substr(start, text_end - start);
    const std::size_t first_piece = std::min(line.size(), reflow::piece_capacity);
    const reflow::LineLead lead = reflow::lead_of(bytes_of(line).first(first_piece));
    std::string prefix;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!kept(line[i]) || (line[i] == '\r' && i + 1 == line.size())) continue;
      const bool in_lead = lead.prefix != reflow::Prefix::none && i < lead.bytes;
      in_bytes += line[i];
      in_prefix.push_back(in_lead);
      if (in_lead) prefix += line[i];
    }
    if (!prefix.empty() && std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
      prefixes.push_back(prefix);
    // A comment behind code goes on with its leader in front of its rests.
    std::size_t column = 0;
    if (const std::size_t at = reflow::detail::trailing_comment(bytes_of(line), column)) {
      const std::string leader = line.substr(at, line[at] == '#' ? 1 : 2);
      if (std::find(prefixes.begin(), prefixes.end(), leader) == prefixes.end())
        prefixes.push_back(leader);
    }
    start = end + 1;
  }
  // The output's bytes, with where each line starts.
  std::string out_bytes;
  std::vector<bool> line_start;
  bool at_start = true;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') at_start = true;
    if (!kept(out[i]) || (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) continue;
    out_bytes += out[i];
    line_start.push_back(at_start);
    at_start = false;
  }
  // A walk over both with every choice the prefixes allow, each state once.
  std::vector<std::pair<std::size_t, std::size_t>> todo{{0, 0}};
  std::unordered_set<std::uint64_t> seen;
  std::size_t furthest = 0;
  while (!todo.empty()) {
    const auto [o, i] = todo.back();
    todo.pop_back();
    if (!seen.insert(std::uint64_t{o} << 32 | i).second) continue;
    furthest = std::max(furthest, o);
    if (o == out_bytes.size()) {
      std::size_t j = i;
      while (j < in_bytes.size() && in_prefix[j]) ++j;
      if (j == in_bytes.size()) return {};
    }
    if (i < in_bytes.size() && in_prefix[i]) todo.emplace_back(o, i + 1);
    if (o < out_bytes.size() && line_start[o]) {
      for (const std::string& prefix : prefixes)
        if (out_bytes.compare(o, prefix.size(), prefix) == 0)
          todo.emplace_back(o + prefix.size(), i);
    }
    if (o < out_bytes.size() && i < in_bytes.size() && out_bytes[o] == in_bytes[i])
      todo.emplace_back(o + 1, i + 1);
  }
  return "the output parts from the input after " + std::to_string(furthest) + " of " +
         std::to_string(out_bytes.size()) + " kept bytes";
}

// Whether a line is one word behind its lead (its indent, prefix and list mark): every
// blank or tab behind the lead's is followed by a block's start, before which no line is
// cut.
inline bool is_one_word(reflow::Bytes line) {
  const reflow::LineLead lead = reflow::lead_of(line);
  reflow::Bytes text = line.subspan(std::min(line.size(), lead.bytes + lead.mark_bytes));
  const auto is_blank = [](reflow::Bytes at) {
    return (at[0] == ' ' || at[0] == '\t') && reflow::cluster_at(at).bytes == 1;
  };
  bool after_blank = false;
  while (!text.empty()) {
    const bool blank = is_blank(text);
    if (after_blank && !blank && !reflow::starts_block(text)) return false;
    after_blank = blank;
    text = text.subspan(reflow::cluster_at(text).bytes);
  }
  return true;
}

// Whether a line is a header field's name with the first word of its value, as an input
// line starts them: the name is never left alone on a line, so the two may pass the width.
inline bool is_field_with_first_word(const std::string& line,
                                     const std::unordered_set<std::string>& in_lines) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 >= line.size() ||
      (line[colon + 1] != ' ' && line[colon + 1] != '\t'))
    return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (line[i] == ' ' || line[i] == '\t') return false;
  const std::size_t word = line.find_first_not_of(" \t", colon + 1);
  if (word == std::string::npos) return false;
  if (!is_one_word(bytes_of(line.substr(word)))) return false;
  // The blanks and tabs between them may be other than the input's; behind the first
  // word, is_one_word allows only what no rest may start with.
  const std::string name = line.substr(0, colon + 1);
  const std::string first = line.substr(word, line.find_first_of(" \t", word) - word);
  return std::any_of(in_lines.begin(), in_lines.end(), [&](const std::string& in) {
    if (!in.starts_with(name)) return false;
    const std::size_t at = in.find_first_not_of(" \t", name.size());
    return at != std::string::npos && at > name.size() && in.compare(at, first.size(), first) == 0;
  });
}

// The lines of a Unix text, without their line ends.
inline std::unordered_set<std::string> unix_lines_of(const std::string& text) {
  std::unordered_set<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = std::min(text.find('\n', start), text.size());
    // A CR is part of a line that no LF ends.
    const std::size_t end = lf > start && lf < text.size() && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.insert(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

// Empty when every line ends with LF (or CR LF) and is within the width in columns, tabs
// at every 8, or is a single cluster or a single word behind its lead wider than the
// width, or is a whole line of `in` (a line that stays as it is, as its format asks) or
// a header field's name and first word as a line of `in` starts, else what is wrong.
inline std::string unix_line_fault(const std::string& out, std::size_t width,
                                   const std::string& in = {}) {
  const std::unordered_set<std::string> kept = unix_lines_of(in);
  std::size_t start = 0;
  std::size_t line = 1;
  while (start < out.size()) {
    const std::size_t lf = out.find('\n', start);
    if (lf == std::string::npos) return "line " + std::to_string(line) + " does not end with LF";
    const std::size_t end = lf > start && out[lf - 1] == '\r' ? lf - 1 : lf;
    const reflow::Bytes text{reinterpret_cast<const std::uint8_t*>(out.data()) + start,
                             end - start};
    const std::size_t columns = reflow::columns_of<true>(text);
    // A lone CR that a cut puts before a line end may be the word; at a kept line's end
    // it reads as part of the LF behind it.
    const reflow::Bytes with_cr{text.data(), lf - start};
    const std::string whole = out.substr(start, end - start);
    if (columns > width && reflow::cluster_at(text).bytes != text.size() && !is_one_word(text) &&
        !is_one_word(with_cr) && !kept.contains(whole) && !kept.contains(whole + '\r') &&
        !is_field_with_first_word(whole, kept))
      return "line " + std::to_string(line) + " has " + std::to_string(columns) +
             " columns: " + whole;
    start = lf + 1;
    ++line;
  }
  return {};
}

// A text read in parts of at most `limit` bytes of a line, as the program reads it:
// Unix text, whose LF or CR LF ends a line, or DOS text (TextPieces' rules).
class LineParts {
 public:
  LineParts(std::string text, reflow::LineEnds line_ends)
      : text_(std::move(text)), line_ends_(line_ends) {
    if (line_ends_ == reflow::LineEnds::dos)
      text_.resize(std::min(text_.find('\x1a'), text_.size()));
    const std::size_t lf = text_.find('\n');
    ends_with_cr_lf = lf != std::string::npos && lf != 0 && lf < 64 * 1024 && text_[lf - 1] == '\r';
  }

  reflow::Piece read(std::size_t limit = reflow::piece_capacity) {
    if (next_ == text_.size()) return {{}, reflow::PieceEnd::input_ended};
    const std::size_t line_end = end_of_line();
    const std::size_t start = next_;
    next_ += std::min(line_end - next_, limit);
    const reflow::Bytes bytes{reinterpret_cast<const std::uint8_t*>(text_.data()) + start,
                              next_ - start};
    if (next_ < line_end) return {bytes, reflow::PieceEnd::line_goes_on};
    if (next_ < text_.size()) {
      ends_with_cr_lf = text_.compare(next_, 2, "\r\n") == 0;
      next_ += ends_with_cr_lf ? 2 : 1;
    }
    ++lines_read;
    return {bytes, reflow::PieceEnd::line_complete};
  }

  std::uint8_t next_byte() const { return static_cast<std::uint8_t>(text_[next_]); }

  template <std::size_t N>
  reflow::Bytes put_in_front(reflow::Bytes front, reflow::Bytes piece,
                             reflow::ShortString<N>& spare) {
    return reflow::copy_in_front(front, piece, spare);
  }

  std::int64_t lines_read = 0;
  // The end of the line last read; before the first, the end of the text's first line.
  bool ends_with_cr_lf = false;

 private:
  std::size_t end_of_line() const {
    if (line_ends_ == reflow::LineEnds::dos) return std::min(text_.find('\r', next_), text_.size());
    const std::size_t lf = std::min(text_.find('\n', next_), text_.size());
    return lf > next_ && lf < text_.size() && text_[lf - 1] == '\r' ? lf - 1 : lf;
  }

  std::string text_;
  const reflow::LineEnds line_ends_;
  std::size_t next_ = 0;
};

// Lines written with the line end of the input line they come from: DOS text always
// with CR LF, Unix text as its input line ends.
class KeptEndLines {
 public:
  KeptEndLines(const LineParts& parts, reflow::LineEnds line_ends)
      : parts_(parts), line_ends_(line_ends) {}

  void write_line(reflow::Bytes line) {
    text.append(reinterpret_cast<const char*>(line.data()), line.size());
    text += line_ends_ == reflow::LineEnds::dos || parts_.ends_with_cr_lf ? "\r\n" : "\n";
    ++lines_written;
  }
  void write_front(reflow::Bytes front) {
    text.append(reinterpret_cast<const char*>(front.data()), front.size());
  }

  void write_part(reflow::Bytes part) {
    text.append(reinterpret_cast<const char*>(part.data()), part.size());
  }

  std::string text;
  std::int64_t lines_written = 0;

 private:
  const LineParts& parts_;
  const reflow::LineEnds line_ends_;
};

// The reflow of a text of that kind, as the program runs it; DOS text of bytes is
// reflow_text's.
inline ReflowedText reflow_as(std::string text, reflow::TextKind kind, std::uint8_t width,
                              bool blank_after_sentence) {
  using reflow::Characters;
  using reflow::LineEnds;
  const bool utf8 = reflow::measured_characters(kind) == Characters::utf8;
  if (kind.line_ends == LineEnds::dos && !utf8)
    return reflow_text(std::move(text), width, blank_after_sentence);
  LineParts parts(std::move(text), kind.line_ends);
  KeptEndLines lines(parts, kind.line_ends);
  std::int64_t reads = 0;
  const auto count = [&reads] { ++reads; };
  const reflow::BreakSettings settings{width, blank_after_sentence, kind.markdown};
  if (kind.line_ends == LineEnds::unix) {
    reflow::ClusterPieces<LineParts> pieces(parts);
    reflow::break_lines<reflow::ColumnMeasure<Characters::utf8, LineEnds::unix>>(settings, pieces,
                                                                                 lines, count);
  } else {
    reflow::ClusterPieces<LineParts> pieces(parts);
    reflow::break_lines<reflow::ColumnMeasure<Characters::utf8, LineEnds::dos>>(settings, pieces,
                                                                                lines, count);
  }
  return {std::move(lines.text), parts.lines_read, lines.lines_written, reads};
}

inline ReflowedText reflow_unix_text(std::string text, std::uint8_t width,
                                     bool blank_after_sentence) {
  return reflow_as(std::move(text), {reflow::LineEnds::unix, reflow::Characters::utf8, false},
                   width, blank_after_sentence);
}

}  // namespace rewrap::testing
