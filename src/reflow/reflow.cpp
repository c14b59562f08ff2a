#include "reflow/reflow.hpp"

#include <string.h>  // memrchr

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cmdline/switches.hpp"
#include "platform/files.hpp"
#include "platform/short_string.hpp"
#include "reflow/backup.hpp"
#include "reflow/spinner.hpp"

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

// One run over the input. The piece under work is a view that is cut from the front;
// it looks into `chunk` when nothing was carried, else into `joined`.
class Reflow {
 public:
  explicit Reflow(std::uint8_t line_width) : width_(line_width) {}

  void run() {
    for (;;) {
      bool line_goes_on = false;
      if (platform::at_file_end(input_file)) {
        if (carry_.empty()) return;
        chunk_.clear();  // flush cycle: the carried rest is worked as if an empty line came
      } else {
        platform::read_chunk(input_file, chunk_);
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
    if (chunk_.length() > width_ && short_run_) {
      if (!run_opened_) write_empty_line();
      short_run_ = false;
    }
    run_opened_ = false;
    full_piece_ = chunk_.length() == chunk_capacity && line_goes_on;
  }

  // The carry goes in front of what was read. What does not fit into 255 characters is
  // the overflow: while the piece is cut, it is the carry.
  void join() {
    overflow_ = {};
    if (carry_.empty()) {
      piece_ = chunk_.bytes();
      return;
    }
    const std::size_t taken = std::min(chunk_.length(), chunk_capacity - carry_.length());
    joined_.assign(carry_);
    joined_.append(chunk_.bytes().first(taken));
    overflow_ = chunk_.bytes().subspan(taken);
    carry_.clear();
    piece_ = joined_.bytes();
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
  // Words are short: the last few positions are looked at one by one before the rest
  // is searched as a block.
  std::size_t find_break() const {
    const std::uint8_t* text = piece_.data();
    std::size_t pos = width_;
    for (const std::size_t stop = pos > 16 ? pos - 16 : 0; pos > stop; --pos)
      if (text[pos - 1] == blank) return pos;
    const void* found = ::memrchr(text, blank, pos);
    if (found == nullptr) return width_;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text) + 1;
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
    platform::write_text(output_file, line);
    platform::write_line(output_file);
    ++lines_written;
  }
  static void write_empty_line() {
    platform::write_line(output_file);
    ++lines_written;
  }

  const std::uint8_t width_;
  ShortString<chunk_capacity> chunk_;  // what one read returned
  // A rest and an overflow, each shorter than line_width, may be carried together:
  // twice the chunk, so that no wide setting ever cuts text here.
  ShortString<2 * chunk_capacity> joined_;
  ShortString<2 * chunk_capacity> carry_;
  Bytes piece_;
  Bytes overflow_;  // the end of `chunk_`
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

  // Failed opens show at the first read or write, when the text is already safe.
  platform::assign_file(output_file, cmdline::input_path);
  platform::open_write(output_file, platform::unchecked);
  platform::io_result();
  platform::assign_file(input_file, backup_path);
  platform::open_read(input_file, platform::unchecked);
  platform::io_result();
  // A private file must not become readable by others through its reflowed copy.
  platform::inherit_permissions(output_file, input_file);

  show_processing_line();
  reflow.run();
  show_done_mark();
  platform::close_file(input_file);
  platform::close_file(output_file);
  show_summary();
}

}  // namespace rewrap::reflow
