#pragma once
// The kind of text a run takes a file for: its line ends and how its characters are held.

#include <cstdint>
#include <string_view>

#include "platform/files/dos_names.hpp"
#include "platform/files/short_string.hpp"

namespace rewrap::reflow {

enum class LineEnds : std::uint8_t { dos, unix };
enum class Characters : std::uint8_t { bytes, utf8 };

struct TextKind {
  LineEnds line_ends = LineEnds::dos;
  Characters characters = Characters::bytes;
  bool not_text = false;  // a NUL byte in the first 64 KiB
};

// How a run takes this file: /U forces Unix text in UTF-8; otherwise the file's start decides.
TextKind kind_of_text(const platform::HostName& file);

// The words for it on the title page ("DOS text", "DOS text, UTF-8", "Unix text",
// "Unix text, UTF-8"), from the message store.
std::string_view kind_label(TextKind kind);

// How much of the file's start decides.
inline constexpr std::size_t kind_window = 64 * 1024;

// The kind of a text that starts with `start`: an LF and no CR, Unix text, else DOS text;
// valid UTF-8 with a character of more than one byte, UTF-8, else bytes; a NUL, no text.
// `cut_at_window`: the file goes on behind `start`, so a character cut at its end is whole.
TextKind kind_of_start(platform::Bytes start, bool cut_at_window);

}  // namespace rewrap::reflow
