#include "reflow/text_kind.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/files/in_place.hpp"

namespace rewrap::reflow {

namespace {

// The bytes a lead byte asks for, 0 for a byte that leads nothing.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0xc2) return 0;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  if (lead < 0xf5) return 4;
  return 0;
}

// Whether the bytes at the end, from `at` on, are the front of a valid sequence: what
// the rest of the file would finish.
bool is_front_of_character(platform::Bytes text, std::size_t at) {
  const std::size_t wanted = sequence_length(text[at]);
  if (wanted == 0 || at + wanted <= text.size()) return false;
  for (std::size_t k = at + 1; k < text.size(); ++k)
    if ((text[k] & 0xc0) != 0x80) return false;
  // The second byte decides overlong forms and surrogates: complete it with the
  // smallest continuation that may follow and let utf8proc judge.
  std::uint8_t whole[4];
  std::memcpy(whole, text.data() + at, text.size() - at);
  for (std::size_t k = text.size() - at; k < wanted; ++k) whole[k] = 0x80;
  if (text.size() - at == 1) {
    if (text[at] == 0xe0) whole[1] = 0xa0;
    if (text[at] == 0xf0) whole[1] = 0x90;
  }
  utf8proc_int32_t code = -1;
  return utf8proc_iterate(whole, static_cast<utf8proc_ssize_t>(wanted), &code) ==
         static_cast<utf8proc_ssize_t>(wanted);
}

struct Characters8 {
  bool valid = true;
  bool multi_byte = false;
};

Characters8 utf8_of(platform::Bytes text, bool cut_at_window) {
  Characters8 found;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] < 0x80) {
      ++at;
      continue;
    }
    utf8proc_int32_t code = -1;
    const utf8proc_ssize_t n =
        utf8proc_iterate(text.data() + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    if (n <= 0) {
      found.valid = cut_at_window && is_front_of_character(text, at);
      if (found.valid) found.multi_byte = true;
      return found;
    }
    found.multi_byte = true;
    at += static_cast<std::size_t>(n);
  }
  return found;
}

std::string_view view(platform::Bytes text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

TextKind kind_of_start(platform::Bytes start, bool cut_at_window) {
  TextKind kind;
  const auto has = [start](std::uint8_t c) {
    return !start.empty() && std::memchr(start.data(), c, start.size()) != nullptr;
  };
  kind.not_text = has(0);
  if (has('\n') && !has('\r')) kind.line_ends = LineEnds::unix;
  const Characters8 characters = utf8_of(start, cut_at_window);
  if (characters.valid && characters.multi_byte) kind.characters = Characters::utf8;
  return kind;
}

TextKind kind_of_text(const platform::HostName& file) {
  TextKind kind;
  // Without the memory for the first look, the file is taken as the switches say.
  const std::unique_ptr<std::uint8_t[]> start(new (std::nothrow) std::uint8_t[kind_window]);
  if (start) {
    const std::size_t n =
        platform::read_start_of(file.directory, file.name, {start.get(), kind_window});
    kind = kind_of_start({start.get(), n}, n == kind_window);
  }
  if (cmdline::unix_text) {
    kind.line_ends = LineEnds::unix;
    kind.characters = Characters::utf8;
  }
  return kind;
}

std::string_view kind_label(TextKind kind) {
  using namespace messages;
  const bool utf8 = kind.characters == Characters::utf8;
  if (kind.line_ends == LineEnds::unix)
    return view(utf8 ? platform::Bytes(MSG_KIND_UNIX_UTF8) : platform::Bytes(MSG_KIND_UNIX));
  return view(utf8 ? platform::Bytes(MSG_KIND_DOS_UTF8) : platform::Bytes(MSG_KIND_DOS));
}

}  // namespace rewrap::reflow
