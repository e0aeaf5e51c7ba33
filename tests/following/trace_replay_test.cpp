// Every recorded follow trace in the test data replays to its expected follow signature (the
// .signature file beside it): a change to the inference shows its effect on real hosts here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "following/follow_trace.h"
#include "rules/legal_moves.h"

namespace pellinor {
namespace {

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TraceReplay, EveryRecordedTraceFollowsAsExpected) {
  int traces = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PELLINOR_TEST_DATA)) {
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".signature");
    if (entry.path().extension() == ".signature" || !std::filesystem::exists(expected)) continue;
    std::ifstream in(entry.path());
    std::string error;
    const auto frames = ParseTrace(in, error);
    ASSERT_TRUE(frames) << entry.path() << ": " << error;
    EXPECT_EQ(ReplaySignature(*frames), Contents(expected)) << entry.path();
    ++traces;
  }
  EXPECT_GT(traces, 0);
}

TEST(TraceReplay, AFrameWrittenIsReadBackAlike) {
  BoardFrame frame;
  frame.kind = Frame::Steady;
  frame.time = BoardFrame::Clock::time_point{} + std::chrono::milliseconds(1234);
  frame.relocated = true;
  frame.unreadable = true;
  for (int k = 0; k < kCells; ++k)
    frame.cells[k] = k % 3 == 0   ? CellReading{CellLook::Piece, k % kPieceKinds}
                     : k % 3 == 1 ? CellReading{CellLook::Empty, kEmpty}
                                  : CellReading{};
  frame.changed[0] = frame.changed[37] = frame.changed[kCells - 1] = true;
  GamePosition afterOne = ApplyMove({}, {kRedCannon, 7, 7, 7, 4});
  frame.clicked = {{{}, {kRedHorse, 9, 1, 7, 2}}, {afterOne, {kBlackHorse, 0, 7, 2, 6}}};
  std::istringstream in(std::string(kTraceHeader) + "\n" + TraceLine(frame, {}) + "\n");
  std::string error;
  const auto frames = ParseTrace(in, error);
  ASSERT_TRUE(frames) << error;
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ(frames->front(), frame);
}

TEST(TraceReplay, AMalformedLineIsNamed) {
  const std::string rows =
      "/rheakaehr/........./.c.....c./p.p.p.p.p/........./........./"
      "P.P.P.P.P/.C.....C./........./RHEAKAEHR";
  for (const auto& [line, why] : std::vector<std::pair<std::string, std::string>>{
           {"X " + rows, "line 2: unknown frame kind"},
           {"S /rheakaehr", "line 2: bad rows"},
           {"S 12 00000000000000000000000 /rheakaehr/x", "line 2: bad rows"},
           {"S 12 0000000 " + rows, "line 2: bad changed cells"},
           {"S -5 00000000000000000000000 " + rows, "line 2: bad time"},
           {"C h0g2 rnbakabnr/9/1c5c1 w", "line 2: bad position"},
           {"C z0g2 rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w",
            "line 2: bad move"}}) {
    std::istringstream in("# trace\n" + line + "\n");
    std::string error;
    EXPECT_FALSE(ParseTrace(in, error)) << line;
    EXPECT_EQ(error.rfind(why, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace pellinor
