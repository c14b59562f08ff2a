#include "docs/quoted_texts.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>

namespace rewrap::testing {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool starts_with(const std::string& text, const std::string& front) {
  return text.compare(0, front.size(), front) == 0;
}

// --- Markdown ---

bool is_fence(const std::string& line) {
  return starts_with(line, "```") || starts_with(line, "~~~");
}

}  // namespace

std::vector<Quote> markdown_quotes(const std::string& markdown) {
  const std::vector<std::string> lines = lines_of(markdown);
  std::vector<Quote> quotes;
  std::vector<std::string> section_of(lines.size());
  std::string prose;  // the text outside code blocks, line for line
  std::string section;
  bool in_block = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (is_fence(line)) {
      in_block = !in_block;
      prose += '\n';
      section_of[i] = section;
      continue;
    }
    if (!in_block && starts_with(line, "#")) section = collapsed(line.substr(line.find(' ') + 1));
    section_of[i] = section;
    if (in_block) {
      if (!collapsed(line).empty())
        quotes.push_back({collapsed(line), section, static_cast<int>(i + 1)});
      prose += '\n';
    } else {
      prose += line + '\n';
    }
  }
  // Code spans: from one backtick to the next, within a paragraph.
  int line = 1;
  for (std::size_t at = 0; at < prose.size(); ++at) {
    if (prose[at] == '\n') ++line;
    if (prose[at] != '`') continue;
    const std::size_t end = prose.find('`', at + 1);
    if (end == std::string::npos) break;
    const std::string span = prose.substr(at + 1, end - at - 1);
    const int start_line = line;
    for (const char c : span) line += c == '\n' ? 1 : 0;
    if (span.find("\n\n") == std::string::npos && !collapsed(span).empty())
      quotes.push_back(
          {collapsed(span), section_of[static_cast<std::size_t>(start_line - 1)], start_line});
    at = end;
  }
  return quotes;
}

// --- roff ---

namespace {

enum class Font : std::uint8_t { roman, bold, italic };

struct Run {
  Font font;
  std::string text;
};

// The glyphs the checks read; any other stands as "?" (it is no part of a quote).
std::string named_glyph(const std::string& name) {
  static const std::map<std::string, std::string> glyphs = {
      {"bu", "\u2022"}, {":a", "\u00e4"}, {"'e", "\u00e9"}, {"em", "\u2014"}, {"en", "\u2013"}};
  if (const auto found = glyphs.find(name); found != glyphs.end()) return found->second;
  return "?";
}

// The text of a run with the escapes other than font changes read.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == '-' || c == ' ') {
      out += c;
    } else if (c == 'e' || c == '\\') {
      out += '\\';
    } else if (c == '&' || c == 'c') {
    } else if (c == '(' && i + 2 < text.size()) {
      out += named_glyph(text.substr(i + 1, 2));
      i += 2;
    } else if (c == '[') {
      const std::size_t end = text.find(']', i);
      out += named_glyph(text.substr(i + 1, end - i - 1));
      i = end;
    } else {
      out += c;
    }
  }
  return out;
}

// A text in `base` with its \fB, \fI, \fR and \fP changes.
std::vector<Run> runs_of(const std::string& text, Font base) {
  std::vector<Run> runs;
  Font font = base;
  Font previous = base;
  std::string chunk;
  const auto flush = [&] {
    if (!chunk.empty()) runs.push_back({font, unescaped(chunk)});
    chunk.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'f') {
      flush();
      const char f = text[i + 2];
      const Font next = f == 'B'   ? Font::bold
                        : f == 'I' ? Font::italic
                        : f == 'P' ? previous
                                   : Font::roman;
      previous = font;
      font = next;
      i += 2;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size()) {
      chunk += text.substr(i, 2);
      ++i;
      continue;
    }
    chunk += text[i];
  }
  flush();
  return runs;
}

// A request's arguments: words, or texts in double quotes.
std::vector<std::string> arguments_of(const std::string& rest) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i == rest.size()) break;
    std::string arg;
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) arg += rest[i];
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) arg += rest[i];
    }
    args.push_back(arg);
  }
  return args;
}

struct RoffLine {
  std::string request;  // empty for a text line
  std::vector<Run> runs;
};

RoffLine read_roff_line(const std::string& line) {
  if (line.empty() || (line[0] != '.' && line[0] != '\'')) return {"", runs_of(line, Font::roman)};
  const std::size_t space = line.find(' ');
  RoffLine read{line.substr(1, space == std::string::npos ? std::string::npos : space - 1), {}};
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  const std::vector<std::string> args = arguments_of(rest);
  static const std::map<std::string, std::pair<Font, Font>> alternating = {
      {"BR", {Font::bold, Font::roman}},   {"RB", {Font::roman, Font::bold}},
      {"BI", {Font::bold, Font::italic}},  {"IB", {Font::italic, Font::bold}},
      {"IR", {Font::italic, Font::roman}}, {"RI", {Font::roman, Font::italic}}};
  const auto add = [&](const std::string& text, Font font) {
    for (Run& run : runs_of(text, font)) read.runs.push_back(run);
  };
  if (read.request == "B" || read.request == "I") {
    std::string joined;
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    add(joined, read.request == "B" ? Font::bold : Font::italic);
  } else if (const auto found = alternating.find(read.request); found != alternating.end()) {
    for (std::size_t i = 0; i < args.size(); ++i)
      add(args[i], i % 2 == 0 ? found->second.first : found->second.second);
  } else if (read.request == "SH" || read.request == "SS") {
    std::string joined;
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    add(joined, Font::roman);
  }
  return read;
}

std::string plain_text(const std::vector<Run>& runs) {
  std::string text;
  for (const Run& run : runs) text += run.text;
  return text;
}

// Every line of a manual page with its section (.SH).
template <typename Visit>
void each_roff_line(const std::string& roff, Visit visit) {
  std::string section;
  int number = 0;
  for (const std::string& line : lines_of(roff)) {
    ++number;
    if (starts_with(line, ".\\\"")) continue;
    const RoffLine read = read_roff_line(line);
    if (read.request == "SH") section = collapsed(plain_text(read.runs));
    visit(read, section, number);
  }
}

}  // namespace

std::vector<Quote> roff_quotes(const std::string& roff) {
  std::vector<Quote> quotes;
  each_roff_line(roff, [&](const RoffLine& line, const std::string& section, int number) {
    if (line.request == "SH" || line.request == "SS") return;
    std::string span;
    const auto close = [&] {
      if (!collapsed(span).empty()) quotes.push_back({collapsed(span), section, number});
      span.clear();
    };
    for (const Run& run : line.runs) {
      if (run.font == Font::roman) {
        close();
      } else if (run.font == Font::italic) {
        if (!collapsed(run.text).empty()) span += placeholder;
      } else {
        span += run.text;
      }
    }
    close();
  });
  return quotes;
}

std::vector<std::string> roff_tags(const std::string& roff, const std::string& section) {
  std::vector<std::string> tags;
  bool tag_next = false;
  each_roff_line(roff, [&](const RoffLine& line, const std::string& in, int) {
    if (in != section) return;
    if (line.request == "TP" || line.request == "TQ") {
      tag_next = true;
      return;
    }
    if (tag_next) tags.push_back(collapsed(plain_text(line.runs)));
    tag_next = false;
  });
  return tags;
}

std::string roff_section_text(const std::string& roff, const std::string& section) {
  std::string text;
  each_roff_line(roff, [&](const RoffLine& line, const std::string& in, int) {
    if (in == section && line.request != "SH") text += plain_text(line.runs) + '\n';
  });
  return text;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace rewrap::testing
