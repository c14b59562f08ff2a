// Hostile texts through the real binary at the widths that stress the cut: nothing
// crashes, every line fits, and no character but blanks (and, in Unix text, tabs) and
// line ends is lost.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/reflow_rules.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

struct Hostile {
  const char* name;
  std::string text;
  bool unix_text = false;  // an LF and no CR: taken for Unix text
};

std::vector<Hostile> hostile_texts() {
  std::string all_bytes;
  for (int round = 0; round < 3; ++round)
    // A NUL would make the file no text, and a Ctrl-Z would end it.
    for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c == 26 ? 'z' : c);
  all_bytes += "\x1a after the end";
  std::string long_line;
  for (std::size_t i = 0; long_line.size() < 10 * 1024 * 1024; ++i)
    long_line += i % 7 == 0 ? "averyveryverylongwordindeed " : "word ";
  return {
      {"every_byte", all_bytes},
      {"ten_megabyte_line", long_line},
      {"cr_only", "one two three\rfour five six seven eight nine ten\r\r\rend"},
      {"lf_only", "one two three\nfour five six seven eight nine ten\n\n\nend\n", true},
      {"ctrl_z_first",
       "\x1a"
       "all of this is behind the end of the text\r\n"},
      {"empty_lines", std::string(5000, '\r') + "\n" + std::string(3000, '\n')},
      {"blanks_only", std::string(100000, ' ') + "\r\n" + std::string(300, ' ')},
  };
}

TEST(Hostile, EveryTextAtEveryWidth) {
  const std::vector<Hostile> texts = hostile_texts();
  struct Run {
    std::string label;
    const Hostile* text;
    int width;
    bool blank_lines;
    std::future<std::pair<RunResult, std::pair<std::string, std::string>>> result;
  };
  std::vector<Run> runs;
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (const Hostile& h : texts)
    for (const int width : {1, 2, 78, 255})
      for (const bool blank_lines : {false, true}) {
        dirs.push_back(std::make_unique<TempDir>());
        const TempDir* dir = dirs.back().get();
        dir->write_file("in.txt", h.text);
        std::vector<std::string> arguments{"in.txt", "/c=" + std::to_string(width)};
        if (blank_lines) arguments.push_back("/b");
        Run run{std::string(h.name) + " /c=" + std::to_string(width) + (blank_lines ? " /b" : ""),
                &h,
                width,
                blank_lines,
                {}};
        run.result = std::async(std::launch::deferred, [dir, arguments] {
          RunResult r = run_rewrap(dir->path(), arguments);
          return std::pair{
              r, std::pair{dir->read_file("in.txt"), original_kept_in(*dir, "in.txt", "in.bak")}};
        });
        runs.push_back(std::move(run));
      }
  // All at once: a program spends most of its time waiting, and the long line waits a
  // millisecond for each of its pieces while the first thousand lines are not read yet.
  std::vector<std::future<void>> all;
  for (Run& run : runs)
    all.push_back(std::async(std::launch::async, [&run] { run.result.wait(); }));
  for (auto& f : all) f.wait();
  for (Run& run : runs) {
    SCOPED_TRACE(run.label);
    const auto [result, files] = run.result.get();
    const auto& [out, backup] = files;
    ASSERT_EQ(result.exit_code, 0) << result.output.substr(0, 2000);
    EXPECT_TRUE(same_bytes(backup, run.text->text));
    if (run.text->unix_text) {
      EXPECT_EQ(unix_line_fault(out, static_cast<std::size_t>(run.width), run.text->text), "");
      EXPECT_TRUE(same_bytes(unix_output_content_of(out), unix_content_of(run.text->text)));
      continue;
    }
    EXPECT_EQ(line_fault(out, static_cast<std::size_t>(run.width)), "");
    EXPECT_TRUE(same_bytes(content_of(out), content_of(up_to_ctrl_z(run.text->text))));
  }
}

}  // namespace
}  // namespace rewrap::testing
