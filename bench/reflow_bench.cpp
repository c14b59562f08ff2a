// Times the whole program on large generated texts against dd with and without fsync,
// fold -s, fmt and par, as processes started alike on fresh copies read from the disk,
// pair by pair; compares the peak memory of runs on a small, a huge and a long-lined
// file. Exits 1 when a target is missed.
//
//   reflow_bench [--program P] [--mb N] [--cjk-mb N] [--rounds N] [--unix-switch S]
//                [--cache cold|hot] [--memory 0|1]
//                                  P the program (default: the one built with it), N MB
//                                  of DOS text and of its LF and UTF-8 twins (200), N MB of CJK and
//                                  emoji text (20), N rounds of pairs (5), S the switch
//                                  for the LF texts ("/U"; "" for none), hot: the copies
//                                  stay in the page cache, 0: no memory runs
//   reflow_bench --in-process [--mb N] [--rounds N]
//                                  the line breaker alone in the benchmark's process,
//                                  on the text in memory, for profiling
//   reflow_bench --reflow-only F [W [B [U]]]
//                                  one pass of the line breaker over F in memory (the
//                                  run to profile): width W, with /B when B is 1, as
//                                  Unix text when U is 1, else as its start shows;
//                                  prints its time
//   reflow_bench --generate F N    writes N MB of the text to F
//   reflow_bench --generate-long F N
//                                  writes N lines of 1 MB each to F
//   reflow_bench --generate-cjk F N
//                                  writes N MB of CJK and emoji text with LF ends to F

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "reflow/text_kind.hpp"
#include "support/reflow_rules.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// xorshift64*: the same text on every machine.
class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

std::vector<std::string> make_words(Random& random) {
  std::vector<std::string> words;
  for (int i = 0; i < 4096; ++i) {
    std::string word;
    const std::uint64_t length = random.between(1, 12);
    for (std::uint64_t j = 0; j < length; ++j) word += static_cast<char>('a' + random.below(26));
    const std::uint64_t r = random.below(100);
    if (r < 8) {
      word += '.';
    } else if (r < 13) {
      word += ',';
    } else if (r < 14) {
      word += '!';
    } else if (r < 15) {
      word += '?';
    } else if (r < 16) {
      word += ';';
    }
    words.push_back(word);
  }
  return words;
}

// Mostly lines of a wrapped text and of unwrapped paragraphs, some very long lines and
// empty lines between paragraphs; CR LF line ends.
std::uint64_t line_length(Random& random) {
  const std::uint64_t r = random.below(100);
  if (r < 10) return 0;
  if (r < 60) return random.between(20, 77);
  if (r < 86) return random.between(78, 250);
  if (r < 99) return random.between(251, 1500);
  return random.between(1501, 4000);
}

// Lines of `fixed_length` characters each when it is not 0, else of mixed lengths;
// `first_line` in front of them.
void generate_text(const fs::path& path, std::uint64_t bytes, std::uint64_t fixed_length = 0,
                   std::string_view line_end = "\r\n", std::string_view first_line = "") {
  Random random;
  const std::vector<std::string> words = make_words(random);
  std::ofstream out(path, std::ios::binary);
  std::string buffer(first_line);
  std::uint64_t written = buffer.size();
  while (written < bytes) {
    const std::uint64_t length = fixed_length != 0 ? fixed_length : line_length(random);
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) line += ' ';
      line += words[random.below(words.size())];
    }
    line += line_end;
    buffer += line;
    written += line.size();
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void append_utf8(std::string& s, char32_t c) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  s.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

