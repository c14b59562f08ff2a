// Times the program's own reflow of a large generated text against a plain copy by dd,
// fold -s and fmt, the whole program against dd in CPU time, and compares the peak
// memory of reflows of a small, a huge and a long-lined file. Exits 1 when a target is
// missed.
//
//   reflow_bench [--mb N]          N MB of text for the timings (default 200)
//   reflow_bench --reflow-only F [W [B [S [U]]]]
//                                  one reflow of F in its folder (the memory probe;
//                                  also the run to profile and to compare outputs):
//                                  width W, with /B when B is 1, file buffers of S bytes
//                                  (0: the normal size), as Unix text when U is 1;
//                                  prints its time
//   reflow_bench --generate F N    writes N MB of the text to F
//   reflow_bench --generate-utf8 F N
//                                  writes N MB of a UTF-8 text with LF ends to F
//   reflow_bench --generate-long F N
//                                  writes N lines of 1 MB each to F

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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/switches.hpp"
#include "main/program.hpp"
#include "platform/console.hpp"
#include "platform/dos_names.hpp"
#include "platform/files.hpp"
#include "platform/test_console.hpp"
#include "platform/test_hooks.hpp"
#include "reflow/reflow.hpp"
#include "reflow/run.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;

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

// Lines of `fixed_length` characters each when it is not 0, else of mixed lengths.
// Words of UTF-8 text: some with a letter of two bytes, some East Asian of two columns.
std::vector<std::string> in_utf8(std::vector<std::string> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i % 5 == 0) words[i] += "\xc3\xa4";
    if (i % 13 == 0) words[i] = "\xe6\x97\xa5\xe6\x9c\xac";
  }
  return words;
}

