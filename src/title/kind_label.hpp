#pragma once
// The words the title page gives a kind of text.

#include <string_view>

#include "reflow/text_kind.hpp"

namespace rewrap::title {

// The words for it on the title page ("DOS text", "DOS text, UTF-8", "Unix text",
// "Unix text, UTF-8"), from the message store.
std::string_view kind_label(reflow::TextKind kind);

}  // namespace rewrap::title
