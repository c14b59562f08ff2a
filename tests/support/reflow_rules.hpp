#pragma once
// What holds for any reflowed text, whatever the input: every line ends with CR LF
// and is within the width, and the characters other than blanks and line ends are
// those of the input up to its first Ctrl-Z, in order.

#include <cstddef>
#include <string>

namespace rewrap::testing {

// The text without its line ends (a CR and one LF right behind it) and its blanks.
inline std::string content_of(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] != ' ') {
      kept += text[i];
    }
  }
  return kept;
}

inline std::string up_to_ctrl_z(const std::string& text) {
  return text.substr(0, text.find('\x1a'));
}

// Empty when every line ends with CR LF within the width, else what is wrong.
inline std::string line_fault(const std::string& out, std::size_t width) {
  std::size_t start = 0;
  std::size_t line = 1;
  while (start < out.size()) {
    const std::size_t cr = out.find('\r', start);
    if (cr == std::string::npos || cr + 1 >= out.size() || out[cr + 1] != '\n')
      return "line " + std::to_string(line) + " does not end with CR LF";
    if (cr - start > width)
      return "line " + std::to_string(line) + " has " + std::to_string(cr - start) + " characters";
    start = cr + 2;
    ++line;
  }
  return {};
}

}  // namespace rewrap::testing
