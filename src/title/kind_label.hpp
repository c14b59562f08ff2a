#pragma once
// The words the title page gives a kind of text.

#include <string_view>

#include "reflow/text_kind.hpp"

namespace rewrap::title {

// The words for it on the title page ("DOS text", "DOS text, UTF-8", "Unix text",
// "Unix text, UTF-8", "Markdown text", "Markdown text, UTF-8"), from the message store.
std::string_view kind_label(reflow::TextKind kind);
// The short words for it among several files, from the message store, never cut: its
// lines ("DOS", "Unix", "Markdown") and its characters when they are UTF-8 ("UTF-8", else empty).
struct KindWords {
  std::string_view lines;
  std::string_view characters;
};
KindWords kind_short_words(reflow::TextKind kind);

}  // namespace rewrap::title
