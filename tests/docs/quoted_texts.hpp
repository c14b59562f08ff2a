#pragma once
// What the documentation quotes, read out of its sources: the code spans and code blocks
// of the README (Markdown), the bold and italic spans of the manual page (roff), and
// the words of the help. Italic text in the manual page is a placeholder (NAME, N).

#include <string>
#include <vector>

namespace rewrap::testing {

// Stands for one placeholder in a quoted text.
inline constexpr char placeholder = '\x01';

struct Quote {
  std::string text;     // blanks collapsed, placeholders as `placeholder`
  std::string section;  // the heading it stands under
  int line = 0;         // 1-based, in its source
};

std::vector<Quote> markdown_quotes(const std::string& markdown);
std::vector<Quote> roff_quotes(const std::string& roff);

// The tags of the .TP entries under one section of a manual page (".SH NAME").
std::vector<std::string> roff_tags(const std::string& roff, const std::string& section);
// The text of one section of a manual page, with the markup taken out.
std::string roff_section_text(const std::string& roff, const std::string& section);

// The words of a text, split at blanks.
std::vector<std::string> words_of(const std::string& text);

}  // namespace rewrap::testing
