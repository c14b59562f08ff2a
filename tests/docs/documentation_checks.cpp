#include "docs/documentation_checks.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cmdline/parser.hpp"
#include "platform/files/hidden_names.hpp"

namespace rewrap::testing {

namespace {

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string trimmed_and_collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The texts between the first and the last double quote of each entry.
std::vector<std::string> catalogue_texts(const std::string& catalogue) {
  std::vector<std::string> texts;
  std::istringstream in(catalogue);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    if (first == std::string::npos || last == first) continue;
    const std::string text = trimmed_and_collapsed(line.substr(first + 1, last - first - 1));
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

// The string literals of a C++ source, comments and character literals passed over.
void collect_literals(const std::string& code, std::vector<std::string>& literals) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code.compare(i, 2, "//") == 0) {
      i = code.find('\n', i);
      if (i == std::string::npos) return;
    } else if (code.compare(i, 2, "/*") == 0) {
      i = code.find("*/", i + 2);
      if (i == std::string::npos) return;
      ++i;
    } else if (code[i] == '\'') {
      for (++i; i < code.size() && code[i] != '\''; ++i)
        if (code[i] == '\\') ++i;
    } else if (code[i] == '"') {
      std::string text;
      for (++i; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] == '\\' && i + 1 < code.size()) {
          const char c = code[++i];
          text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
          text += code[i];
        }
      }
      const std::string kept = trimmed_and_collapsed(text);
      if (!kept.empty()) literals.push_back(kept);
    }
  }
}

bool is_name_character(unsigned char c) {
  return std::isalnum(c) != 0 || c >= 0x80 ||
         std::string_view("_./~+-\\:").find(static_cast<char>(c)) != std::string_view::npos;
}

// A word that stands for a name or a number the program fills in: a file name, a
// number, an operation, an option, or a placeholder in capitals (NAME, N, A).
bool is_variable(std::string word, bool ends_the_text) {
  if (ends_the_text && !word.empty() && word.back() == '.') word.pop_back();
  if (word.empty() || std::string_view(",:;!?.").find(word.back()) != std::string_view::npos)
    return false;
  bool upper_only = true;
  bool name_like = word[0] == '-';
  for (const char c : word) {
    const auto u = static_cast<unsigned char>(c);
    if (!is_name_character(u)) return false;
    if (std::isdigit(u) != 0 || u >= 0x80 ||
        std::string_view("._/~\\").find(c) != std::string_view::npos)
      name_like = true;
    if (std::isupper(u) == 0) upper_only = false;
  }
  return name_like || upper_only;
}

std::string without_edge_marks(std::string word) {
  while (!word.empty() && std::string_view("([").find(word.front()) != std::string_view::npos)
    word.erase(0, 1);
  while (!word.empty() && std::string_view(")],;.").find(word.back()) != std::string_view::npos)
    word.pop_back();
  return word;
}

// A word of prose: letters that no placeholder stands for.
bool is_prose_word(const std::string& word, bool ends_the_text) {
  const std::string bare = without_edge_marks(word);
  bool letters = false;
  for (const char c : bare) letters = letters || std::isalpha(static_cast<unsigned char>(c)) != 0;
  return letters && bare.find(placeholder) == std::string::npos &&
         !is_variable(word, ends_the_text) && !is_variable(bare, false);
}

const std::set<std::string>& commands() {
  static const std::set<std::string> names = {
      "apt",  "apt-get", "bash", "cat",    "cd",    "cmake",   "col",    "cp",   "dd",   "dpkg",
      "echo", "fg",      "fmt",  "fold",   "git",   "groff",   "head",   "less", "ls",   "make",
      "man",  "mv",      "par",  "printf", "rm",    "set",     "sh",     "sudo", "sync", "vi",
      "vim",  "xargs",   "yes",  "time",   "ninja", "lintian", "python3"};
  return names;
}