// One word of East Asian or emoji text and the columns it takes: ideographs, kana and
// Hangul two columns each, emoji alone, with a skin tone, as a family joined by ZWJ and
// as flags, and now and then a Latin word with a combining accent or a plain one.
std::uint64_t append_cjk_word(std::string& s, Random& random) {
  const auto run = [&](char32_t first, char32_t last, std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t n = random.between(lo, hi);
    for (std::uint64_t i = 0; i < n; ++i)
      append_utf8(s, static_cast<char32_t>(random.between(first, last)));
    return 2 * n;
  };
  const std::uint64_t r = random.below(100);
  if (r < 40) return run(0x4E00, 0x9FA5, 1, 6);  // ideographs
  if (r < 55) return run(0x3041, 0x3096, 2, 5);  // hiragana
  if (r < 62) return run(0x30A1, 0x30FA, 2, 5);  // katakana
  if (r < 72) return run(0xAC00, 0xD7A3, 1, 4);  // Hangul syllables
  if (r < 80) return run(0x1F600, 0x1F64F, 1, 2);
  if (r < 84) {
    append_utf8(s, 0x1F44D);  // a thumb with a skin tone
    append_utf8(s, static_cast<char32_t>(random.between(0x1F3FB, 0x1F3FF)));
    return 2;
  }
  if (r < 87) {
    for (const char32_t c : {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466})
      append_utf8(s, c);
    return 2;
  }
  if (r < 90) return run(0x1F1E6, 0x1F1FF, 2, 2) / 2;  // a flag of two regional indicators
  const std::uint64_t letters = random.between(1, 8);
  for (std::uint64_t i = 0; i < letters; ++i) s += static_cast<char>('a' + random.below(26));
  if (r < 95) append_utf8(s, 0x0301);  // a combining acute on the last letter
  return letters;
}

