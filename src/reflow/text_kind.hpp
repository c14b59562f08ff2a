#pragma once
// The kind of a text: its line ends and how its characters are held, as its start shows.

#include <cstddef>
#include <cstdint>

#include "reflow/short_string.hpp"

namespace rewrap::reflow {

enum class LineEnds : std::uint8_t { dos, unix };
enum class Characters : std::uint8_t { bytes, utf8 };

struct TextKind {
  LineEnds line_ends = LineEnds::dos;
  Characters characters = Characters::bytes;
  bool not_text = false;  // a NUL byte in the first 64 KiB
  // Unix text: the first LF within the first 64 KiB has a CR before it. A line cut off a
  // long line before its end has been read ends as the line before it; the first, so.
  bool first_line_ends_with_cr_lf = false;
  bool forced = false;  // by /U or /D, whatever the text shows
  // Unix text that is Markdown, by its name or by the signs of its start: its blocks keep
  // their own rules. Read only in Unix text.
  bool markdown = false;
};

// Whether the start of a text shows it to be Markdown: two of these signs, each a line of
// its own, in a text that does not begin with "#!": a fence (``` or ~~~), an ATX heading
// ("# Title"), a link ("[text](target)" or a reference definition "[label]: target"), a
// table's delimiter row ("|---|:---:|"), a setext underline ("===" under a line), front
// matter ("---" as the first line).
bool looks_like_markdown(Bytes start);

// The characters of DOS text from its first byte above 127 on, by the bytes that follow
// it (`window`, up to the text's end or cut at the look's size, `cut_at_window`): valid
// UTF-8 with a character of more than one byte, UTF-8, else bytes.
Characters characters_from(Bytes window, bool cut_at_window);

// How the line breaker measures a text of this kind. Unix text is measured in UTF-8
// wherever its characters come, and a byte that is no part of one is a column; DOS
// text as its start says.
Characters measured_characters(TextKind kind);

// How much of the file's start decides.
inline constexpr std::size_t kind_window = 64 * 1024;

// The kind of a text that starts with `start`. Line ends are looked for up to the first
// Ctrl-Z: a CR there, DOS text; else an LF, Unix text; else a Ctrl-Z with no line end
// before it, DOS text; no line end and no Ctrl-Z in a whole text, Unix text, the host's
// (a look cut at the window with no line end in it, DOS text). Valid
// UTF-8 with a character of more than one byte, UTF-8 (DOS text up to its Ctrl-Z), else
// bytes; a NUL, no text. Markdown as looks_like_markdown says.
// `cut_at_window`: the file goes on behind `start`, so a character cut at its end is whole.
TextKind kind_of_start(Bytes start, bool cut_at_window);

}  // namespace rewrap::reflow
