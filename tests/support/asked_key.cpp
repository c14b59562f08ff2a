/*
 * Finds the key prompt in screen text with a regular expression and turns key numbers into names.
 */
#include "support/asked_key.hpp"

#include <regex>

namespace rewrap::testing {

std::optional<int> asked_key(std::string_view screen_text) {
  // The word boundary turns down F11, which would otherwise match as F1.
  static const std::regex prompt("Press (Enter|F(10|[1-9]))\\b");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(screen_text.begin(), screen_text.end(), m, prompt)) return std::nullopt;
  return m[2].matched ? std::stoi(m[2].str()) : 0;
}

std::string key_name(int key) {
  return key == 0 ? "Enter" : "F" + std::to_string(key);
}

}  // namespace rewrap::testing
