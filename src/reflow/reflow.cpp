#include "reflow/reflow.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cmdline/switches.hpp"
#include "platform/files/files.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/line_ends.hpp"
#include "platform/files/signals.hpp"
#include "platform/files/standard_streams.hpp"
#include "reflow/ascii.hpp"
#include "reflow/columns.hpp"
#include "reflow/kind_of_text.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/short_lines.hpp"
#include "reflow/short_string.hpp"
#include "reflow/spinner.hpp"
#include "reflow/summary.hpp"
#include "reflow/unix_breaker.hpp"

namespace rewrap::reflow {

platform::TextFile input_file;
platform::TextFile output_file;
std::int64_t lines_read;
std::int64_t lines_written;

namespace {

// The spinner's step as an object of its own type, so that its common case is inlined
// into the loop.
constexpr auto spinner_step = [] { advance_spinner(); };

// The run of DOS text's short lines next in the input (short_lines.hpp), taken as one
// unit; each line is counted as a read of its own.
template <typename AfterRead>
ShortLines take_short_dos_lines(std::size_t width, std::size_t most, AfterRead& after_read) {
  std::size_t lines = 0;
  const Bytes bytes = platform::scan_buffer_until(
      input_file, most,
      [&](const std::uint8_t* start, const std::uint8_t* end) -> const std::uint8_t* {
        if (lines != 0) return nullptr;
        const ShortRun run = short_run(start, static_cast<std::size_t>(end - start), width);
        lines = run.lines;
        return run.lines != 0 ? start + run.bytes : nullptr;
      });
  for (std::size_t line = 0; line < lines; ++line) {
    ++lines_read;
    after_read();
  }
  return {bytes, lines};
}

// The backup, read in pieces that look into its buffer where they can; every complete
// line is counted before the spinner sees it. While DOS text's characters are not
// decided, the pieces stop in front of a piece that may hold a byte above 127.
class InputPieces {
 public:
  explicit InputPieces(bool watch) : watching_(watch) {}

  Piece read() {
    stopped_ = watching_ && !next_piece_is_ascii();
    if (stopped_) return {{}, PieceEnd::measure_ends};
    const platform::LinePiece piece = platform::DosLines::read_line_piece(input_file, spare_);
    if (piece.text_ended) return {{}, PieceEnd::input_ended};
    if (!piece.line_ended) return {piece.bytes, PieceEnd::line_goes_on};
    ++lines_read;
    return {piece.bytes, PieceEnd::line_complete};
  }

  Bytes put_in_front(Bytes front, Bytes piece, JoinBuffer& spare) {
    return platform::put_in_front(input_file, front, piece, spare);
  }

  bool holds_over_read(Bytes view) const {
    return platform::DosLines::holds_over_read(input_file, view);
  }

  // The next `bytes` bytes are known to be ASCII, from a look ahead.
  void known_ascii(std::size_t bytes) {
    known_ascii_end_ = platform::input_position(input_file) + bytes;
  }
  void stop_watching() { watching_ = false; }
  // The last read stopped where the measure may end.
  bool stopped() const { return stopped_; }

  template <typename AfterRead>
  ShortLines take_short_lines(std::size_t width, std::size_t most, AfterRead& after_read) {
    if (watching_) most = std::min(most, platform::bytes_known_ascii(input_file));
    return take_short_dos_lines(width, most, after_read);
  }

 private:
  bool next_piece_is_ascii() const {
    if (platform::bytes_known_ascii(input_file) > piece_capacity) return true;
    return platform::input_position(input_file) + piece_capacity < known_ascii_end_;
  }

  ShortString<piece_capacity> spare_;
  bool watching_;
  bool stopped_ = false;
  std::uint64_t known_ascii_end_ = 0;
};

// Parts of DOS text lines of at most `limit` bytes, for the cluster pieces over these.
class DosLineParts {
 public:
  Piece read(std::size_t limit) {
    using platform::DosLines;
    if (DosLines::at_file_end(input_file)) return {{}, PieceEnd::input_ended};
    const Bytes bytes = DosLines::read_part(input_file, spare_, limit);
    if (!DosLines::at_line_end(input_file)) return {bytes, PieceEnd::line_goes_on};
    DosLines::skip_line_end(input_file);
    ++lines_read;
    return {bytes, PieceEnd::line_complete};
  }

