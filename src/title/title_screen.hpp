#pragma once
// The title screen with its key challenge.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reflow/short_string.hpp"

namespace rewrap::title {

// The version shown on the page (and in the banner), set at start-up.
extern reflow::ShortString<4> version_text;
// Set when the user confirms the quit dialog; the page then ends the program.
extern bool quit_requested;

extern std::uint8_t challenge;

// A file's kind of text in the words of the page: in full for one file, short among
// several.
struct PageKind {
  std::string_view label;       // "Unix text, UTF-8"
  std::string_view lines;       // "Unix"
  std::string_view characters;  // "UTF-8", or empty
  bool operator==(const PageKind&) const = default;
};

// What the page confirms, set by the run before it is drawn.
struct PageFacts {
  std::vector<std::string> files;             // as shown to the user, in run order
  std::vector<PageKind> kinds;                // each file's, in run order
  std::uint8_t width = 0;                     // the width the run uses
  std::vector<std::string> replaced_backups;  // the old backups the runs replace, as shown
};
extern PageFacts page_facts;

void show_title_screen();

}  // namespace rewrap::title
