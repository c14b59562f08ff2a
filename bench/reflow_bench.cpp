// Times the program's own reflow of a large generated text against cat, fold -s and
// fmt, and compares the peak memory of reflows of a small and a huge file.
//
//   reflow_bench [--mb N]          N MB of text for the timings (default 200)
//   reflow_bench --reflow-only F [W [B [S]]]
//                                  one reflow of F in its folder (the memory probe;
//                                  also the run to profile and to compare outputs):
//                                  width W, with /B when B is 1, file buffers of S bytes;
//                                  prints its time
//   reflow_bench --generate F N    writes N MB of the text to F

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

constexpr int rounds = 3;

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

void generate_text(const fs::path& path, std::uint64_t bytes) {
  Random random;
  const std::vector<std::string> words = make_words(random);
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  std::uint64_t written = 0;
  while (written < bytes) {
    const std::uint64_t length = line_length(random);
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) line += ' ';
      line += words[random.below(words.size())];
    }
    line += "\r\n";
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
  std::int64_t lines_read;
  std::int64_t lines_written;
  std::size_t delays;
};

// The command line's settings; the defaults are those of a plain run.
struct Settings {
  std::uint8_t width = 78;
  bool blank_lines = false;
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
  platform::test_buffer_size = settings.buffer_size;
  const Clock::time_point start = Clock::now();
  try {
    reflow::backup_and_reflow();
  } catch (const platform::Halted& halted) {
    std::cerr << "the reflow ended with code " << int(halted.code) << "\n" << console.text();
    fs::current_path(old_cwd);
    return std::nullopt;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::current_path(old_cwd);
  return ReflowResult{seconds, reflow::lines_read, reflow::lines_written, console.delays.size()};
}

// Runs a program and waits; the child's peak resident memory in KiB.
std::optional<long> spawn_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return usage.ru_maxrss;
}

