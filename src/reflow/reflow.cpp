#include "reflow/reflow.hpp"

#include <string.h>  // memrchr

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cmdline/switches.hpp"
#include "platform/files.hpp"
#include "platform/in_place.hpp"
#include "platform/short_string.hpp"
#include "reflow/backup.hpp"
#include "reflow/spinner.hpp"
#include "reflow/summary.hpp"

namespace rewrap::reflow {

platform::TextFile input_file;
platform::TextFile output_file;
std::int64_t lines_read;
std::int64_t lines_written;

namespace {

using platform::Bytes;
using platform::ShortString;

constexpr std::size_t chunk_capacity = 255;
constexpr std::uint8_t blank = 32;
constexpr std::uint8_t default_width = 78;

bool ends_with_sentence_end(Bytes text) {
  if (text.empty()) return false;
  const std::uint8_t c = text.back();
  return c == '!' || c == '.' || c == ':' || c == ';' || c == '?';
}

// The exclamation mark ends a sentence but earns no empty line.
bool ends_with_blank_line_char(Bytes text) {
  if (text.empty()) return false;
  const std::uint8_t c = text.back();
  return c == '.' || c == ':' || c == ';' || c == '?';
}

// 1-based: the position of the last blank among the n bytes at text, 0 when there is
// none. Words are short: the last 16 bytes are looked at together first.
std::size_t last_blank(const std::uint8_t* text, std::size_t n) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(static_cast<char>(blank));
  for (; n >= 16; n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n - 16));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blanks)));
    if (hits != 0) return n + 16 - static_cast<std::size_t>(__builtin_clz(hits));
  }
#endif
  const void* found = ::memrchr(text, blank, n);
  if (found == nullptr) return 0;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text) + 1;
}

// One run over the input. The piece under work is a view that is cut from the front;
// it looks into the input file's buffer, or into `spare_` or `joined_` near its end.
class Reflow {
 public:
  explicit Reflow(std::uint8_t line_width) : width_(line_width) {}

  void run() {
    for (;;) {
      bool line_goes_on = false;
      if (platform::at_file_end(input_file)) {
        if (carry_.empty()) return;
        chunk_ = {};  // flush cycle: the carried rest is worked as if an empty line came
      } else {
        chunk_ = platform::read_chunk_view(input_file, spare_);
        if (platform::at_line_end(input_file)) {
          platform::skip_line_end(input_file);
          ++lines_read;
        } else {
          line_goes_on = true;
        }
        advance_spinner();
      }
      update_flags(line_goes_on);
      join();
      cut();
    }
  }

 private:
  void update_flags(bool line_goes_on) {
    if (chunk_.size() > width_ && short_run_) {
      if (!run_opened_) write_empty_line();
      short_run_ = false;
    }
    run_opened_ = false;
    full_piece_ = chunk_.size() == chunk_capacity && line_goes_on;
  }

  // The carry goes in front of what was read. What does not fit into 255 characters is
  // the overflow: while the piece is cut, it is the carry.
  void join() {
    overflow_ = {};
    if (carry_.empty()) {
      piece_ = chunk_;
      return;
    }
    const Bytes joined = platform::put_in_front(input_file, carry_, chunk_, joined_);
    piece_ = joined.first(std::min(joined.size(), chunk_capacity));
    overflow_ = joined.subspan(piece_.size());
    carry_.clear();
  }

  void cut() {
    for (;;) {
      if (piece_.size() < width_) {
        out_line_ = piece_;
        apply_short_line_rules();
        if (!overflow_.empty()) {
          carry_.assign(overflow_);
          apply_joining_rule();
        }
        return;
      }
      const std::size_t break_pos = find_break();
      out_line_ = piece_.first(break_pos);  // a blank at the cut stays on the line
      piece_ = piece_.subspan(break_pos);
      // A rest that ends a sentence or is still too long is not carried.
      if (ends_with_sentence_end(piece_) || piece_.size() >= width_) {
        write_line(out_line_);
        continue;
      }
      carry_.assign(piece_);
      carry_.append(overflow_);
      overflow_ = {};
      if (carry_.length() < width_) apply_joining_rule();
      write_line(out_line_);
      if (carry_.length() < width_) return;
      // The joining blank can make the carry too long: it is cut again at once.
      joined_.assign(carry_);
      carry_.clear();
      piece_ = joined_.bytes();
    }
  }

  // 1-based: the rightmost blank at or before position line_width, else line_width.
  std::size_t find_break() const {
    const std::size_t found = last_blank(piece_.data(), width_);
    return found != 0 ? found : width_;
  }

  // A rest carried into the next input line gets one joining blank; into the next
  // piece of the same line, none.
  void apply_joining_rule() {
    if (full_piece_) {
      full_piece_ = false;
    } else if (!carry_.empty()) {
      carry_.append(blank);
    }
  }

  void apply_short_line_rules() {
    const bool blank_after_sentence = cmdline::blank_after_sentence;
    const bool blank_line_end = ends_with_blank_line_char(out_line_);
    if (short_run_ && blank_after_sentence && blank_line_end) write_empty_line();
    if (!out_line_.empty()) {
      write_line(out_line_);
    } else if (!blank_after_sentence) {
      write_empty_line();
    }
    if (!short_run_ && blank_after_sentence) {
      write_empty_line();
      short_run_ = true;
      run_opened_ = true;
    } else if (blank_after_sentence && blank_line_end) {
      write_empty_line();
    }
  }

  static void write_line(Bytes line) {
    platform::write_line(output_file, line);
    ++lines_written;
  }
  static void write_empty_line() {
    platform::write_line(output_file);
    ++lines_written;
  }

  const std::uint8_t width_;
  // What one read returned: a view into the input file's buffer or into `spare_`, good
  // for one cycle.
  Bytes chunk_;
  ShortString<chunk_capacity> spare_;
  // A rest and an overflow, each shorter than line_width, may be carried together, and
  // a carry of at most line_width goes in front of a whole chunk: twice the chunk, so
  // that no wide setting ever cuts text here.
  ShortString<2 * chunk_capacity> joined_;
  ShortString<2 * chunk_capacity> carry_;
  Bytes piece_;
  Bytes overflow_;  // the end of the chunk
  Bytes out_line_;
  bool short_run_ = false;
  bool run_opened_ = false;
  bool full_piece_ = false;
};

}  // namespace

void reflow_file() {
  lines_read = 0;
  lines_written = 0;
  // The command line never hands over 0; should it come, the default width stands.
  Reflow reflow(cmdline::line_width != 0 ? cmdline::line_width : default_width);

  // The input is open since before the rename; the new file is created only now.
  platform::create_output(output_file);
  show_processing_line();
  reflow.run();
  show_done_mark();
  platform::close_file(input_file);
  platform::finish_output(output_file);
  show_summary();
}

}  // namespace rewrap::reflow
