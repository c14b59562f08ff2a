// README, the manual page and the help against the program: every switch, message,
// hidden name and exit status they quote is the program's own, and each names every
// switch. The checks are shown to fail on texts that quote what the program lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docs/documentation_checks.hpp"
#include "docs/quoted_texts.hpp"
#include "platform/files/hidden_names.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

const std::string source_dir = REWRAP_SOURCE_DIR;

std::string source_file(const std::string& name) {
  std::ifstream in(source_dir + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::string& readme() {
  static const std::string text = source_file("README.md");
  return text;
}

const std::string& manual_page() {
  static const std::string text = source_file("doc/rewrap.1");
  return text;
}

const ProgramTexts& program() {
  static const ProgramTexts texts = program_texts(source_dir);
  return texts;
}

// The help as the program shows it, a quote for each line.
std::vector<Quote> help_quotes() {
  const TempDir dir;
  const RunResult run = run_rewrap(dir.path(), {"/?"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<Quote> quotes;
  int line = 0;
  std::string text;
  for (const char c : run.output + "\n") {
    if (c != '\n') {
      text += c;
      continue;
    }
    ++line;
    if (text.find_first_not_of(' ') != std::string::npos) quotes.push_back({text, "help", line});
    text.clear();
  }
  return quotes;
}

std::vector<std::string> texts_of(const std::vector<Quote>& quotes) {
  std::vector<std::string> texts;
  for (const Quote& quote : quotes) texts.push_back(quote.text);
  return texts;
}

std::vector<Quote> quotes_under(const std::vector<Quote>& quotes, const std::string& section) {
  std::vector<Quote> under;
  for (const Quote& quote : quotes)
    if (quote.section == section) under.push_back(quote);
  return under;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

// --- The documentation as it stands ---

TEST(Documentation, EverySwitchQuotedIsOneOfTheProgram) {
  EXPECT_EQ(listed(unknown_switches(markdown_quotes(readme()))), "") << "README";
  EXPECT_EQ(listed(unknown_switches(roff_quotes(manual_page()))), "") << "manual page";
  EXPECT_EQ(listed(unknown_switches(help_quotes())), "") << "help";
}

TEST(Documentation, TheManualPageTheReadmeAndTheHelpNameEverySwitch) {
  ASSERT_GE(every_switch().size(), 6U);  // the table is read, not empty
  EXPECT_EQ(listed(switches_missing(roff_tags(manual_page(), "SWITCHES"))), "")
      << "the manual page's SWITCHES";
  EXPECT_EQ(listed(switches_missing(texts_of(quotes_under(markdown_quotes(readme()), "Usage")))),
            "")
      << "README's Usage";
  EXPECT_EQ(listed(switches_missing(texts_of(help_quotes()))), "") << "help";
}

TEST(Documentation, EveryMessageQuotedIsOneTheProgramShows) {
  EXPECT_EQ(listed(foreign_messages(markdown_quotes(readme()), program())), "") << "README";
  EXPECT_EQ(listed(foreign_messages(roff_quotes(manual_page()), program())), "") << "manual page";
}

TEST(Documentation, EveryHiddenNameQuotedIsOneARunMakes) {
  EXPECT_EQ(listed(foreign_hidden_names(markdown_quotes(readme()))), "") << "README";
  EXPECT_EQ(listed(foreign_hidden_names(roff_quotes(manual_page()))), "") << "manual page";
  const std::vector<std::string> files = roff_tags(manual_page(), "FILES");
  for (const std::string& name :
       {platform::new_text_name("NAME"), platform::set_aside_name("NAME.bak")})
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end())
        << name << " is not among the manual page's FILES:" << listed(files);
}

TEST(Documentation, EveryRuntimeErrorQuotedIsOneOfTheProgram) {
  EXPECT_EQ(listed(foreign_runtime_errors(markdown_quotes(readme()), program())), "") << "README";
  EXPECT_EQ(listed(foreign_runtime_errors(roff_quotes(manual_page()), program())), "")
      << "manual page";
}

TEST(Documentation, TheManualPageGivesEveryExitStatus) {
  ASSERT_FALSE(program().runtime_errors.empty());
  const std::string statuses = roff_section_text(manual_page(), "EXIT STATUS");
  const std::vector<std::string> words = words_of(statuses);
  for (const int number : program().runtime_errors) {
    const bool given = std::find(words.begin(), words.end(), std::to_string(number)) != words.end();
    EXPECT_TRUE(given) << "runtime error " << number << " is not under EXIT STATUS";
  }
  const std::string lowest = std::to_string(*program().runtime_errors.begin());
  const std::string highest = std::to_string(*program().runtime_errors.rbegin());
  const std::vector<std::string> expected = {"0", "1", lowest + " to " + highest, "255", "128+n"};
  EXPECT_EQ(roff_tags(manual_page(), "EXIT STATUS"), expected);
}

TEST(Documentation, TheReadmeGivesTheExitStatusesOfTheManualPage) {
  std::vector<std::string> rows;
  bool in_section = false;
  std::string line;
  for (std::size_t at = 0; at <= readme().size(); ++at) {
    if (at < readme().size() && readme()[at] != '\n') {
      line += readme()[at];
      continue;
    }
    if (line.starts_with("## ")) in_section = line == "## Exit status";
    if (in_section && line.starts_with("| ") && line.find(" | ", 2) != std::string::npos) {
      const std::string first = line.substr(2, line.find(" | ", 2) - 2);
      if (first != "status") rows.push_back(first);
    }
    line.clear();
  }
  std::vector<std::string> manual;
  for (std::string tag : roff_tags(manual_page(), "EXIT STATUS")) {
    if (tag == "128+n") tag = "128 + n";
    manual.push_back(tag);
  }
  EXPECT_EQ(rows, manual);
}

TEST(Documentation, HelpIsTheSameAsBothSpellingsShowIt) {
  const TempDir dir;
  const RunResult slash = run_rewrap(dir.path(), {"/?"}, "");
  const RunResult dashes = run_rewrap(dir.path(), {"--help"}, "");
  EXPECT_EQ(slash.exit_code, 0);
  EXPECT_EQ(dashes.exit_code, 0);
  EXPECT_EQ(slash.output, dashes.output);
  const RunResult version = run_rewrap(dir.path(), {"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.output.find(std::string("rewrap ") + REWRAP_VERSION), std::string::npos)
      << version.output;
}

TEST(Documentation, TheReadmeBeginsWithTheSetUpCommandsAndStaysShort) {
  const std::size_t block = readme().find("```sh\n");
  ASSERT_NE(block, std::string::npos);
  const std::string first = readme().substr(block + 6, readme().find("```", block + 6) - block - 6);
  EXPECT_EQ(words_of(first).front(), "scripts/demo.sh");
  EXPECT_NE(first.find("\nscripts/test.sh"), std::string::npos) << first;
  // The rest lives in the manual page and doc/: a README that grows back loses its reader.
  EXPECT_LE(readme().size(), 21U * 1024U);
}

TEST(Documentation, TheManualPageRendersWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  const TempDir dir;
  dir.write_file("rewrap.1", manual_page());
  const std::string command =
      "groff -man -Tutf8 -ww -z '" + dir.path("rewrap.1") + "' 2>'" + dir.path("warnings") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read_file("warnings"), "");
}

// --- The checks catch what the program lacks ---

struct MessageRow {
  const char* name;
  const char* text;
  bool programs;
};

class MessageCheck : public ::testing::TestWithParam<MessageRow> {};

TEST_P(MessageCheck, TellsTheProgramsMessagesFromOthers) {
  EXPECT_EQ(is_programs_message(GetParam().text, program()), GetParam().programs)
      << GetParam().text;
}

const std::string name_placeholder(1, placeholder);

INSTANTIATE_TEST_SUITE_P(
    Rows, MessageCheck,
    ::testing::Values(
        MessageRow{"StoredTextAndName", "No such file: gone.txt", true},
        MessageRow{"NameFirst", "notes.txt is not a regular file", true},
        MessageRow{"NumberAndOperation", "Runtime error 101 at close_file.", true},
        MessageRow{"TwoNames", "A and B would share one backup: NAME.bak", true},
        MessageRow{"PrefixNumberAndText", "Command error no. 4: faulty switch.", true},
        MessageRow{"DashWord",
                   "-w: switches are written with /, as in /C=60, and rewrap /? lists them.", true},
        MessageRow{"Summary", "The earlier notes.bak was replaced.", true},
        MessageRow{"Placeholder", "\x01 changed while it was read; nothing was changed", true},
        MessageRow{"AWordChanged", "No such files: gone.txt", false},
        MessageRow{"MadeUp", "Cannot open: notes.txt", false},
        MessageRow{"TextCut", "notes.txt was replaced", false},
        MessageRow{"OtherWords", "Command error no. 4: bad switch.", false},
        MessageRow{"NamesAlone", "notes.txt notes.md", false},
        MessageRow{"TwoPlaceholders", "\x01 \x01", false}),
    [](const ::testing::TestParamInfo<MessageRow>& info) { return std::string(info.param.name); });

TEST(DocumentationChecks, FindAMessageTheReadmeMadeUp) {
  const TempDir dir;
  dir.write_file("README.md", readme() + "\nA run says `Cannot open the file: notes.txt` then.\n");
  const std::vector<std::string> problems =
      foreign_messages(markdown_quotes(dir.read_file("README.md")), program());
  ASSERT_EQ(problems.size(), 1U) << listed(problems);
  EXPECT_NE(problems[0].find("Cannot open the file: notes.txt"), std::string::npos) << problems[0];
}

TEST(DocumentationChecks, FindASwitchTheManualPageLeftOut) {
  const std::string entry = ".TP\n.B /D\n";
  std::string page = manual_page();
  const std::size_t at = page.find(entry);
  ASSERT_NE(at, std::string::npos);
  page.erase(at, entry.size());
  const TempDir dir;
  dir.write_file("rewrap.1", page);
  EXPECT_EQ(switches_missing(roff_tags(dir.read_file("rewrap.1"), "SWITCHES")),
            std::vector<std::string>{"/D"});
}

TEST(DocumentationChecks, FindWhatTheProgramDoesNotHave) {
  const TempDir dir;
  dir.write_file(
      "README.md",
      "# rewrap\n\n## Usage\n\n```sh\nrewrap notes.txt /Z /C=60 /B=2\n```\n\n"
      "It leaves `.notes.txt.rewrap-tmp`, `.notes.txt.rewrap-old` and `.notes.txt.rewrap-new`, "
      "and says "
      "`Runtime error 7 at close_file.` or `Runtime error 5 at shred_file.`\n");
  const std::vector<Quote> quotes = markdown_quotes(dir.read_file("README.md"));
  const std::vector<std::string> switches = unknown_switches(quotes);
  ASSERT_EQ(switches.size(), 2U) << listed(switches);
  EXPECT_NE(switches[0].find("/Z"), std::string::npos);
  EXPECT_NE(switches[1].find("/B=2"), std::string::npos);
  const std::vector<std::string> hidden = foreign_hidden_names(quotes);
  ASSERT_EQ(hidden.size(), 2U) << listed(hidden);
  EXPECT_NE(hidden[0].find(".notes.txt.rewrap-tmp"), std::string::npos);
  EXPECT_NE(hidden[1].find(".notes.txt.rewrap-old"), std::string::npos);  // no backup's name
  const std::vector<std::string> errors = foreign_runtime_errors(quotes, program());
  ASSERT_EQ(errors.size(), 2U) << listed(errors);
  EXPECT_NE(errors[0].find("runtime error 7"), std::string::npos);
  EXPECT_NE(errors[1].find("shred_file"), std::string::npos);
  EXPECT_EQ(switches_missing(texts_of(quotes_under(quotes, "Usage"))),
            (std::vector<std::string>{"/?", "/B", "/D", "/M", "/U"}));  // /B=2 is no /B
}

TEST(DocumentationChecks, ReadTheManualPagesMarkup) {
  const std::vector<Quote> quotes = roff_quotes(
      ".SH FILES\n.TP\n.BI . NAME .rewrap\\-new\nText with \\fBRewrapping...\\fR in it.\n"
      ".BI \"Runtime error \" N \" at \" operation .\n");
  ASSERT_EQ(quotes.size(), 3U);
  EXPECT_EQ(quotes[0].text, "." + name_placeholder + ".rewrap-new");
  EXPECT_EQ(quotes[1].text, "Rewrapping...");
  EXPECT_EQ(quotes[2].text, "Runtime error " + name_placeholder + " at " + name_placeholder + ".");
  EXPECT_EQ(quotes[2].section, "FILES");
  EXPECT_EQ(roff_tags(".SH FILES\n.TP\n.BI . NAME .rewrap\\-new\n", "FILES"),
            std::vector<std::string>{".NAME.rewrap-new"});
}

}  // namespace
}  // namespace rewrap::testing
