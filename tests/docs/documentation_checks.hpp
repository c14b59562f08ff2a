#pragma once
// The documentation held against the program: each check takes what a text quotes and
// returns one line for every quote the program does not bear out (none: all true).

#include <set>
#include <string>
#include <vector>

#include "docs/quoted_texts.hpp"

namespace rewrap::testing {

// What the program has, read from its own sources and its switch table.
struct ProgramTexts {
  std::vector<std::string> stored;    // the message store's texts, blanks at the ends cut
  std::vector<std::string> literals;  // the texts written into the code of src/
  std::set<int> runtime_errors;       // the numbers of "Runtime error N at ..."
};
ProgramTexts program_texts(const std::string& source_dir);

// A word that reads as switches ("/B", "/c=60", "/b/m", "[/C=nn]"): each switch in it.
std::vector<std::string> switches_in(const std::string& word);
// Switches the program does not know, or that take a number they are given without.
std::vector<std::string> unknown_switches(const std::vector<Quote>& quotes);
// Every switch of the program, as its tag is written: "/B", "/C=nn".
std::vector<std::string> every_switch();
// The program's switches that none of the texts names.
std::vector<std::string> switches_missing(const std::vector<std::string>& texts);

// Quotes that read as messages but are no text the program can show.
std::vector<std::string> foreign_messages(const std::vector<Quote>& quotes,
                                          const ProgramTexts& program);
// Whether one text can be built from the program's texts and placeholders.
bool is_programs_message(const std::string& text, const ProgramTexts& program);

// Hidden names (".NAME.rewrap-new") that the run would not give.
std::vector<std::string> foreign_hidden_names(const std::vector<Quote>& quotes);

// Runtime errors ("Runtime error 5 at lock_file") with a number or operation the program
// does not have.
std::vector<std::string> foreign_runtime_errors(const std::vector<Quote>& quotes,
                                                const ProgramTexts& program);

}  // namespace rewrap::testing
