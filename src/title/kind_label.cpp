#include "title/kind_label.hpp"

#include "messages/messages.hpp"

namespace rewrap::title {

namespace {

using reflow::Characters;
using reflow::LineEnds;

std::string_view view(reflow::Bytes text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

std::string_view kind_label(reflow::TextKind kind) {
  using namespace messages;
  const bool utf8 = kind.characters == Characters::utf8;
  if (kind.line_ends == LineEnds::unix)
    return view(utf8 ? reflow::Bytes(MSG_KIND_UNIX_UTF8) : reflow::Bytes(MSG_KIND_UNIX));
  return view(utf8 ? reflow::Bytes(MSG_KIND_DOS_UTF8) : reflow::Bytes(MSG_KIND_DOS));
}

}  // namespace rewrap::title
