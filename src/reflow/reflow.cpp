#include "reflow/reflow.hpp"

#include <cstdint>

#include "cmdline/switches.hpp"
#include "platform/files/files.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/short_string.hpp"
#include "reflow/columns.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/spinner.hpp"
#include "reflow/summary.hpp"

namespace rewrap::reflow {

platform::TextFile input_file;
platform::TextFile output_file;
std::int64_t lines_read;
std::int64_t lines_written;
TextKind text_kind;

namespace {

using platform::Bytes;

// The spinner's step as an object of its own type, so that its common case is inlined
// into the loop.
constexpr auto spinner_step = [] { advance_spinner(); };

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

  template <typename AfterRead>
  ShortLines take_short_lines(std::size_t width, std::size_t most, AfterRead& after_read) {
    std::size_t lines = 0;
    const Bytes bytes = platform::take_short_lines(input_file, width, most, [&] {
      ++lines_read;
      ++lines;
      after_read();
    });
    return {bytes, lines};
  }

 private:
  platform::ShortString<piece_capacity> spare_;
};

// Parts of DOS text lines of at most `limit` bytes, for the cluster pieces over these.
class DosLineParts {
 public:
  Piece read(std::size_t limit) {
    if (platform::at_file_end(input_file)) return {{}, PieceEnd::input_ended};
    const Bytes bytes = platform::read_chunk_view(input_file, spare_, limit);
    if (!platform::at_line_end(input_file)) return {bytes, PieceEnd::line_goes_on};
    platform::skip_line_end(input_file);
    ++lines_read;
    return {bytes, PieceEnd::line_complete};
  }

  std::uint8_t next_byte() { return platform::next_byte(input_file); }

 private:
  platform::ShortString<piece_capacity> spare_;
};

// The lines of Unix text: an LF ends a line, or a CR LF, which the lines written for it
// keep. A line goes on across reads that the cluster pieces over these make whole.
class UnixLineParts {
 public:
  Piece read(std::size_t limit = piece_capacity) {
    if (platform::at_unix_file_end(input_file)) return {{}, PieceEnd::input_ended};
    const Bytes bytes = platform::read_unix_chunk_view(input_file, spare_, limit);
    if (!platform::at_unix_line_end(input_file)) return {bytes, PieceEnd::line_goes_on};
    // A last line without a line end ends as the one before.
    if (const std::size_t n = platform::skip_unix_line_end(input_file)) ends_with_cr_lf = n == 2;
    ++lines_read;
    return {bytes, PieceEnd::line_complete};
  }

  std::uint8_t next_byte() { return platform::next_byte(input_file); }

  template <std::size_t N>
  Bytes put_in_front(Bytes front, Bytes piece, platform::ShortString<N>& spare) {
    return copy_in_front(front, piece, spare);
  }

  template <typename AfterRead>
  ShortLines take_short_lines(std::size_t width, std::size_t most, AfterRead& after_read) {
    std::size_t lines = 0;
    const Bytes bytes =
        platform::take_short_unix_lines(input_file, width, most, ends_with_cr_lf, [&] {
          ++lines_read;
          ++lines;
          after_read();
        });
    return {bytes, lines};
  }

  // The end of the line last read; before the first, the end of the file's first line.
  bool ends_with_cr_lf = platform::first_line_ends_with_cr_lf(input_file);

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

  std::size_t room() const { return platform::room_before_flush(output_file); }

  void write_lines(ShortLines lines) {
    platform::write_text(output_file, lines.bytes);
    lines_written += static_cast<std::int64_t>(lines.lines);
  }
};

// Lines of Unix text end as the input line they come from does.
class UnixOutputLines {
 public:
  explicit UnixOutputLines(const UnixLineParts& parts) : parts_(parts) {}

  void write_line(Bytes line) {
    if (parts_.ends_with_cr_lf) return cr_lf_lines_.write_line(line);
    platform::write_unix_line(output_file, line);
    ++lines_written;
  }

  // Lines as they came in, each with its own line end.
  std::size_t room() const { return cr_lf_lines_.room(); }
  void write_lines(ShortLines lines) { cr_lf_lines_.write_lines(lines); }

 private:
  const UnixLineParts& parts_;
  OutputLines cr_lf_lines_;
};

template <Characters characters, typename AfterRead>
void break_unix_lines(BreakSettings settings, AfterRead after_read) {
  using Measure = ColumnMeasure<characters, LineEnds::unix>;
  UnixLineParts parts;
  UnixOutputLines lines(parts);
  if constexpr (characters == Characters::utf8) {
    ClusterPieces<UnixLineParts> pieces(parts);
    break_lines<Measure>(settings, pieces, lines, after_read);
  } else {
    break_lines<Measure>(settings, parts, lines, after_read);
  }
}

template <typename AfterRead>
void break_dos_lines(BreakSettings settings, Characters characters, AfterRead after_read) {
  OutputLines lines;
  if (characters == Characters::utf8) {
    DosLineParts parts;
    ClusterPieces<DosLineParts> pieces(parts);
    break_lines<ColumnMeasure<Characters::utf8, LineEnds::dos>>(settings, pieces, lines,
                                                                after_read);
  } else {
    InputPieces pieces;
    break_lines(settings, pieces, lines, after_read);
  }
}

// The lines of input_file into output_file, read as the kind of text says: the same for
// a file and for the filter. `after_read` follows every read.
template <typename AfterRead>
void break_input_lines(TextKind kind, AfterRead after_read) {
  lines_read = 0;
  lines_written = 0;
  // The command line never hands over 0; should it come, the default width stands.
  const BreakSettings settings{
      cmdline::line_width != 0 ? cmdline::line_width : cmdline::default_line_width,
      cmdline::blank_after_sentence};
  if (kind.line_ends == LineEnds::dos) {
    break_dos_lines(settings, kind.characters, after_read);
  } else if (kind.characters == Characters::utf8) {
    break_unix_lines<Characters::utf8>(settings, after_read);
  } else {
    break_unix_lines<Characters::bytes>(settings, after_read);
  }
}

// How the filter takes its input: from its first block, as a file from its first look.
// Nothing is at stake on the disk, so a text with a NUL byte is reflowed as it comes.
TextKind kind_of_standard_input(platform::Bytes first_block) {
  if (cmdline::unix_text) return {LineEnds::unix, Characters::utf8};
  return kind_of_start(first_block, first_block.size() == kind_window);
}

}  // namespace

void reflow_file() {
  // The input is open and held since before any change; the new file begins only now.
  platform::create_output(output_file);
  show_processing_line();
  break_input_lines(text_kind, spinner_step);
  show_done_mark();
  // The input stays held until the new file has taken its name.
  platform::finish_output(output_file);
  platform::close_file(input_file);
  show_summary();
}

void reflow_standard_input() {
  platform::open_standard_input(input_file);
  platform::open_standard_output(output_file);
  const Bytes first_block = platform::read_first_block(input_file, kind_window);
  break_input_lines(kind_of_standard_input(first_block), [] {});
  platform::close_file(input_file);
  platform::close_file(output_file);
}

}  // namespace rewrap::reflow