// A command line, a shell comment or words of one: its switches are checked, no more.
bool is_command(const std::string& text) {
  const std::vector<std::string> words = words_of(text);
  if (words.empty()) return false;
  const std::string& first = words.front();
  if (first[0] == '#' || first[0] == ':' || first[0] == '/' || first[0] == '<' || first[0] == '>')
    return true;
  if (first[0] == '-') return first.back() != ':';
  if (first == "rewrap" || first.ends_with("/rewrap") || first.ends_with("!rewrap")) return true;
  for (const char* folder : {"scripts/", "bench/", "build/", "./"})
    if (first.starts_with(folder)) return true;
  return commands().count(first) != 0 || text.find(" | ") != std::string::npos;
}

// A quote that the program would show: words of prose, not a command.
bool reads_as_message(const std::string& text) {
  if (is_command(text)) return false;
  const std::vector<std::string> words = words_of(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool last = i + 1 == words.size();
    if (!is_prose_word(words[i], last)) continue;
    // One word alone is a message only where it ends as one does ("done.").
    if (words.size() > 1 || words[i].back() == '.') return true;
  }
  return false;
}

std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == placeholder ? std::string("<…>") : std::string(1, c);
  return out;
}

std::string where(const Quote& quote) {
  return "line " + std::to_string(quote.line) + " (" + quote.section + "): ";
}

}  // namespace

ProgramTexts program_texts(const std::string& source_dir) {
  ProgramTexts program;
  program.stored = catalogue_texts(read_whole(source_dir + "/src/messages/catalogue.txt"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir + "/src")) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp"))
      collect_literals(read_whole(entry.path()), program.literals);
  }
  const std::string errors = read_whole(source_dir + "/src/platform/files/io_errors.hpp");
  const std::regex number(R"(constexpr std::uint8_t error_\w+ = (\d+);)");
  for (auto it = std::sregex_iterator(errors.begin(), errors.end(), number);
       it != std::sregex_iterator(); ++it)
    program.runtime_errors.insert(std::stoi((*it)[1]));
  return program;
}

std::vector<std::string> switches_in(const std::string& word) {
  std::vector<std::string> found;
  std::size_t i = 0;
  while (i < word.size()) {
    if (word[i] != '/' || i + 1 == word.size()) return {};
    const char letter = word[i + 1];
    if (std::isalpha(static_cast<unsigned char>(letter)) == 0 && letter != '?') return {};
    std::size_t end = i + 2;
    if (end < word.size() && word[end] == '=') end = std::min(word.find('/', end), word.size());
    if (end < word.size() && word[end] != '/') return {};
    found.push_back(word.substr(i, end - i));
    i = end;
  }
  return found;
}

std::vector<std::string> unknown_switches(const std::vector<Quote>& quotes) {
  std::vector<std::string> problems;
  for (const Quote& quote : quotes) {
    for (const std::string& word : words_of(quote.text)) {
      for (const std::string& given : switches_in(without_edge_marks(word))) {
        const auto letter =
            static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(given[1])));
        const cmdline::SwitchRule* rule = cmdline::find_switch(letter);
        if (rule == nullptr)
          problems.push_back(where(quote) + "no such switch: " + given);
        else if (given.find('=') != std::string::npos && !rule->takes_number)
          problems.push_back(where(quote) + given + " takes no number");
      }
    }
  }
  return problems;
}