void generate_text(const fs::path& path, std::uint64_t bytes, std::uint64_t fixed_length = 0,
                   std::string_view line_end = "\r\n", bool utf8 = false) {
  Random random;
  const std::vector<std::string> words = utf8 ? in_utf8(make_words(random)) : make_words(random);
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  std::uint64_t written = 0;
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

struct ReflowResult {
  double seconds;
  double cpu_seconds;  // user + system
  double user_seconds;
  std::int64_t lines_read;
  std::int64_t lines_written;
  std::size_t delays;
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
  std::size_t buffer_size = 0;
};

// The reflow stage as the program runs it, on the test console: the spinner's pauses
// are recorded, not waited.
std::optional<ReflowResult> run_reflow(const fs::path& folder, const std::string& name,
                                       const Settings& settings = {}) {
  using namespace rewrap;
  const fs::path old_cwd = fs::current_path();
  fs::current_path(folder);
  platform::TestConsole console;
  platform::use_device(console);
  main::start_modules();
  main::saved_text_attr = platform::text_attr;
  std::string dos_name = name;
  std::transform(dos_name.begin(), dos_name.end(), dos_name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  cmdline::input_path = std::string_view(dos_name);
  cmdline::found_input = platform::find_host_name(platform::bytes_of(name));
  cmdline::line_width = settings.width;
  cmdline::blank_after_sentence = settings.blank_lines;
  cmdline::unix_text = settings.unix_text;
  platform::test_buffer_size = settings.buffer_size;
  const double cpu_start = own_cpu_seconds();
  const double user_start = own_user_seconds();
  const Clock::time_point start = Clock::now();
  try {
    reflow::backup_and_reflow();
  } catch (const platform::Halted& halted) {
    std::cerr << "the reflow ended with code " << int(halted.code) << "\n" << console.text();
    fs::current_path(old_cwd);
    return std::nullopt;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = own_cpu_seconds() - cpu_start;
  const double user = own_user_seconds() - user_start;
  fs::current_path(old_cwd);
  return ReflowResult{
      seconds, cpu, user, reflow::lines_read, reflow::lines_written, console.delays.size()};
}

struct Child {
  double seconds;
  double cpu_seconds;
  long peak_kib;
};

// Runs a program and waits: its time, its CPU time and its peak resident memory. With
// `input`, the bytes come from a pipe on standard input; standard output goes to
// `output` (the null device when empty); it runs in `folder` when one is given.
std::optional<Child> spawn_and_wait(const std::vector<std::string>& argv,
                                    const std::string& input = {}, const fs::path& output = {},
                                    const fs::path& folder = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (!input.empty()) {
    if (::pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }
  const std::string out = output.empty() ? "/dev/null" : output.string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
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
  if (!input.empty()) {
    ::close(pipe_fds[0]);
    // The keys fit into the pipe at once.
    if (spawned == 0) (void)!::write(pipe_fds[1], input.data(), input.size());
    ::close(pipe_fds[1]);
  }
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return Child{seconds, cpu_seconds_of(usage), usage.ru_maxrss};
}

// Every key the title page may ask for, as a terminal sends them.
const std::string all_keys =
    "\r\033OP\033OQ\033OR\033OS\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~";

void remove_outputs(const fs::path& folder) {
  for (const char* name : {"work.txt", "work.bak", "out.txt"}) fs::remove(folder / name);
}

// The reflow renames its input, so every round starts from a fresh copy.
void fresh_copy(const fs::path& folder, const char* text = "text.txt") {
  remove_outputs(folder);
  fs::copy_file(folder / text, folder / "work.txt");
  ::sync();
}

struct Figures {
  std::vector<double> seconds, cpu_seconds;
  void add(double wall, double cpu) {
    seconds.push_back(wall);
    cpu_seconds.push_back(cpu);
  }
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double best_cpu() const { return *std::min_element(cpu_seconds.begin(), cpu_seconds.end()); }
};

struct Timings {
  Figures reflow, unix_reflow, lf_reflow, utf8_reflow, dd, dd_synced, fold, fmt, program,
      program_dd;
  ReflowResult last{};
};

bool time_child(Figures& figures, const fs::path& folder, const std::vector<std::string>& argv,
                const std::string& input = {}, const fs::path& output = {}) {
  const std::optional<Child> child = spawn_and_wait(argv, input, output, folder);
  remove_outputs(folder);
  ::sync();
  if (!child) {
    std::cerr << "failed: " << argv[0] << "\n";
    return false;
  }
  figures.add(child->seconds, child->cpu_seconds);
  return true;
}

// Every run starts alike: a fresh copy of the text, written to the disk, is read and a
// new file written beside it, so that the page cache is in the same state for each.
bool run_timings(const fs::path& folder, const fs::path& program, Timings& t) {
  const std::string work = (folder / "work.txt").string();
  const fs::path out = folder / "out.txt";
  const std::string block = "bs=" + std::to_string(rewrap::platform::normal_buffer_size);
  const std::vector<std::string> dd = {"/bin/dd", "if=" + work, "of=" + out.string(), block,
                                       "status=none"};
  std::vector<std::string> dd_synced = dd;
  dd_synced.push_back("conv=fsync");
  struct Tool {
    Figures& figures;
    std::vector<std::string> argv;
    fs::path output;
  };
  const Tool tools[] = {{t.dd, dd, {}},
                        {t.dd_synced, dd_synced, {}},
                        {t.fold, {"/usr/bin/fold", "-s", "-w", "78", work}, out},
                        {t.fmt, {"/usr/bin/fmt", "-w", "78", work}, out}};
  for (int round = 0; round < rounds; ++round) {
    fresh_copy(folder);
    const std::optional<ReflowResult> r = run_reflow(folder, "work.txt");
    if (!r) return false;
    t.reflow.add(r->seconds, r->cpu_seconds);
    t.last = *r;
    // The same text with LF line ends, as Unix text.
    fresh_copy(folder, "unix.txt");
    const std::optional<ReflowResult> u = run_reflow(folder, "work.txt", {.unix_text = true});
    if (!u) return false;
    t.unix_reflow.add(u->seconds, u->cpu_seconds);
    // Text as it comes: the LF text and a UTF-8 one with LF, recognised without /U.
    for (const auto& [name, figures] : {std::pair<const char*, Figures*>{"unix.txt", &t.lf_reflow},
                                        {"utf8.txt", &t.utf8_reflow}}) {
      fresh_copy(folder, name);
      const std::optional<ReflowResult> k = run_reflow(folder, "work.txt");
      if (!k) return false;
      figures->add(k->seconds, k->cpu_seconds);
    }
    for (const Tool& tool : tools) {
      fresh_copy(folder);
      if (!time_child(tool.figures, folder, tool.argv, {}, tool.output)) return false;
    }
    // The whole program, keys from a pipe, against dd started the same way. The program
    // takes DOS paths: it runs in the folder.
    fresh_copy(folder);
    if (!time_child(t.program, folder, {program.string(), "work.txt"}, all_keys)) return false;
    fresh_copy(folder);
    if (!time_child(t.program_dd, folder, dd, all_keys)) return false;
  }
  remove_outputs(folder);
  return true;
}

// The whole program's peak memory on a generated file. GNU time starts it: a process
// keeps the peak of the one it was started from, and the benchmark itself is larger.
std::optional<long> program_peak_kib(const fs::path& program, const fs::path& folder,
                                     std::uint64_t bytes, std::uint64_t line_length = 0) {
  const fs::path file = folder / "mem.txt";
  const fs::path report = folder / "peak.txt";
  generate_text(file, bytes, line_length);
  const std::optional<Child> child = spawn_and_wait(
      {"/usr/bin/time", "-f", "%M", "-o", report.string(), program.string(), "mem.txt"}, all_keys,
      {}, folder);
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
  if (argc > 5) settings.buffer_size = std::stoull(argv[5]);
  if (argc > 6) settings.unix_text = std::strcmp(argv[6], "1") == 0;
  const std::optional<ReflowResult> r =
      run_reflow(file.parent_path(), file.filename().string(), settings);
  if (!r) return 1;
  std::fprintf(stderr, "  single reflow of %s: %.4f s, %.4f s CPU, %.4f s user\n",
               file.filename().c_str(), r->seconds, r->cpu_seconds, r->user_seconds);
  return 0;
}

void print_row(const char* what, const Figures& f) {
  std::printf("  %-34s %7.3f s  %7.3f s CPU\n", what, f.best(), f.best_cpu());
}

bool print_target(const char* what, double figure, bool met) {
  std::printf("  %-44s %6.2f  %s\n", what, figure, met ? "met" : "NOT MET");
  return met;
}

int benchmark(const fs::path& program, std::uint64_t megabytes) {
  std::string pattern = (fs::temp_directory_path() / "rewrap-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path folder = pattern;
  const std::uint64_t bytes = megabytes * 1000 * 1000;

  std::cout << "Generating " << megabytes << " MB of text in " << folder << " ...\n";
  generate_text(folder / "text.txt", bytes);
  generate_text(folder / "unix.txt", bytes, 0, "\n");
  generate_text(folder / "utf8.txt", bytes, 0, "\n", true);

  Timings t;
  const bool timed = run_timings(folder, program, t);
  std::cout << "Measuring peak memory (1 MB, 1 GB, 256 lines of 1 MB) ...\n";
  const std::optional<long> small = program_peak_kib(program, folder, 1000 * 1000);
  const std::optional<long> huge = program_peak_kib(program, folder, 1000 * 1000 * 1000);
  const std::optional<long> long_lines =
      program_peak_kib(program, folder, 256 * 1024 * 1024, 1024 * 1024 - 2);
  fs::remove_all(folder);
  if (!timed || !small || !huge || !long_lines) {
    std::cerr << "a measurement failed\n";
    return 2;
  }

  std::printf("\n%llu MB, %lld lines read, %lld lines written, %zu pauses recorded\n",
              static_cast<unsigned long long>(megabytes), static_cast<long long>(t.last.lines_read),
              static_cast<long long>(t.last.lines_written), t.last.delays);
  std::printf("reflow rounds:");
  for (const double r : t.reflow.seconds) std::printf(" %.3f", r);
  std::printf(" s\nbest of %d rounds:                       time     CPU (user + system)\n",
              rounds);
  print_row("reflow (/C=78, flushed to disk)", t.reflow);
  print_row("reflow /U, the text with LF ends", t.unix_reflow);
  print_row("reflow, LF text as it comes", t.lf_reflow);
  print_row("reflow, UTF-8 LF text as it comes", t.utf8_reflow);
  print_row("dd bs=S", t.dd);
  print_row("dd bs=S conv=fsync", t.dd_synced);
  print_row("fold -s -w 78", t.fold);
  print_row("fmt -w 78", t.fmt);
  print_row("rewrap FILE, keys from a pipe", t.program);
  print_row("dd bs=S, started the same way", t.program_dd);
  std::printf("  (S = %zu bytes, the program's file buffer)\n",
              rewrap::platform::normal_buffer_size);

  const double to_dd = t.reflow.best_cpu() / t.dd_synced.best_cpu();
  std::printf("ratios:\n");
  std::printf("  reflow / dd, time %.2f, CPU %.2f\n", t.reflow.best() / t.dd.best(),
              t.reflow.best_cpu() / t.dd.best_cpu());
  std::printf("  reflow / dd conv=fsync, time %.2f, CPU %.2f\n",
              t.reflow.best() / t.dd_synced.best(), to_dd);
  std::printf("  fold -s / reflow, time %.2f;  fmt / reflow, time %.2f\n",
              t.fold.best() / t.reflow.best(), t.fmt.best() / t.reflow.best());
  std::printf("  whole program / dd, CPU %.2f\n", t.program.best_cpu() / t.program_dd.best_cpu());
  const double lf_to_dos = t.lf_reflow.best() / t.reflow.best();
  const double utf8_to_dos = t.utf8_reflow.best() / t.reflow.best();
  std::printf("  LF text / DOS text, time %.2f;  UTF-8 LF text / DOS text, time %.2f\n", lf_to_dos,
              utf8_to_dos);
  const long lowest = std::min({*small, *huge, *long_lines});
  const long highest = std::max({*small, *huge, *long_lines});
  std::printf(
      "peak memory of rewrap FILE: 1 MB file %ld KiB, 1 GB file %ld KiB, 256 lines of 1 MB %ld "
      "KiB\n",
      *small, *huge, *long_lines);

  std::printf("\ntargets:\n");
  bool met = print_target("reflow CPU within 2.0 x dd conv=fsync CPU", to_dd, to_dd <= 2.0);
  const double over_fold = t.fold.best() / t.reflow.best();
  met &= print_target("reflow at least 3 x faster than fold -s", over_fold, over_fold >= 3.0);
  met &= print_target("LF text within 1.5 x the time of DOS text", lf_to_dos, lf_to_dos <= 1.5);
  met &= print_target("UTF-8 LF text within 1.5 x the time of DOS text", utf8_to_dos,
                      utf8_to_dos <= 1.5);
  met &= print_target("peak memory the same within 1 MiB (spread, MiB)",
                      static_cast<double>(highest - lowest) / 1024, highest - lowest <= 1024);
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 7 && std::strcmp(argv[1], "--reflow-only") == 0)
    return reflow_only(argv[2], argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1000 * 1000);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate-utf8") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1000 * 1000, 0, "\n", true);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate-long") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1024 * 1024, 1024 * 1024 - 2);
    return 0;
  }
  std::uint64_t megabytes = 200;
  if (argc == 3 && std::strcmp(argv[1], "--mb") == 0) megabytes = std::stoull(argv[2]);
  return benchmark(REWRAP_PROGRAM, megabytes);
}
