#pragma once
// What the line breaker works with: the pieces it reads, the lines it writes, what a
// measure tells of a piece, its settings, and the state one run hands to another.

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "reflow/short_string.hpp"

namespace rewrap::reflow {

// The most characters one read returns.
inline constexpr std::size_t piece_capacity = 255;

// Room for a carry in front of a whole piece.
using JoinBuffer = ShortString<2 * piece_capacity>;

enum class PieceEnd : std::uint8_t {
  line_goes_on,   // the read stopped at piece_capacity
  line_complete,  // a line end, a Ctrl-Z or the end of the input follows
  input_ended,    // nothing was read: the input has ended
  // nothing was read: what follows is measured otherwise, by a run that takes this one's
  // state up (BreakState)
  measure_ends,
};

struct Piece {
  Bytes bytes;
  PieceEnd end;
};

// read(): what one read returns, a view that holds until the next read; once the
// input has ended, every read gives an empty piece that says so.
// put_in_front(front, piece, spare): `front` followed by `piece`, the piece last read,
// as one view that holds as long as that piece. A source may reuse used-up bytes in
// front of the piece, else it gives copy_in_front.
template <typename S, typename Spare = JoinBuffer>
concept PieceSource = requires(S& source, Bytes bytes, Spare& spare) {
  { source.read() } -> std::same_as<Piece>;
  { source.put_in_front(bytes, bytes, spare) } -> std::same_as<Bytes>;
};

// write_line(line): one output line, without its line end.
template <typename S>
concept LineSink = requires(S& sink, Bytes line) {
  sink.write_line(line);
};

// Lines that go out as they came in: their bytes with their line ends, and how many.
struct ShortLines {
  Bytes bytes;
  std::size_t lines;
};

// A source and sink of DOS text may also move runs of short lines in one go:
// source.take_short_lines(width, most, after_read) gives the whole lines next in the
// input that are each shorter than width and end with CR LF, at most `most` bytes, each
// counted and followed by after_read() as a read of its own; sink.room() tells how many
// bytes the sink takes without a flush, and sink.write_lines(lines) writes them as they
// are.
template <typename Source, typename Sink, typename AfterRead>
concept ShortLineRuns = requires(Source& source, Sink& sink, AfterRead& after_read, std::size_t n,
                                 ShortLines lines) {
  { source.take_short_lines(n, n, after_read) } -> std::same_as<ShortLines>;
  { sink.room() } -> std::same_as<std::size_t>;
  sink.write_lines(lines);
};

template <std::size_t N>
Bytes copy_in_front(Bytes front, Bytes piece, ShortString<N>& spare) {
  spare.assign(front);
  spare.append(piece);
  return spare.bytes();
}

// What a measure tells of a piece in one look: whether it is short, its columns when
// that is known, and where it is cut when it is not short (Measure::break_of): at the
// rightmost blank within the width, else hard.
struct PieceLook {
  bool is_short;
  std::size_t columns;  // SIZE_MAX when not known
  std::size_t break_at;
  std::size_t hard_break_at;
};

struct BreakSettings {
  std::uint8_t width;  // 1 to 255
  bool blank_after_sentence;
  bool markdown = false;  // Unix text that is Markdown: its blocks' rules apply
};

// What a run of DOS text carries from one read to the next, for a run in another
// measure to take up where its source said the measure ends.
struct BreakState {
  ShortString<2 * piece_capacity> carry;
  bool short_run = false;
  bool run_opened = false;
  bool full_piece = false;
  bool last_was_short = true;
};

}  // namespace rewrap::reflow