std::vector<std::string> every_switch() {
  std::vector<std::string> all;
  for (const char letter : std::string("?ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    if (const cmdline::SwitchRule* rule = cmdline::find_switch(static_cast<std::uint8_t>(letter)))
      all.push_back(std::string("/") + letter + (rule->takes_number ? "=nn" : ""));
  }
  return all;
}

std::vector<std::string> switches_missing(const std::vector<std::string>& texts) {
  std::vector<std::string> missing;
  for (const std::string& wanted : every_switch()) {
    bool named = false;
    for (const std::string& text : texts) {
      for (const std::string& word : words_of(text)) {
        for (const std::string& given : switches_in(without_edge_marks(word))) {
          const bool same_letter = std::toupper(static_cast<unsigned char>(given[1])) == wanted[1];
          const bool same_form = (given.find('=') != std::string::npos) == (wanted.size() > 2);
          named = named || (same_letter && same_form);
        }
      }
    }
    if (!named) missing.push_back(wanted);
  }
  return missing;
}

bool is_programs_message(const std::string& text, const ProgramTexts& program) {
  std::vector<std::string> fragments = program.stored;
  fragments.insert(fragments.end(), program.literals.begin(), program.literals.end());
  // reached[i][v][f]: the first i bytes are built, the last piece was a variable (v), at
  // least one piece was the program's own text (f).
  const std::size_t n = text.size();
  std::vector<std::array<std::array<bool, 2>, 2>> reached(n + 1,
                                                          {{{false, false}, {false, false}}});
  reached[0][0][0] = true;
  for (std::size_t i = 0; i < n; ++i) {
    for (int v = 0; v < 2; ++v) {
      for (int f = 0; f < 2; ++f) {
        if (!reached[i][v][f]) continue;
        if (text[i] == ' ') reached[i + 1][v][f] = true;
        // A piece of the program's text begins a word, or follows a mark: no word is
        // spelt out of short texts side by side.
        const bool inside_word = i > 0 &&
                                 std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0 &&
                                 std::isalnum(static_cast<unsigned char>(text[i])) != 0;
        if (!inside_word)
          for (const std::string& fragment : fragments)
            if (text.compare(i, fragment.size(), fragment) == 0)
              reached[i + fragment.size()][0][1] = true;
        if (v == 1) continue;  // two placeholders side by side would fit any text
        if (text[i] == placeholder) {
          reached[i + 1][1][f] = true;
          continue;
        }
        for (std::size_t end = i + 1;
             end <= n && text[end - 1] != ' ' && text[end - 1] != placeholder; ++end)
          if (is_variable(text.substr(i, end - i), end == n)) reached[end][1][f] = true;
      }
    }
  }
  return reached[n][0][1] || reached[n][1][1];
}

std::vector<std::string> foreign_messages(const std::vector<Quote>& quotes,
                                          const ProgramTexts& program) {
  std::vector<std::string> problems;
  for (const Quote& quote : quotes)
    if (reads_as_message(quote.text) && !is_programs_message(quote.text, program))
      problems.push_back(where(quote) + "no message of the program: " + shown(quote.text));
  return problems;
}

std::vector<std::string> foreign_hidden_names(const std::vector<Quote>& quotes) {
  std::vector<std::string> problems;
  const std::regex hidden(R"(\.(.+)\.rewrap-([a-z]+))");
  for (const Quote& quote : quotes) {
    for (const std::string& word : words_of(quote.text)) {
      std::string name = without_edge_marks(word);
      if (name.find(".rewrap-") == std::string::npos) continue;
      for (std::size_t at; (at = name.find(placeholder)) != std::string::npos;)
        name.replace(at, 1, "NAME");
      std::smatch parts;
      std::string expected;
      // Only an old backup is set aside: its name ends in the backup's extension.
      const auto is_backup = [](const std::string& base) {
        return base.ends_with(".bak") || base.ends_with(".BAK");
      };
      if (std::regex_match(name, parts, hidden)) {
        if (parts[2] == "new") expected = platform::new_text_name(parts[1].str());
        if (parts[2] == "old" && is_backup(parts[1].str()))
          expected = platform::set_aside_name(parts[1].str());
      }
      if (name != expected)
        problems.push_back(where(quote) + "no hidden name of a run: " + name +
                           (expected.empty() ? "" : ", the run's is " + expected));
    }
  }
  return problems;
}

std::vector<std::string> foreign_runtime_errors(const std::vector<Quote>& quotes,
                                                const ProgramTexts& program) {
  std::vector<std::string> problems;
  const std::regex line(R"(Runtime error (\S+) at ([^ .]+))");
  for (const Quote& quote : quotes) {
    std::smatch parts;
    if (!std::regex_search(quote.text, parts, line)) continue;
    const std::string number = parts[1];
    const std::string operation = parts[2];
    if (number.find(placeholder) == std::string::npos &&
        (number.find_first_not_of("0123456789") != std::string::npos ||
         program.runtime_errors.count(std::stoi(number)) == 0))
      problems.push_back(where(quote) + "no runtime error " + number);
    if (operation.find(placeholder) == std::string::npos &&
        std::find(program.literals.begin(), program.literals.end(), operation) ==
            program.literals.end())
      problems.push_back(where(quote) + "no operation " + operation);
  }
  return problems;
}

}  // namespace rewrap::testing
