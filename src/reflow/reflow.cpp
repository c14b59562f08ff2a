#include "reflow/reflow.hpp"

#include <cstdint>

#include "cmdline/switches.hpp"
#include "platform/files.hpp"
#include "platform/in_place.hpp"
#include "platform/short_string.hpp"
#include "reflow/columns.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/spinner.hpp"
#include "reflow/summary.hpp"
#include "reflow/unix_hint.hpp"

namespace rewrap::reflow {

platform::TextFile input_file;
platform::TextFile output_file;
std::int64_t lines_read;
std::int64_t lines_written;

namespace {

using platform::Bytes;

// The backup, read in pieces that look into its buffer where they can; every complete
// line is counted before the spinner sees it.
class InputPieces {
 public:
  Piece read() {
    const platform::LinePiece piece = platform::read_line_piece(input_file, spare_);
    if (piece.text_ended) return {{}, PieceEnd::input_ended};
    if (!piece.line_ended) return {piece.bytes, PieceEnd::line_goes_on};
    ++lines_read;
    return {piece.bytes, PieceEnd::line_complete};
  }

  Bytes put_in_front(Bytes front, Bytes piece, JoinBuffer& spare) {
    return platform::put_in_front(input_file, front, piece, spare);
  }

 private:
  platform::ShortString<piece_capacity> spare_;
};

// The lines of Unix text: an LF ends a line, and a line goes on across reads that the
// cluster pieces over these make whole.
class UnixLineParts {
 public:
  Piece read(std::size_t limit) {
    if (platform::at_unix_file_end(input_file)) return {{}, PieceEnd::input_ended};
    const Bytes bytes = platform::read_unix_chunk_view(input_file, spare_, limit);
    if (!platform::at_unix_line_end(input_file)) return {bytes, PieceEnd::line_goes_on};
    platform::skip_unix_line_end(input_file);
    ++lines_read;
    return {bytes, PieceEnd::line_complete};
  }

  std::uint8_t next_byte() { return platform::next_byte(input_file); }

 private:
  platform::ShortString<piece_capacity> spare_;
};

class OutputLines {
 public:
  void write_line(Bytes line) {
    // An empty line is only a line end: no text is written for it.
    if (line.empty()) {
      platform::write_line(output_file);
    } else {
      platform::write_line(output_file, line);
    }
    ++lines_written;
  }
};

class UnixOutputLines {
 public:
  void write_line(Bytes line) {
    platform::write_unix_line(output_file, line);
    ++lines_written;
  }
};

template <typename AfterRead>
void break_unix_lines(BreakSettings settings, AfterRead after_read) {
  UnixLineParts parts;
  ClusterPieces<UnixLineParts> pieces(parts);
  UnixOutputLines lines;
  break_lines<ColumnMeasure>(settings, pieces, lines, after_read);
}

// The lines of input_file into output_file, read as the kind of text says: the same for
// a file and for the filter. `after_read` follows every read.
template <typename AfterRead>
void break_input_lines(bool unix_text, AfterRead after_read) {
  lines_read = 0;
  lines_written = 0;
  // The command line never hands over 0; should it come, the default width stands.
  const BreakSettings settings{
      cmdline::line_width != 0 ? cmdline::line_width : cmdline::default_line_width,
      cmdline::blank_after_sentence};
  if (unix_text) {
    break_unix_lines(settings, after_read);
  } else {
    InputPieces pieces;
    OutputLines lines;
    break_lines(settings, pieces, lines, after_read);
  }
}

// How the filter takes its input, from its first block as a file's first look does:
// for now Unix text in UTF-8 with /U, DOS text in bytes without.
bool takes_unix_text([[maybe_unused]] platform::Bytes first_block,
                     [[maybe_unused]] bool cut_at_window) {
  return cmdline::unix_text;
}

}  // namespace

void reflow_file() {
  // The input is open since before the rename; the new file is created only now.
  platform::create_output(output_file);
  show_processing_line();
  break_input_lines(cmdline::unix_text, advance_spinner);
  show_done_mark();
  platform::close_file(input_file);
  platform::finish_output(output_file);
  show_summary();
}

void reflow_standard_input() {
  platform::open_standard_input(input_file);
  platform::open_standard_output(output_file);
  const Bytes first_block = platform::read_first_block(input_file, unix_hint_window);
  const bool unix_text = takes_unix_text(first_block, first_block.size() == unix_hint_window);
  break_input_lines(unix_text, [] {});
  platform::close_file(input_file);
  platform::close_file(output_file);
}

}  // namespace rewrap::reflow
