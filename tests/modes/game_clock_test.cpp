// The game clock's bookkeeping, with time points made up by the test, and the "MIN+SEC" setting.

#include "modes/game_clock.h"

#include <gtest/gtest.h>

namespace pellinor {
namespace {

using namespace std::chrono_literals;
using TimePoint = GameClock::TimePoint;

const TimePoint kT0{};

// Each side's time runs only while it is running, a move adds the increment, a stop without a move
// (a takeback) does not, and a search is given both sides' time as it stands.
TEST(GameClockTest, ChargesTheRunningSideAndAddsTheIncrementAfterAMove) {
  GameClock clock({60s, 2s});
  clock.Start(Side::Red, kT0);
  EXPECT_EQ(clock.Remaining(Side::Red, kT0 + 10s), 50s);
  EXPECT_EQ(clock.Remaining(Side::Black, kT0 + 10s), 60s);
  clock.Stop(kT0 + 10s, true);
  EXPECT_FALSE(clock.running());
  EXPECT_EQ(clock.Remaining(Side::Red, kT0 + 30s), 52s);  // nobody's time ran meanwhile
  clock.Start(Side::Black, kT0 + 30s);
  // Starting the other side stops this one without increment.
  clock.Start(Side::Red, kT0 + 35s);
  EXPECT_EQ(clock.Remaining(Side::Black, kT0 + 35s), 55s);
  EXPECT_EQ(clock.running(), Side::Red);
  // Starting the side already running keeps its start.
  clock.Start(Side::Red, kT0 + 40s);
  const EngineClock search = clock.ForSearch(kT0 + 42s);
  EXPECT_EQ(search.redTime, 45s);
  EXPECT_EQ(search.blackTime, 55s);
  EXPECT_EQ(search.redIncrement, 2s);
  EXPECT_EQ(search.blackIncrement, 2s);
  clock.Reset();
  EXPECT_FALSE(clock.running());
  EXPECT_EQ(clock.Remaining(Side::Red, kT0 + 50s), 60s);
  EXPECT_EQ(clock.Remaining(Side::Black, kT0 + 50s), 60s);
}

// The time runs out when more than all of it is used; a move made too late earns no increment,
// and a search is never given a negative time.
TEST(GameClockTest, RunsOutPastTheLastMillisecond) {
  GameClock clock({1000ms, 500ms});
  clock.Start(Side::Black, kT0);
  EXPECT_FALSE(clock.RanOut(kT0 + 1000ms));
  EXPECT_TRUE(clock.RanOut(kT0 + 1001ms));
  EXPECT_EQ(clock.ForSearch(kT0 + 1500ms).blackTime, 0ms);
  clock.Stop(kT0 + 1500ms, true);
  EXPECT_EQ(clock.Remaining(Side::Black, kT0 + 2s), -500ms);
  EXPECT_FALSE(clock.RanOut(kT0 + 2s));  // nobody's time runs
}

TEST(GameClockTest, ReadsAndWritesMinutesPlusSeconds) {
  struct Case {
    const char* text;
    std::optional<ClockSettings> settings;
  };
  const Case cases[] = {
      {"5+3", ClockSettings{5min, 3s}},
      {"0.5+0", ClockSettings{30s, 0s}},
      {"90+30", ClockSettings{90min, 30s}},
      {"1.25+0.5", ClockSettings{75s, 500ms}},
      {"1440+3600", ClockSettings{1440min, 3600s}},
      {"0.001+0", ClockSettings{60ms, 0s}},
      {"0+5", std::nullopt},  // no time at the start
      {"5", std::nullopt},
      {"5+", std::nullopt},
      {"+3", std::nullopt},
      {"5+3+1", std::nullopt},
      {"-5+3", std::nullopt},
      {"5.+3", std::nullopt},
      {".5+3", std::nullopt},
      {"0.0005+0", std::nullopt},
      {"1441+0", std::nullopt},
      {"5+3601", std::nullopt},
      {"5 +3", std::nullopt},
      {"5:00+3", std::nullopt},
      {"99999999999999999999+0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ClockSettings> settings = ParseClockSettings(c.text);
    EXPECT_EQ(settings, c.settings);
    if (settings && std::string(c.text) != "1.25+0.5") {
      EXPECT_EQ(FormatClockSettings(*settings), c.text);
    }
  }
  EXPECT_EQ(FormatClockSettings({75s, 500ms}), "1.25+0.5");
}

}  // namespace
}  // namespace pellinor