// Lines of CJK and emoji words of mixed lengths in columns, as generate_text's; blanks
// between some words only, as in Chinese and Japanese text, so that long runs are cut
// hard; sentence ends with the ideographic full stop or a Latin one; LF line ends.
void generate_cjk_text(const fs::path& path, std::uint64_t bytes) {
  Random random;
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  std::uint64_t written = 0;
  while (written < bytes) {
    const std::uint64_t length = line_length(random);
    std::string line;
    std::uint64_t columns = 0;
    while (columns < length) {
      if (!line.empty() && random.below(100) < 40) {
        line += ' ';
        ++columns;
      }
      columns += append_cjk_word(line, random);
      const std::uint64_t r = random.below(100);
      if (r < 6) {
        append_utf8(line, 0x3002);
        columns += 2;
      } else if (r < 9) {
        line += '.';
        ++columns;
      }
    }
    line += '\n';
    buffer += line;
    written += line.size();
    if (buffer.size() >= (1u << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

// A first line of two-byte letters, which makes its text UTF-8.
// The same text with accents throughout: every "e" of it written as "é".
void accent_text(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    for (const char c : line) {
      if (c == 'e') {
        out << "\xc3\xa9";
      } else {
        out << c;
      }
    }
    out << '\n';
  }
}

constexpr std::string_view utf8_first_line = "Unix text in UTF-8: na\xc3\xafve caf\xc3\xa9\n";

struct ReflowResult {
  double seconds;
  double cpu_seconds;  // user + system
  double user_seconds;
  std::int64_t lines_read;
  std::int64_t lines_written;
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpu_seconds_of(const rusage& usage) {
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return cpu_seconds_of(usage);
}

double own_user_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return seconds_of(usage.ru_utime);
}

// The command line's settings; the defaults are those of a plain run.
struct Settings {
  std::uint8_t width = 78;
  bool blank_lines = false;
  bool unix_text = false;
};

std::string whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line breaker over a text in memory, handed its pieces as the program's text files
// hand them: the kind its start shows, or Unix text in UTF-8 as /U makes it.
ReflowResult reflow_in_memory(std::string text, const Settings& settings) {
  using namespace rewrap;
  const std::size_t look = std::min(text.size(), reflow::kind_window);
  const reflow::TextKind kind =
      settings.unix_text ? reflow::TextKind{reflow::LineEnds::unix, reflow::Characters::utf8, false}
                         : reflow::kind_of_start(testing::bytes_of(text.substr(0, look)),
                                                 look == reflow::kind_window);
  const double cpu_start = own_cpu_seconds();
  const double user_start = own_user_seconds();
  const Clock::time_point start = Clock::now();
  const testing::ReflowedText out =
      testing::reflow_as(std::move(text), kind, settings.width, settings.blank_lines);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ReflowResult{seconds, own_cpu_seconds() - cpu_start, own_user_seconds() - user_start,
                      out.lines_read, out.lines_written};
}

struct Child {
  double seconds;
  double cpu_seconds;  // user + system
  double system_seconds;
  long peak_kib;
};

// How a program is started: with `keys`, its standard input is a pipe that holds them;
// with `input`, that file; standard output goes to `output` (the null device when
// empty); it runs in `folder` when one is given.
struct Launch {
  std::vector<std::string> argv;
  std::string keys;
  fs::path input;
  fs::path output;
  fs::path folder;
};

// Runs a program and waits: its time, its CPU time and its peak resident memory.
std::optional<Child> spawn_and_wait(const Launch& launch) {
  std::vector<char*> args;
  for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (!launch.keys.empty()) {
    if (::pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  } else if (!launch.input.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, launch.input.c_str(), O_RDONLY, 0);
  }
  const std::string out = launch.output.empty() ? "/dev/null" : launch.output.string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!launch.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
  // The benchmark's own reflows have set up signals; the child starts as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!launch.keys.empty()) {
    ::close(pipe_fds[0]);
    // The keys fit into the pipe at once.
    if (spawned == 0) (void)!::write(pipe_fds[1], launch.keys.data(), launch.keys.size());
    ::close(pipe_fds[1]);
  }
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return Child{seconds, cpu_seconds_of(usage), seconds_of(usage.ru_stime), usage.ru_maxrss};
}

// Every key the title page may ask for, as a terminal sends them.
const std::string all_keys =
    "\r\033OP\033OQ\033OR\033OS\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~";

void remove_outputs(const fs::path& folder) {
  for (const char* name : {"work.txt", "work.bak", "out.txt"}) fs::remove(folder / name);
}

// Whether the fresh copies are dropped from the page cache before a run.
bool cold_copies = true;

// Every timed run reads a fresh copy of the text that is on the disk and, unless told
// otherwise, no longer in the page cache, as a file that has not been read for a while;
// nothing else of earlier runs is left to write back.
bool fresh_copy(const fs::path& folder, const fs::path& text) {
  remove_outputs(folder);
  const fs::path work = folder / "work.txt";
  fs::copy_file(text, work);
  const int fd = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = ::fdatasync(fd) == 0;
  if (cold_copies) done = done && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  ::sync();
  return done;
}

struct Spread {
  double min, median, max;
};

Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

// The figures of one tool on one text, a run per round.
struct Runs {
  std::vector<double> seconds, cpu_seconds, system_seconds;
  void add(const Child& c) {
    seconds.push_back(c.seconds);
    cpu_seconds.push_back(c.cpu_seconds);
    system_seconds.push_back(c.system_seconds);
  }
  std::vector<double> user_seconds() const {
    std::vector<double> user;
    for (std::size_t i = 0; i < cpu_seconds.size(); ++i)
      user.push_back(cpu_seconds[i] - system_seconds[i]);
    return user;
  }
};

// Round by round, a over b.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

struct Tool {
  std::string name;
  Launch launch;  // the copy to read is work.txt in the folder; out.txt takes any output
  // Started only after as long as the last run of rewrap FILE waited (its wall time less
  // its CPU time): on this kind of machine the kernel charges a run that starts working
  // late more for the memory it takes, so a fair floor starts as late.
  bool after_pauses = false;
};

const std::string synced_now = "dd bs=256k conv=fsync";
const std::string synced_late = "dd bs=256k conv=fsync, late";
const std::string filter_synced = "rewrap - , output fsynced";

// The tools that rewrap is paired with, as a shell user would start them on work.txt;
// and the filter mode of the same program, its output synced to the disk as dd's is.
std::vector<Tool> other_tools(const fs::path& folder, const fs::path& program,
                              const std::vector<std::string>& switches) {
  const std::string work = (folder / "work.txt").string();
  const fs::path out = folder / "out.txt";
  // The size of the program's file buffers.
  const std::string block = "bs=256k";
  const std::vector<std::string> dd = {"/bin/dd", "if=" + work, "of=" + out.string(), block,
                                       "status=none"};
  std::vector<std::string> dd_synced = dd;
  dd_synced.push_back("conv=fsync");
  std::string filter = "\"$0\" -";
  for (const std::string& s : switches) filter += " " + s;
  filter += " < work.txt > out.txt && exec /bin/sync out.txt";
  std::vector<Tool> tools = {
      {synced_now, {dd_synced, {}, {}, {}, folder}},
      {synced_late, {dd_synced, {}, {}, {}, folder}, true},
      {"dd bs=256k", {dd, {}, {}, {}, folder}},
      {filter_synced, {{"/bin/sh", "-c", filter, program.string()}, {}, {}, {}, folder}},
      {"fold -s -w 78", {{"/usr/bin/fold", "-s", "-w", "78", work}, {}, {}, out, folder}},
      {"fmt -w 78", {{"/usr/bin/fmt", "-w", "78", work}, {}, {}, out, folder}},
  };
  if (fs::exists("/usr/bin/par"))
    tools.push_back({"par w78", {{"/usr/bin/par", "w78"}, {}, work, out, folder}});
  return tools;
}

struct TextRuns {
  std::string title;
  Runs rewrap;
  std::vector<std::pair<std::string, Runs>> tools;
  const Runs* tool(std::string_view name) const {
    for (const auto& [n, r] : tools)
      if (n == name) return &r;
    return nullptr;
  }
};

// Pairs of runs, rewrap and each other tool once per round, every run on a fresh copy;
// rewrap goes first in even rounds and last in odd ones, so that neither side always
// follows the other.
std::optional<TextRuns> time_text(const std::string& title, const fs::path& folder,
                                  const fs::path& text, const fs::path& program,
                                  const std::vector<std::string>& switches, int rounds) {
  TextRuns result{title, {}, {}};
  const std::vector<Tool> tools = other_tools(folder, program, switches);
  double pauses = 1.7;  // until the first run of rewrap FILE says how long it waits
  for (const Tool& tool : tools) result.tools.push_back({tool.name, {}});
  std::vector<std::string> argv = {program.string(), "work.txt"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  const Launch rewrap_launch{argv, all_keys, {}, {}, folder};
  std::cout << "  " << title << ":" << std::flush;
  for (int round = 0; round < rounds; ++round) {
    const auto run = [&](const Launch& launch, Runs& runs, const std::string& name,
                         bool after_pauses = false) {
      if (!fresh_copy(folder, text)) {
        std::cerr << "\nno fresh copy of " << text << "\n";
        return false;
      }
      if (after_pauses) std::this_thread::sleep_for(std::chrono::duration<double>(pauses));
      const std::optional<Child> child = spawn_and_wait(launch);
      if (child && &runs == &result.rewrap) pauses = child->seconds - child->cpu_seconds;
      remove_outputs(folder);
      if (!child) {
        std::cerr << "\nfailed: " << name << "\n";
        return false;
      }
      runs.add(*child);
      return true;
    };
    if (round % 2 == 0 && !run(rewrap_launch, result.rewrap, "rewrap")) return {};
    for (std::size_t i = 0; i < tools.size(); ++i)
      if (!run(tools[i].launch, result.tools[i].second, tools[i].name, tools[i].after_pauses))
        return {};
    if (round % 2 != 0 && !run(rewrap_launch, result.rewrap, "rewrap")) return {};
    std::cout << " " << round + 1 << std::flush;
  }
  std::cout << "\n";
  return result;
}

void print_spread(const char* format, const std::vector<double>& v) {
  const Spread s = spread_of(v);
  std::printf(format, s.min, s.median, s.max);
}

void print_runs(const std::string& name, const Runs& runs) {
  std::printf("    %-24s", name.c_str());
  print_spread(" %7.3f %7.3f %7.3f  ", runs.seconds);
  print_spread(" %7.3f %7.3f %7.3f  ", runs.cpu_seconds);
  print_spread(" %7.3f %7.3f %7.3f\n", runs.system_seconds);
}

void print_ratio(const std::string& what, const std::vector<double>& cpu,
                 const std::vector<double>& wall) {
  std::printf("    %-32s", what.c_str());
  print_spread(" CPU %6.2f %6.2f %6.2f ", cpu);
  print_spread("  wall %6.2f %6.2f %6.2f\n", wall);
}

// The dd runs set the floor: rewrap over them. The reformatters are slower: they over
// rewrap.
void print_text(const TextRuns& t) {
  std::printf("\n%s\n", t.title.c_str());
  std::printf(
      "    %-24s  wall s: min  median     max    CPU s: min  median     max  system s: "
      "min  median     max\n",
      "");
  print_runs("rewrap FILE", t.rewrap);
  for (const auto& [name, runs] : t.tools) print_runs(name, runs);
  std::printf("  ratios of the pairs, round by round:     min median    max\n");
  const Runs* synced = t.tool(synced_now);
  for (const auto& [name, runs] : t.tools) {
    if (name == filter_synced) {
      print_ratio(name + " / " + synced_now, ratios(runs.cpu_seconds, synced->cpu_seconds),
                  ratios(runs.seconds, synced->seconds));
    } else if (name.rfind("dd", 0) == 0) {
      print_ratio("rewrap / " + name, ratios(t.rewrap.cpu_seconds, runs.cpu_seconds),
                  ratios(t.rewrap.seconds, runs.seconds));
    } else {
      print_ratio(name + " / rewrap", ratios(runs.cpu_seconds, t.rewrap.cpu_seconds),
                  ratios(runs.seconds, t.rewrap.seconds));
    }
  }
}

// The whole program's peak memory on a generated file. GNU time starts it: a process
// keeps the peak of the one it was started from, and the benchmark itself is larger.
std::optional<long> program_peak_kib(const fs::path& program, const fs::path& folder,
                                     std::uint64_t bytes, std::uint64_t line_length = 0) {
  const fs::path file = folder / "mem.txt";
  const fs::path report = folder / "peak.txt";
  generate_text(file, bytes, line_length);
  const std::optional<Child> child = spawn_and_wait(
      {{"/usr/bin/time", "-f", "%M", "-o", report.string(), program.string(), "mem.txt"},
       all_keys,
       {},
       {},
       folder});
  long kib = 0;
  std::ifstream(report) >> kib;
  for (const fs::path& p : {file, folder / "mem.bak", report}) fs::remove(p);
  if (!child || kib <= 0) return {};
  return kib;
}

int reflow_only(const fs::path& file, int argc, char** argv) {
  Settings settings;
  if (argc > 3) settings.width = static_cast<std::uint8_t>(std::stoul(argv[3]));
  if (argc > 4) settings.blank_lines = std::strcmp(argv[4], "1") == 0;
  if (argc > 5) settings.unix_text = std::strcmp(argv[5], "1") == 0;
  if (!fs::is_regular_file(file)) {
    std::cerr << "no file " << file << "\n";
    return 1;
  }
  const ReflowResult r = reflow_in_memory(whole_file(file), settings);
  std::fprintf(stderr, "  single reflow of %s: %.4f s, %.4f s CPU, %.4f s user\n",
               file.filename().c_str(), r.seconds, r.cpu_seconds, r.user_seconds);
  return 0;
}

// A target judged on the median of the pairs' ratios, printed with their spread.
bool print_target(const char* what, const std::vector<double>& pairs, double bound, bool at_most) {
  const Spread r = spread_of(pairs);
  const bool met = at_most ? r.median <= bound : r.median >= bound;
  std::printf("  %-54s %6.2f (%.2f-%.2f)  %s\n", what, r.median, r.min, r.max,
              met ? "met" : "NOT MET");
  return met;
}

// rewrap FILE on a 1 MB text over rewrap FILE on a one-line text and on a text of a
// thousand short lines, CPU, pair by pair: the fixed costs of a run against its work. The
// spinner pauses on the first thousand reads of a text of many lines, a thousand
// wake-ups a one-line text does not pay; the thousand lines pay them too.
struct FixedCosts {
  std::vector<double> to_one_line, to_thousand_lines;
  // The 1 MB run less the pauses' cost, over the one-line run: the pauses' cost is what
  // the thousand lines take over the one line, round by round.
  std::vector<double> pauses_aside;
};

std::optional<FixedCosts> fixed_costs(const fs::path& folder, const fs::path& program, int rounds) {
  generate_text(folder / "small.txt", 1000 * 1000);
  std::ofstream(folder / "one.txt", std::ios::binary) << "A line of its own.\r\n";
  {
    std::ofstream lines(folder / "lines.txt", std::ios::binary);
    for (int i = 0; i < 1000; ++i) lines << "Line " << i << ".\r\n";
  }
  const Launch launch{{program.string(), "work.txt"}, all_keys, {}, {}, folder};
  const char* const texts[] = {"small.txt", "one.txt", "lines.txt"};
  Runs runs[3];
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (round + turn) % 3;
      if (!fresh_copy(folder, folder / texts[which])) return {};
      const std::optional<Child> child = spawn_and_wait(launch);
      remove_outputs(folder);
      if (!child) return {};
      runs[which].add(*child);
    }
  }
  std::vector<double> pauses_aside;
  for (std::size_t i = 0; i < runs[0].cpu_seconds.size(); ++i) {
    const double pauses = runs[2].cpu_seconds[i] - runs[1].cpu_seconds[i];
    pauses_aside.push_back((runs[0].cpu_seconds[i] - pauses) / runs[1].cpu_seconds[i]);
  }
  return FixedCosts{ratios(runs[0].cpu_seconds, runs[1].cpu_seconds),
                    ratios(runs[0].cpu_seconds, runs[2].cpu_seconds), pauses_aside};
}

struct Options {
  fs::path program = REWRAP_PROGRAM;
  std::uint64_t megabytes = 200;
  std::uint64_t cjk_megabytes = 20;
  int rounds = 5;
  // How rewrap is told that a text has LF line ends; nothing once it sees it itself.
  std::vector<std::string> unix_switches = {"/U"};
  bool memory = true;
  bool in_process = false;  // the reflow alone, in the benchmark's process
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--in-process") {
      o.in_process = true;
      continue;
    }
    if (i + 1 == argc) return std::nullopt;
    const char* value = argv[++i];
    if (option == "--program") {
      o.program = fs::absolute(value);
    } else if (option == "--mb") {
      o.megabytes = std::stoull(value);
    } else if (option == "--cjk-mb") {
      o.cjk_megabytes = std::stoull(value);
    } else if (option == "--rounds") {
      o.rounds = std::max(1, std::stoi(value));
    } else if (option == "--unix-switch") {
      o.unix_switches.clear();
      if (*value != '\0') o.unix_switches.push_back(value);
    } else if (option == "--cache") {
      if (std::strcmp(value, "hot") != 0 && std::strcmp(value, "cold") != 0) return std::nullopt;
      cold_copies = std::strcmp(value, "cold") == 0;
    } else if (option == "--memory") {
      o.memory = std::strcmp(value, "0") != 0;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

int benchmark(const Options& o) {
  std::string pattern = (fs::temp_directory_path() / "rewrap-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path folder = pattern;
  std::cout << "Generating the texts in " << folder << " ...\n";
  generate_text(folder / "dos.txt", o.megabytes * 1000 * 1000);
  generate_text(folder / "lf.txt", o.megabytes * 1000 * 1000, 0, "\n");
  // The same lines behind one of two-byte letters: recognised as Unix text in UTF-8.
  generate_text(folder / "utf8.txt", o.megabytes * 1000 * 1000, 0, "\n", utf8_first_line);
  accent_text(folder / "lf.txt", folder / "accents.txt");
  generate_cjk_text(folder / "cjk.txt", o.cjk_megabytes * 1000 * 1000);

  std::string unix_run = "rewrap FILE";
  for (const std::string& s : o.unix_switches) unix_run += " " + s;
  const std::string mb = std::to_string(o.megabytes) + " MB";
  std::cout << "Timing " << o.program << ", " << o.rounds << " rounds ...\n";
  const std::optional<TextRuns> dos = time_text("DOS text, " + mb + ", rewrap FILE", folder,
                                                folder / "dos.txt", o.program, {}, o.rounds);
  const std::optional<TextRuns> lf =
      dos ? time_text("its twin with LF ends, " + unix_run, folder, folder / "lf.txt", o.program,
                      o.unix_switches, o.rounds)
          : std::nullopt;
  const std::optional<TextRuns> utf8 =
      lf ? time_text("its twin in UTF-8 (one line of accents in front), " + unix_run, folder,
                     folder / "utf8.txt", o.program, o.unix_switches, o.rounds)
         : std::nullopt;
  const std::optional<TextRuns> accents =
      utf8 ? time_text("its LF twin in UTF-8 with accents throughout, " + unix_run, folder,
                       folder / "accents.txt", o.program, o.unix_switches, o.rounds)
           : std::nullopt;
  const std::optional<TextRuns> cjk =
      accents ? time_text("CJK and emoji, " + std::to_string(o.cjk_megabytes) + " MB, " + unix_run,
                          folder, folder / "cjk.txt", o.program, o.unix_switches, o.rounds)
              : std::nullopt;
  const std::optional<FixedCosts> fixed =
      // Small runs: three times the rounds, as the pauses' cost is a difference of two.
      cjk ? fixed_costs(folder, o.program, 3 * o.rounds) : std::nullopt;
  std::optional<long> small, medium, huge, long_lines;
  if (fixed && o.memory) {
    std::cout << "Measuring peak memory (1 MB, 200 MB, 2 GB, one line of 1 GB) ...\n";
    small = program_peak_kib(o.program, folder, 1000 * 1000);
    medium = program_peak_kib(o.program, folder, 200 * 1000 * 1000);
    huge = program_peak_kib(o.program, folder, 2000ULL * 1000 * 1000);
    long_lines =
        program_peak_kib(o.program, folder, 1000ULL * 1000 * 1000, 1000ULL * 1000 * 1000 - 2);
  }
  fs::remove_all(folder);
  if (!fixed || (o.memory && (!small || !medium || !huge || !long_lines))) {
    std::cerr << "a measurement failed\n";
    return 2;
  }

  std::printf(
      "\nEvery run is a whole process on a fresh copy %s; rewrap gets its keys from a "
      "pipe.\nCPU = user + system. Ratios are taken pair by pair, one pair per round.\n",
      cold_copies ? "read from the disk" : "in the page cache");
  for (const TextRuns* t : {&*dos, &*lf, &*utf8, &*accents, &*cjk}) print_text(*t);
  const std::vector<double> lf_to_dos = ratios(lf->rewrap.cpu_seconds, dos->rewrap.cpu_seconds);
  const std::vector<double> utf8_to_dos = ratios(utf8->rewrap.cpu_seconds, dos->rewrap.cpu_seconds);
  const std::vector<double> accents_to_dos =
      ratios(accents->rewrap.cpu_seconds, dos->rewrap.cpu_seconds);
  std::printf("\n  %-36s", "rewrap on the LF twin / on DOS text");
  print_spread(" CPU %6.2f %6.2f %6.2f\n", lf_to_dos);
  std::printf("  %-36s", "rewrap on the UTF-8 twin / on DOS");
  print_spread(" CPU %6.2f %6.2f %6.2f\n", utf8_to_dos);

  const auto cpu_ratios = [](const Runs& a, const Runs* b) {
    return ratios(a.cpu_seconds, b->cpu_seconds);
  };
  const std::string fold = "fold -s -w 78";
  std::printf("\ntargets, on the median of the pairs (their spread in brackets):\n");
  bool met = print_target("DOS text: CPU at most 1.6 x dd conv=fsync started late",
                          cpu_ratios(dos->rewrap, dos->tool(synced_late)), 1.6, true);
  print_target("  (beside dd conv=fsync started at once)",
               cpu_ratios(dos->rewrap, dos->tool(synced_now)), 1.6, true);
  // The kernel's share moves with the order of the runs on this kind of machine; the
  // user time is the program's own work.
  const auto user_ratios = [](const Runs& a, const Runs& b) {
    return ratios(a.user_seconds(), b.user_seconds());
  };
  met &= print_target("LF twin: CPU at most 1.25 x the DOS text's", lf_to_dos, 1.25, true);
  print_target("  (user time alone)", user_ratios(lf->rewrap, dos->rewrap), 1.25, true);
  met &= print_target("UTF-8 twin: CPU at most 1.5 x the DOS text's", utf8_to_dos, 1.5, true);
  met &= print_target("accents throughout: CPU at most 1.5 x the DOS text's", accents_to_dos, 1.5,
                      true);
  print_target("  (user time alone)", user_ratios(accents->rewrap, dos->rewrap), 1.5, true);
  met &= print_target("CJK and emoji: CPU at most 20 x dd conv=fsync started late",
                      cpu_ratios(cjk->rewrap, cjk->tool(synced_late)), 20, true);
  met &= print_target("DOS text: fold -s CPU at least 4 x rewrap's",
                      cpu_ratios(*dos->tool(fold), &dos->rewrap), 4, false);
  met &= print_target("LF twin: fold -s CPU at least 3 x rewrap's",
                      cpu_ratios(*lf->tool(fold), &lf->rewrap), 3, false);
  met &= print_target("UTF-8 twin: fold -s CPU at least 3 x rewrap's",
                      cpu_ratios(*utf8->tool(fold), &utf8->rewrap), 3, false);
  met &= print_target("accents throughout: fold -s CPU at least 3 x rewrap's",
                      cpu_ratios(*accents->tool(fold), &accents->rewrap), 3, false);
  met &= print_target("CJK and emoji: fold -s CPU at least 3 x rewrap's",
                      cpu_ratios(*cjk->tool(fold), &cjk->rewrap), 3, false);
  met &= print_target("1 MB file, the pauses aside: CPU at most 2 x a one-line file's",
                      fixed->pauses_aside, 2, true);
  print_target("  (with its pauses, beside the one-line file)", fixed->to_one_line, 2, true);
  print_target("  (beside 1000 short lines, which pause as often)", fixed->to_thousand_lines, 2,
               true);
  if (o.memory) {
    const long lowest = std::min({*small, *medium, *huge, *long_lines});
    const long highest = std::max({*small, *medium, *huge, *long_lines});
    std::printf(
        "\npeak memory of rewrap FILE: 1 MB file %ld KiB, 200 MB file %ld KiB, 2 GB file %ld "
        "KiB, one line of 1 GB %ld KiB\n",
        *small, *medium, *huge, *long_lines);
    met &= print_target("peak memory the same within 1 MiB (spread, MiB)",
                        {static_cast<double>(highest - lowest) / 1024}, 1, true);
  }
  return met ? 0 : 1;
}

// The line breaker in the benchmark's own process, for profiling: the texts are read into
// memory first, and no file, start-up, title page or spinner takes part.
int in_process(std::uint64_t megabytes, int rounds) {
  std::string pattern = (fs::temp_directory_path() / "rewrap-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path folder = pattern;
  generate_text(folder / "dos.txt", megabytes * 1000 * 1000);
  generate_text(folder / "lf.txt", megabytes * 1000 * 1000, 0, "\n");
  const std::string dos = whole_file(folder / "dos.txt");
  const std::string lf = whole_file(folder / "lf.txt");
  fs::remove_all(folder);
  std::vector<double> dos_cpu, lf_cpu;
  ReflowResult last{};
  for (int round = 0; round < rounds; ++round) {
    const ReflowResult r = reflow_in_memory(dos, {});
    const ReflowResult u = reflow_in_memory(lf, {.unix_text = true});
    dos_cpu.push_back(r.cpu_seconds);
    lf_cpu.push_back(u.cpu_seconds);
    last = r;
  }
  std::printf("%llu MB, %lld lines read, %lld lines written\n",
              static_cast<unsigned long long>(megabytes), static_cast<long long>(last.lines_read),
              static_cast<long long>(last.lines_written));
  std::printf("line breaker in memory, CPU s:     min  median     max\n");
  print_spread("  DOS text                     %7.3f %7.3f %7.3f\n", dos_cpu);
  print_spread("  /U, the twin with LF ends    %7.3f %7.3f %7.3f\n", lf_cpu);
  return 0;
}

void usage() {
  std::cerr << "usage: reflow_bench [--program P] [--mb N] [--cjk-mb N] [--rounds N]\n"
               "                    [--unix-switch S] [--cache cold|hot] [--memory 0|1]\n"
               "       reflow_bench --in-process [--mb N] [--rounds N]\n"
               "       reflow_bench --reflow-only F [W [B [U]]]\n"
               "       reflow_bench --generate F N | --generate-long F N | --generate-cjk F N\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 6 && std::strcmp(argv[1], "--reflow-only") == 0)
    return reflow_only(argv[2], argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1000 * 1000);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate-long") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1024 * 1024, 1024 * 1024 - 2);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate-cjk") == 0) {
    generate_cjk_text(argv[2], std::stoull(argv[3]) * 1000 * 1000);
    return 0;
  }
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    usage();
    return 2;
  }
  if (options->in_process) return in_process(options->megabytes, options->rounds);
  return benchmark(*options);
}