  std::uint8_t next_byte() { return platform::next_byte(input_file); }

  template <typename AfterRead>
  ShortLines take_short_lines(std::size_t width, std::size_t most, AfterRead& after_read) {
    return take_short_dos_lines(width, most, after_read);
  }

 private:
  ShortString<piece_capacity> spare_;
};

// Unix text's short line, as the breaker passes it on whole: at most `width` bytes
// without a tab, ended by LF or CR LF before `end`. The end of it with its line end, or
// nullptr; `text_end` is where its line end starts.
inline const std::uint8_t* unix_short_line_end(const std::uint8_t* line, const std::uint8_t* end,
                                               std::size_t width, const std::uint8_t*& text_end) {
  const std::size_t left = static_cast<std::size_t>(end - line);
  const void* found = std::memchr(line, 10, std::min(left, width + 2));
  if (found == nullptr) return nullptr;
  const std::uint8_t* const lf = static_cast<const std::uint8_t*>(found);
  text_end = lf != line && lf[-1] == 13 ? lf - 1 : lf;
  const std::size_t length = static_cast<std::size_t>(text_end - line);
  if (length > width || (length != 0 && std::memchr(line, 9, length) != nullptr)) return nullptr;
  return lf + 1;
}

// The lines of Unix text: an LF ends a line, or a CR LF, which the lines written for it
// keep. A line goes on across reads that the cluster pieces over these make whole.
class UnixLineParts {
 public:
  explicit UnixLineParts(bool first_line_ends_with_cr_lf)
      : ends_with_cr_lf(first_line_ends_with_cr_lf) {}

  Piece read(std::size_t limit = piece_capacity) {
    using platform::UnixLines;
    if (UnixLines::at_file_end(input_file)) return {{}, PieceEnd::input_ended};
    const Bytes bytes = UnixLines::read_part(input_file, spare_, limit);
    if (!UnixLines::at_line_end(input_file)) return {bytes, PieceEnd::line_goes_on};
    // A last line without a line end ends as the one before.
    if (const std::size_t n = UnixLines::skip_line_end(input_file)) ends_with_cr_lf = n == 2;
    ++lines_read;
    return {bytes, PieceEnd::line_complete};
  }

  std::uint8_t next_byte() { return platform::next_byte(input_file); }

  template <typename Seen>
  ShortLines take_short_lines(std::size_t width, std::size_t most, Seen& seen) {
    std::size_t lines = 0;
    const Bytes bytes = platform::scan_buffer_until(
        input_file, most, [&](const std::uint8_t* line, const std::uint8_t* end) {
          const std::uint8_t* text_end = nullptr;
          const std::uint8_t* const next = unix_short_line_end(line, end, width, text_end);
          if (next != nullptr) {
            ends_with_cr_lf = next - text_end == 2;
            ++lines_read;
            ++lines;
            seen(Bytes(line, text_end));
          }
          return next;
        });
    return {bytes, lines};
  }

  template <std::size_t N>
  Bytes put_in_front(Bytes front, Bytes piece, ShortString<N>& spare) {
    return platform::put_in_front(input_file, front, piece, spare);
  }

  // The end of the line last read; before the first, the end of the text's first line.
  bool ends_with_cr_lf;

