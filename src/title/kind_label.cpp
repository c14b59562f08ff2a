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
  if (kind.line_ends == LineEnds::unix && kind.markdown)
    return view(utf8 ? reflow::Bytes(MSG_KIND_MARKDOWN_UTF8) : reflow::Bytes(MSG_KIND_MARKDOWN));
  if (kind.line_ends == LineEnds::unix)
    return view(utf8 ? reflow::Bytes(MSG_KIND_UNIX_UTF8) : reflow::Bytes(MSG_KIND_UNIX));
  return view(utf8 ? reflow::Bytes(MSG_KIND_DOS_UTF8) : reflow::Bytes(MSG_KIND_DOS));
}

KindWords kind_short_words(reflow::TextKind kind) {
  using namespace messages;
  // One row for each kind of lines; a kind of text of its own is one more.
  const bool unix = kind.line_ends == LineEnds::unix;
  const reflow::Bytes lines = unix && kind.markdown ? reflow::Bytes(MSG_KIND_SHORT_MARKDOWN)
                              : unix                ? reflow::Bytes(MSG_KIND_SHORT_UNIX)
                                                    : reflow::Bytes(MSG_KIND_SHORT_DOS);
  const bool utf8 = kind.characters == Characters::utf8;
  return {view(lines), utf8 ? view(MSG_KIND_SHORT_UTF8) : std::string_view()};
}

}  // namespace rewrap::title
