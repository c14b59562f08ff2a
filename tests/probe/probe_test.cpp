#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/test_console.hpp"
#include "probe/probe.hpp"
#include "support/console_fixture.hpp"

namespace rewrap::probe {
namespace {

class Probe : public testing::ConsoleTest {
 protected:
  void start_with(platform::DosVersion dos, bool colour) {
    platform::TestConsole::Settings settings;
    settings.dos = dos;
    settings.colour = colour;
    start(settings);
    main::start_modules();
  }
};

struct VersionCase {
  std::uint8_t major;
  std::uint8_t minor;
  // Major times 100 plus minor: 3.9 gives 309 and so falls below 3.10, which gives 310.
  std::uint16_t level;
  bool passes;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without int{} the bytes
// would stream as characters.
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << int{c.major} << "." << int{c.minor};
}

class DosVersionCheck : public Probe, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DosVersionCheck, RefusesVersionsBefore310) {
  const VersionCase c = GetParam();
  start_with({c.major, c.minor}, true);
  if (c.passes) {
    check_dos_version();
    EXPECT_EQ(console->lines(), std::vector<std::string>{""});
  } else {
    try {
      check_dos_version();
      // Reached only if no exception came; FAIL also leaves the test body, skipping the checks
      // below.
      FAIL() << "check_dos_version returned";
    } catch (const platform::Halted& h) {
      EXPECT_EQ(h.code, 1);
    }
    // An empty line, the text, the line end; nothing of the exits' last line.
    EXPECT_EQ(console->lines(),
              (std::vector<std::string>{"", messages::MSG_DOS_TOO_OLD.str(), ""}));
  }
  // Holds on both paths: the level is stored even when the version is refused.
  EXPECT_EQ(dos_level, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DosVersionCheck,
    ::testing::Values(VersionCase{3, 10, 310, true}, VersionCase{3, 30, 330, true},
                      VersionCase{4, 0, 400, true}, VersionCase{5, 0, 500, true},
                      VersionCase{3, 9, 309, false}, VersionCase{3, 0, 300, false},
                      VersionCase{2, 11, 211, false}));

TEST_F(Probe, TerminalThatShowsColoursIsAColourVga) {
  start_with({5, 0}, true);
  probe_environment();
  EXPECT_EQ(adapter_class, 1);
}

TEST_F(Probe, DisplayWithoutColoursFindsNoAdapter) {
  start_with({5, 0}, false);
  probe_environment();
  EXPECT_EQ(adapter_class, 8);
}

// Of the nine classes, the one of another display combination and the one of no
// adapter take the monochrome colours.
TEST(MonochromeAdapter, IsClassZeroOrEight) {
  for (std::uint8_t c = 0; c <= 9; ++c) {
    adapter_class = c;
    EXPECT_EQ(monochrome_adapter(), c == 0 || c == 8) << int{c};
  }
}

TEST_F(Probe, TooOldStopsBeforeTheAdapterIsLookedAt) {
  start_with({2, 11}, true);
  // A value neither display test above expects, so finding it unchanged shows the adapter step
  // never stored a result.
  adapter_class = 0;
  EXPECT_THROW(probe_environment(), platform::Halted);
  EXPECT_EQ(adapter_class, 0);
}

}  // namespace
}  // namespace rewrap::probe