 private:
  ShortString<piece_capacity> spare_;
};

class OutputLines {
 public:
  void write_line(Bytes line) {
    // An empty line is only a line end: no text is written for it.
    if (line.empty()) {
      platform::DosLines::write_line(output_file);
    } else {
      platform::DosLines::write_line(output_file, line);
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
    platform::UnixLines::write_line(output_file, line);
    ++lines_written;
  }

  // The front of a line, whose end comes with a later write.
  void write_front(Bytes text) { platform::write_text(output_file, text); }

  std::size_t room() const { return platform::room_before_flush(output_file); }

  // The front of a line that goes out as it is read: its line end comes with its last part.
  void write_part(Bytes part) { platform::write_text(output_file, part); }

  // Lines with the ends they came with.
  void write_lines(ShortLines lines) { cr_lf_lines_.write_lines(lines); }

 private:
  const UnixLineParts& parts_;
  OutputLines cr_lf_lines_;
};

template <typename AfterRead>
void break_unix_lines(BreakSettings settings, TextKind kind, AfterRead after_read) {
  UnixLineParts parts(kind.first_line_ends_with_cr_lf);
  UnixOutputLines lines(parts);
  ClusterPieces<UnixLineParts> pieces(parts);
  settings.markdown = kind.markdown;
  break_lines<ColumnMeasure<Characters::utf8, LineEnds::unix>>(settings, pieces, lines, after_read);
}

// 0-based: the first byte above 127 in DOS text, which ends at a Ctrl-Z; else its size.
std::size_t first_high_byte_of_text(Bytes text) {
  const void* ctrl_z = text.empty() ? nullptr : std::memchr(text.data(), 0x1a, text.size());
  const std::size_t end =
      ctrl_z != nullptr
          ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - text.data())
          : text.size();
  const std::size_t at = first_high_byte(text.data(), end);
  return at == end ? text.size() : at;
}

// At a piece that may hold DOS text's first byte above 127: a look decides the
// characters of the rest, from that byte on, or tells how far the text is ASCII for sure.
Characters characters_ahead(InputPieces& pieces) {
  const Bytes near = platform::look_ahead(input_file, piece_capacity + 1);
  const std::size_t at = first_high_byte_of_text(near);
  if (at == near.size()) {
    if (near.size() <= piece_capacity) {
      pieces.stop_watching();  // ASCII to its end
    } else {
      pieces.known_ascii(near.size());
    }
    return Characters::bytes;
  }
  pieces.stop_watching();
  const Bytes look = platform::look_ahead(input_file, at + kind_window);
  Bytes window = look.subspan(at);
  bool cut_at_window = look.size() == at + kind_window;
  if (const void* ctrl_z = std::memchr(window.data(), 0x1a, window.size())) {
    window = window.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - window.data()));
    cut_at_window = false;
  }
  return characters_from(window, cut_at_window);
}

// DOS text is read in bytes up to its first byte above 127, where what follows decides
// the characters of the rest: ASCII gives the same lines in both readings. /D keeps
// bytes throughout.
template <typename AfterRead>
void break_dos_lines(BreakSettings settings, TextKind kind, AfterRead after_read) {
  OutputLines lines;
  InputPieces pieces(!kind.forced);
  Breaker<ByteMeasure, InputPieces, OutputLines> in_bytes(settings, pieces, lines);
  do {
    in_bytes.run(after_read);
    if (!pieces.stopped()) return;  // the input has ended
  } while (characters_ahead(pieces) == Characters::bytes);
  DosLineParts parts;
  ClusterPieces<DosLineParts> cluster_pieces(parts);
  Breaker<ColumnMeasure<Characters::utf8, LineEnds::dos>, ClusterPieces<DosLineParts>, OutputLines>
      in_columns(settings, cluster_pieces, lines);
  in_columns.take_up(in_bytes.state());
  in_columns.run(after_read);
}

// The lines of input_file into output_file, read as the kind of text says: the same for
// a file and for the filter. `after_read` follows every read.
template <typename AfterRead>
void break_input_lines(TextKind kind, AfterRead after_read) {
  lines_read = 0;
  lines_written = 0;
  const BreakSettings settings{cmdline::line_width, cmdline::blank_after_sentence};
  if (kind.line_ends == LineEnds::dos) {
    break_dos_lines(settings, kind, after_read);
  } else {
    break_unix_lines(settings, kind, after_read);
  }
}

// How the filter takes its input: from its first block, as a file from its first look.
// Nothing is at stake on the disk, so a text with a NUL byte is reflowed as it comes.
TextKind kind_of_standard_input(Bytes first_block) {
  return as_switches_say(kind_of_start(first_block, first_block.size() == kind_window));
}

}  // namespace

void reflow_file(TextKind kind) {
  // The input is open and held since before any change; the new file begins only now.
  platform::create_output(output_file);
  show_processing_line();
  break_input_lines(kind, spinner_step);
  // The input stays held until the new file has taken its name; done once it has.
  platform::finish_output(output_file);
  show_done_mark();
  platform::close_file(input_file);
  show_summary();
  platform::stop_deferring_signals();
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
