#pragma once
// Reading the plain catalogue and the capacities that messages.hpp declares, and
// checking one against the other. Used by the message generator at build time and by
// the tests; the program itself never sees the plain texts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rewrap::messages::catalogue {

struct Entry {
  std::string name;
  std::string text;  // one byte per character
  int line = 0;      // in the catalogue file
};

struct Declaration {
  std::string name;
  std::size_t capacity = 0;
};

inline constexpr int lowest_code = 32;
inline constexpr int highest_code = 253;

inline std::vector<std::string_view> lines_of(std::string_view file) {
  std::vector<std::string_view> lines;
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    file.remove_prefix(end + 1);
  }
  return lines;
}

inline bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Entries in file order. A malformed line is reported in `problems` and left out.
inline std::vector<Entry> parse_catalogue(std::string_view file,
                                          std::vector<std::string>& problems) {
  std::vector<Entry> entries;
  int number = 0;
  for (const std::string_view line : lines_of(file)) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::size_t name_end = 0;
    while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    const bool blanks_only =
        line.substr(name_end, open - name_end).find_first_not_of(' ') == std::string_view::npos;
    if (name_end == 0 || open == std::string_view::npos || open == close || !blanks_only ||
        close != line.size() - 1) {
      problems.push_back("catalogue line " + std::to_string(number) + ": expected NAME \"text\"");
      continue;
    }
    entries.push_back({std::string(line.substr(0, name_end)),
                       std::string(line.substr(open + 1, close - open - 1)), number});
  }
  return entries;
}

// Every "ShortString<N> MSG_NAME;" declaration of the header, in header order.
inline std::vector<Declaration> parse_declarations(std::string_view header) {
  std::vector<Declaration> declarations;
  constexpr std::string_view marker = "ShortString<";
  for (std::size_t at = header.find(marker); at != std::string_view::npos;
       at = header.find(marker, at + 1)) {
    std::size_t i = at + marker.size();
    std::size_t capacity = 0;
    bool digits = false;
    while (i < header.size() && header[i] >= '0' && header[i] <= '9') {
      capacity = capacity * 10 + static_cast<std::size_t>(header[i] - '0');
      digits = true;
      ++i;
    }
    if (!digits || i >= header.size() || header[i] != '>') continue;
    ++i;
    while (i < header.size() && header[i] == ' ') ++i;
    const std::size_t name_start = i;
    while (i < header.size() && is_name_char(header[i])) ++i;
    const std::string_view name = header.substr(name_start, i - name_start);
    if (name.starts_with("MSG_") && i < header.size() && header[i] == ';')
      declarations.push_back({std::string(name), capacity});
  }
  return declarations;
}

// The catalogue must hold exactly the declared texts, in the declared order, each of
// exactly its capacity and with codes 32 to 253 only.
inline std::vector<std::string> check(const std::vector<Entry>& entries,
                                      const std::vector<Declaration>& declarations) {
  std::vector<std::string> problems;
  const std::size_t common = std::min(entries.size(), declarations.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Entry& entry = entries[i];
    const Declaration& declared = declarations[i];
    const std::string where = "catalogue line " + std::to_string(entry.line) + ": " + entry.name;
    if (entry.name != declared.name) {
      problems.push_back(where + " stands where messages.hpp has " + declared.name);
      continue;
    }
    if (entry.text.size() != declared.capacity)
      problems.push_back(where + " has " + std::to_string(entry.text.size()) +
                         " characters, its capacity is " + std::to_string(declared.capacity));
    for (const char c : entry.text) {
      const int code = static_cast<std::uint8_t>(c);
      if (code < lowest_code || code > highest_code) {
        problems.push_back(where + " holds the code " + std::to_string(code));
        break;
      }
    }
  }
  for (std::size_t i = common; i < declarations.size(); ++i)
    problems.push_back("catalogue lacks " + declarations[i].name);
  for (std::size_t i = common; i < entries.size(); ++i)
    problems.push_back("catalogue line " + std::to_string(entries[i].line) + ": " +
                       entries[i].name + " is not declared in messages.hpp");
  return problems;
}

}  // namespace rewrap::messages::catalogue