std::optional<double> time_shell(const std::string& command) {
  const Clock::time_point start = Clock::now();
  if (!spawn_and_wait({"/bin/sh", "-c", command})) return {};
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string quoted(const fs::path& p) {
  std::string q = "'";
  for (const char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Plain read and write of the file in 128 KiB blocks: what any filter has to pay.
double time_copy_loop(const fs::path& from, const fs::path& to) {
  const Clock::time_point start = Clock::now();
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  std::vector<char> buffer(128 * 1024);
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    std::fwrite(buffer.data(), 1, n, out);
  std::fclose(in);
  std::fclose(out);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void remove_outputs(const fs::path& folder) {
  for (const char* name : {"work.txt", "work.bak", "out.txt"}) fs::remove(folder / name);
}

// The reflow renames its input, so every round starts from a fresh copy.
void fresh_copy(const fs::path& folder) {
  remove_outputs(folder);
  fs::copy_file(folder / "text.txt", folder / "work.txt");
  ::sync();
}

struct Timings {
  std::vector<double> reflow, cat, fold, fmt, copy;
  ReflowResult last{};
};

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

bool run_timings(const fs::path& folder, Timings& t) {
  const fs::path text = folder / "text.txt";
  const fs::path out = folder / "out.txt";
  for (int round = 0; round < rounds; ++round) {
    fresh_copy(folder);
    const std::optional<ReflowResult> r = run_reflow(folder, "work.txt");
    if (!r) return false;
    t.reflow.push_back(r->seconds);
    t.last = *r;
    struct Tool {
      std::vector<double>& times;
      std::string command;
    };
    for (const Tool& tool : {Tool{t.cat, "cat " + quoted(text) + " > " + quoted(out)},
                             Tool{t.fold, "fold -s -w 78 " + quoted(text) + " > " + quoted(out)},
                             Tool{t.fmt, "fmt -w 78 " + quoted(text) + " > " + quoted(out)}}) {
      remove_outputs(folder);
      ::sync();
      const std::optional<double> seconds = time_shell(tool.command);
      if (!seconds) return false;
      tool.times.push_back(*seconds);
    }
    remove_outputs(folder);
    ::sync();
    t.copy.push_back(time_copy_loop(text, out));
  }
  remove_outputs(folder);
  return true;
}

std::optional<long> reflow_peak_kib(const fs::path& self, const fs::path& folder,
                                    std::uint64_t bytes) {
  const fs::path file = folder / "mem.txt";
  generate_text(file, bytes);
  const std::optional<long> kib = spawn_and_wait({self.string(), "--reflow-only", file.string()});
  fs::remove(file);
  fs::remove(folder / "mem.bak");
  return kib;
}

int reflow_only(const fs::path& file, int argc, char** argv) {
  Settings settings;
  if (argc > 3) settings.width = static_cast<std::uint8_t>(std::stoul(argv[3]));
  if (argc > 4) settings.blank_lines = std::strcmp(argv[4], "1") == 0;
  if (argc > 5) settings.buffer_size = std::stoull(argv[5]);
  const std::optional<ReflowResult> r =
      run_reflow(file.parent_path(), file.filename().string(), settings);
  if (!r) return 1;
  std::fprintf(stderr, "  single reflow of %s: %.4f s\n", file.filename().c_str(), r->seconds);
  return 0;
}

int benchmark(const fs::path& self, std::uint64_t megabytes) {
  std::string pattern = (fs::temp_directory_path() / "rewrap-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path folder = pattern;
  const std::uint64_t bytes = megabytes * 1000 * 1000;

  std::cout << "Generating " << megabytes << " MB of text in " << folder << " ...\n";
  generate_text(folder / "text.txt", bytes);

  Timings t;
  const bool timed = run_timings(folder, t);
  std::cout << "Measuring peak memory (1 MB and 1 GB) ...\n";
  const std::optional<long> small = reflow_peak_kib(self, folder, 1000 * 1000);
  const std::optional<long> huge = reflow_peak_kib(self, folder, 1000 * 1000 * 1000);
  fs::remove_all(folder);
  if (!timed || !small || !huge) {
    std::cerr << "a measurement failed\n";
    return 2;
  }

  const double reflow = best(t.reflow);
  std::printf("\n%llu MB, %lld lines read, %lld lines written, %zu pauses recorded\n",
              static_cast<unsigned long long>(megabytes), static_cast<long long>(t.last.lines_read),
              static_cast<long long>(t.last.lines_written), t.last.delays);
  std::printf("reflow rounds:");
  for (const double r : t.reflow) std::printf(" %.3f", r);
  std::printf(" s\nbest of %d rounds:\n", rounds);
  std::printf("  reflow (/C=78)         %7.3f s  %7.1f MB/s\n", reflow, megabytes / reflow);
  std::printf("  cat FILE > OUT         %7.3f s\n", best(t.cat));
  std::printf("  fold -s -w 78          %7.3f s\n", best(t.fold));
  std::printf("  fmt -w 78              %7.3f s\n", best(t.fmt));
  std::printf("  read+write loop        %7.3f s  (128 KiB blocks, no work)\n", best(t.copy));
  const double to_cat = reflow / best(t.cat);
  const double to_fold = reflow / best(t.fold);
  std::printf("ratios: reflow/cat %.2f  reflow/fold %.2f  reflow/fmt %.2f  loop/cat %.2f\n", to_cat,
              to_fold, reflow / best(t.fmt), best(t.copy) / best(t.cat));
  const long grown = *huge - *small;
  std::printf("peak memory: 1 MB file %ld KiB, 1 GB file %ld KiB, difference %ld KiB\n", *small,
              *huge, grown);

  const bool beats_fold = to_fold < 1.0;
  const bool near_cat = to_cat <= 1.3;
  const bool constant_memory = grown <= 1024 && grown >= -1024;
  std::printf("\nfaster than fold -s: %s\nwithin 1.3 times cat: %s\nsame memory within 1 MiB: %s\n",
              beats_fold ? "yes" : "NO", near_cat ? "yes" : "NO", constant_memory ? "yes" : "NO");
  return beats_fold && near_cat && constant_memory ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe");
  if (argc >= 3 && argc <= 6 && std::strcmp(argv[1], "--reflow-only") == 0)
    return reflow_only(argv[2], argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    generate_text(argv[2], std::stoull(argv[3]) * 1000 * 1000);
    return 0;
  }
  std::uint64_t megabytes = 200;
  if (argc == 3 && std::strcmp(argv[1], "--mb") == 0) megabytes = std::stoull(argv[2]);
  return benchmark(self, megabytes);
}
