#include "reflow/text_kind.hpp"

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"

namespace rewrap::reflow {

TextKind kind_of_text(const platform::HostName& /*file*/) {
  if (cmdline::unix_text) return {LineEnds::unix, Characters::utf8, false};
  return {};
}

std::string_view kind_label(TextKind kind) {
  using namespace messages;
  const bool utf8 = kind.characters == Characters::utf8;
  const auto view = [](const auto& text) {
    return std::string_view(reinterpret_cast<const char*>(text.data()), text.length());
  };
  if (kind.line_ends == LineEnds::unix)
    return utf8 ? view(MSG_KIND_UNIX_UTF8) : view(MSG_KIND_UNIX);
  return utf8 ? view(MSG_KIND_DOS_UTF8) : view(MSG_KIND_DOS);
}

}  // namespace rewrap::reflow
