#include "reflow/kind_of_text.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "cmdline/switches.hpp"
#include "platform/files/file_checks.hpp"
#include "reflow/markdown.hpp"

namespace rewrap::reflow {

TextKind as_switches_say(TextKind found) {
  if (cmdline::unix_text) {
    found.line_ends = LineEnds::unix;
    found.characters = Characters::utf8;
    found.forced = true;
  } else if (cmdline::dos_text) {
    found.line_ends = LineEnds::dos;
    found.characters = Characters::bytes;
    found.forced = true;
  }
  if (found.line_ends == LineEnds::dos) found.markdown = false;
  return found;
}

namespace {

// A Markdown file's name: "*.md" or "*.markdown", in any case.
bool named_markdown(std::string_view name) {
  const auto ends_with = [name](std::string_view end) {
    if (name.size() <= end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i)
      if (markdown::detail::lower(static_cast<std::uint8_t>(name[name.size() - end.size() + i])) !=
          static_cast<std::uint8_t>(end[i]))
        return false;
    return true;
  };
  return ends_with(".md") || ends_with(".markdown");
}

// The kind of the start that `read_start` gives for the file of this name, and the
// switches over it.
template <typename ReadStart>
TextKind kind_from(ReadStart read_start, std::string_view name) {
  TextKind kind;
  // Without the memory for the first look, the file is taken as DOS text, or as the
  // switches say.
  const std::unique_ptr<std::uint8_t[]> start(new (std::nothrow) std::uint8_t[kind_window]);
  if (start) {
    const std::size_t n = read_start(std::span<std::uint8_t>(start.get(), kind_window));
    // A start that could not be read tells nothing either; an empty file gives nothing.
    if (n != 0) kind = kind_of_start({start.get(), n}, n == kind_window);
  }
  if (named_markdown(name)) kind.markdown = true;
  return as_switches_say(kind);
}

}  // namespace

TextKind kind_of_text(const platform::HostName& file) {
  return kind_from(
      [&file](std::span<std::uint8_t> into) { return platform::read_start_of(file, into); },
      file.name);
}

TextKind kind_of_text(const platform::TextFile& held, const platform::HostName& file) {
  return kind_from(
      [&held](std::span<std::uint8_t> into) { return platform::read_start_of(held, into); },
      file.name);
}

}  // namespace rewrap::reflow
