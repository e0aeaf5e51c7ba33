/*
 * Tests LearnScheme, which finds the board in a window captured through FakeWindowSystem. It takes
 * the spacing and cell centres from the board, cuts one template per piece code from that code's
 * sample cell, and saves the record under a name. The fixture renders boards, shows them as
 * windows, and holds the data folder, the window system and the record that learning writes into.
 * Failed checks give a reason, keep the record and any existing file, and write no new file.
 * LearnSchemeWithRetries repeats failed checks but not a closed window or a failed save.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/orientation.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "platform/paths.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/scoped_data_folder.h"

namespace pellinor {
namespace {

namespace fs = std::filesystem;

// The cell from which learning cuts each code's template.
constexpr int kSampleCell[kPieceKinds] = {
    CellIndex(0, 0), CellIndex(0, 1), CellIndex(0, 2), CellIndex(0, 3), CellIndex(0, 4),
    CellIndex(2, 1), CellIndex(3, 0), CellIndex(9, 0), CellIndex(9, 1), CellIndex(9, 2),
    CellIndex(9, 3), CellIndex(9, 4), CellIndex(7, 1), CellIndex(6, 0)};

test::BoardDrawing BoardOfSpacing(std::int32_t spacing) {
  test::BoardDrawing drawing;
  drawing.spacingX = drawing.spacingY = spacing;
  drawing.left = drawing.top = 40;
  // Forty pixels of margin on each side of 8 column gaps: spacing 50 gives 480. That is already a
  // multiple of 4, as 80 + 8 × spacing always is.
  drawing.imageWidth = (80 + 8 * spacing + 3) / 4 * 4;
  // Nine row gaps lie between ten rows: spacing 50 gives a height of 530.
  drawing.imageHeight = 80 + 9 * spacing;
  drawing.noise = 5;  // templates must be cut exactly where the cells are
  return drawing;
}

bool SameBytes(const RecognitionScheme& a, const RecognitionScheme& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class Learning : public ::testing::Test {
 protected:
  WindowHandle Show(const CapturedImage& image,
                    const std::vector<test::ChildWindow>& children = {}) {
    // Keeps the windows, so tests can reuse the top handle, as the retry calls do.
    windows = test::AddBoardWindow(system, image, 300, 200, children);
    return windows.top;
  }

  std::vector<std::uint8_t> SavedBytes(const std::string& name) const {
    // A missing file gives an empty vector.
    std::ifstream file(folder.Path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  test::ScopedDataFolder folder;
  FakeWindowSystem system;
  test::BoardWindows windows;
  RecognitionScheme scheme;
};

TEST_F(Learning, TemplatesAreCutAtTheSampleCells) {
  struct Case {
    std::int32_t spacing;
    std::int32_t half;  // 20 × 20 and 16 × 16 templates
  };
  // Half sizes: 50 / 4 = 12, capped at 10, and 32 / 4 = 8.
  for (const Case& c : {Case{50, 10}, Case{32, 8}}) {
    const test::BoardDrawing drawing = BoardOfSpacing(c.spacing);
    const CapturedImage image = test::RenderBoard(drawing);
    // Resets the record, so each spacing is learned into a fresh one.
    scheme = RecognitionScheme{};
    ASSERT_TRUE(LearnScheme(system, Show(image), scheme, "learned").Learned()) << c.spacing;
    EXPECT_EQ(scheme.dx, c.spacing);
    EXPECT_EQ(scheme.dy, c.spacing);
    ASSERT_EQ(TemplateHalfWidth(scheme), c.half);
    const CellTable cells = test::LocatedCells(drawing);
    EXPECT_EQ(scheme.cells, cells);  // the board is drawn in the top-level window
    for (int code = 0; code < kPieceKinds; ++code) {
      const CellPoint centre = cells[kSampleCell[code]];
      std::size_t word = 0;
      // Words are taken row by row, from the top-left pixel at centre - half up to but not
      // including centre + half. That gives 400 words for half 10 and 256 for half 8.
      for (std::int32_t y = centre.y - c.half; y < centre.y + c.half; ++y)
        for (std::int32_t x = centre.x - c.half; x < centre.x + c.half; ++x)
          ASSERT_EQ(scheme.templates[code][word++], PixelWord(image, x, y)) << code;
      // The rest of the slot is left alone, but for the empty board's look in the spare words.
      if (word < 400) {
        EXPECT_EQ(scheme.templates[code][word], 0u);
      }
    }
    // Learning also records how the empty board looks.
    EXPECT_TRUE(EmptyLook::LoadFrom(scheme).IsLearned());
    const std::vector<std::uint8_t> saved = SavedBytes("learned");
    ASSERT_EQ(saved.size(), kSchemeFileBytes);
    // The saved file holds the record's bytes unchanged.
    EXPECT_EQ(std::memcmp(saved.data(), &scheme, kSchemeFileBytes), 0);
    // Every capture context opened during learning was closed again.
    EXPECT_EQ(system.OpenCaptureContexts(), 0);
  }
}

TEST_F(Learning, ASecondSmallerLearningLeavesTheTailOfEachSlot) {
  ASSERT_TRUE(
      LearnScheme(system, Show(test::RenderBoard(BoardOfSpacing(50))), scheme, "a").Learned());
  const RecognitionScheme first = scheme;
  ASSERT_TRUE(
      LearnScheme(system, Show(test::RenderBoard(BoardOfSpacing(32))), scheme, "a").Learned());
  for (int code = 0; code < kPieceKinds; ++code) {
    // The 16 × 16 learning writes only the first 256 words. Everything from word 256 on, spare
    // words included, stays as the 20 × 20 learning left it.
    EXPECT_TRUE(std::equal(scheme.templates[code].begin() + 256, scheme.templates[code].end(),
                           first.templates[code].begin() + 256));
  }
}

TEST_F(Learning, CellsAreRelativeToTheBoardWindow) {
  const test::BoardDrawing drawing = BoardOfSpacing(40);
  const CapturedImage image = test::RenderBoard(drawing);
  // A child window whose top-left corner is at (6, 24) inside the top-level window.
  const WindowHandle top = Show(image, {{{6, 24, image.width - 6, image.height - 4}}});
  ASSERT_TRUE(LearnScheme(system, top, scheme, "child").Learned());
  CellTable expected = test::LocatedCells(drawing);
  // Cells are stored relative to the child: a centre at (100, 80) in the image becomes (94, 56).
  for (CellPoint& p : expected) p = {p.x - 6, p.y - 24};
  EXPECT_EQ(scheme.cells, expected);
}

// Red at the top (a flipped view, as for a user playing black): the pieces are learned under
// their own codes, and the scheme reads the opening in both orientations.
TEST_F(Learning, RedAtTheTopIsLearnedUnderTheRightCodes) {
  for (std::int32_t spacing : {40, 64}) {
    test::BoardDrawing flipped = BoardOfSpacing(spacing);
    // ToWindowView gives the opening as the window shows it with red at the top.
    flipped.position = ToWindowView(OpeningPosition(), Orientation::RedAtTop);
    scheme = RecognitionScheme{};
    const LearnOutcome outcome =
        LearnScheme(system, Show(test::RenderBoard(flipped)), scheme, "flipped");
    ASSERT_TRUE(outcome.Learned()) << outcome.reason;
    for (const Orientation orientation : {Orientation::RedAtBottom, Orientation::RedAtTop}) {
      test::BoardDrawing shown = BoardOfSpacing(spacing);
      shown.position = ToWindowView(OpeningPosition(), orientation);
      // Drawn with seed 9, unlike the learned drawing, so reading is checked on a picture other
      // than the one learned from.
      shown.seed = 9;
      CapturedImage image = test::RenderBoard(shown);
      BoardPosition read;
      // Reads at the drawing's own located cells, not the scheme's.
      ReadPosition(test::LocatedCells(shown), image, scheme, read);
      EXPECT_EQ(read, shown.position) << spacing << " px";
    }
  }
}

// Every failed check gives its reason, keeps the record and writes no file.
TEST_F(Learning, FailedChecksGiveTheirReason) {
  test::BoardDrawing tooSmall = BoardOfSpacing(19);
  // The reason quotes the spacing of 19 × 19, so the board was found and then refused as too
  // small.
  tooSmall.pieceHalfSize = 7;
  test::BoardDrawing midGame = BoardOfSpacing(40);
  midGame.position[CellIndex(7, 1)] = kEmpty;
  // Moves the red cannon from (7, 1) to (7, 4), so the position is no longer the opening.
  midGame.position[CellIndex(7, 4)] = kRedCannon;
  // The red horse drawn like the black one: two templates alike.
  test::BoardDrawing twins = BoardOfSpacing(40);
  twins.position[CellIndex(9, 1)] = kBlackHorse;
  CapturedImage blank;
  AllocateImage(blank, 400, 400);
  struct Case {
    const char* what;
    CapturedImage image;
    std::string reasonHas;
  };
  const Case cases[] = {
      {"no board", std::move(blank), "没有找到棋盘"},
      {"too small", test::RenderBoard(tooSmall), "棋盘太小，分不清棋子：格距 19×19 像素"},
      {"not the opening", test::RenderBoard(midGame), "不是开局（有 "},
      {"alike", test::RenderBoard(twins), "黑马和红马看起来一样"},
  };
  // A file already stored under the target name, which no failing case may change.
  std::ofstream(folder.Path() / "kept", std::ios::binary) << "old";
  for (const Case& c : cases) {
    scheme = RecognitionScheme{};
    // A marker value that must survive every failure.
    scheme.dx = 77;
    const LearnOutcome outcome = LearnScheme(system, Show(c.image), scheme, "kept");
    EXPECT_EQ(outcome.failure, LearnFailure::NotLearned) << c.what;
    EXPECT_NE(outcome.reason.find(c.reasonHas), std::string::npos)
        << c.what << ": " << outcome.reason;
    EXPECT_EQ(LearnOutcomeText(outcome), std::string("没学会！\n") + outcome.reason);
    EXPECT_EQ(scheme.dx, 77) << c.what;
    EXPECT_EQ(SavedBytes("kept"), std::vector<std::uint8_t>({'o', 'l', 'd'})) << c.what;
    std::vector<int> announced;
    // Retries on the same window fail with the same reason after kLearnAttempts attempts. Each
    // attempt is announced, which makes kLearnAttempts 10 here, and no file named "new" is
    // created.
    const LearnOutcome retried = LearnSchemeWithRetries(
        system, windows.top, scheme, "new", [&](int attempt) { announced.push_back(attempt); });
    EXPECT_EQ(retried.failure, LearnFailure::NotLearned) << c.what;
    EXPECT_EQ(retried.reason, outcome.reason) << c.what;
    EXPECT_EQ(retried.attempts, kLearnAttempts) << c.what;
    EXPECT_EQ(announced, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << c.what;
    EXPECT_FALSE(fs::exists(folder.Path() / "new")) << c.what;
  }
}

TEST_F(Learning, FailuresWriteNothingAndKeepTheRecord) {
  std::ofstream(folder.Path() / "kept", std::ios::binary) << "old content";
  const RecognitionScheme before = [] {
    RecognitionScheme s;
    s.dx = 77;
    s.templates[3][5] = 12345;
    return s;
  }();
  CapturedImage blank;
  AllocateImage(blank, 400, 400);
  // A board so close to the window's left edge that the rooks' blocks leave the image.
  test::BoardDrawing edge = BoardOfSpacing(50);
  // The board's left edge moves to x 5, closer than the half size of 10, so the rooks' 20 × 20
  // blocks would start left of pixel 0.
  edge.left = 5;
  const CapturedImage nearEdge = test::RenderBoard(edge);
  CellTable located;
  LocateBoard(nearEdge, located);
  // The board is still located, so this case fails when cutting, not when locating.
  ASSERT_TRUE(IsValidCellTable(located));

  struct Case {
    const char* what;
    const CapturedImage* image;
    std::string name;
    LearnFailure failure;
  };
  const CapturedImage board = test::RenderBoard(BoardOfSpacing(40));
  for (const Case& c : {Case{"no board", &blank, "kept", LearnFailure::NotLearned},
                        Case{"no board", &blank, "new", LearnFailure::NotLearned},
                        Case{"block outside", &nearEdge, "kept", LearnFailure::NotLearned},
                        Case{"bad name", &board, "../kept", LearnFailure::BadName},
                        Case{"bad name", &board, "", LearnFailure::BadName}}) {
    scheme = before;
    EXPECT_EQ(LearnScheme(system, Show(*c.image), scheme, c.name).failure, c.failure) << c.what;
    EXPECT_TRUE(SameBytes(scheme, before)) << c.what;
    EXPECT_EQ(SavedBytes("kept"),
              std::vector<std::uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}))
        << c.what;
    EXPECT_FALSE(fs::exists(folder.Path() / "new")) << c.what;
  }
  // No window has this handle, so learning reports WindowGone.
  EXPECT_EQ(LearnScheme(system, 0x777, scheme, "gone").failure, LearnFailure::WindowGone);
  // Capture contexts are closed after failures as well.
  EXPECT_EQ(system.OpenCaptureContexts(), 0);
}

// A scheme that could not be saved is not learned: the caller must not report success, and
// trying again cannot help.
TEST_F(Learning, AFailedSaveIsAFailure) {
  std::ofstream(folder.Path() / "file", std::ios::binary) << "in the way";
  // The data folder's path names a regular file, so saving cannot succeed.
  SetDataFolder(folder.Path() / "file");
  scheme.dx = 12;
  const WindowHandle window = Show(test::RenderBoard(BoardOfSpacing(40)));
  EXPECT_EQ(LearnScheme(system, window, scheme, "x").failure, LearnFailure::SaveFailed);
  // The learned values reach the record only after a successful save.
  EXPECT_EQ(scheme.dx, 12);
  const LearnOutcome outcome = LearnSchemeWithRetries(system, window, scheme, "x");
  EXPECT_EQ(outcome.failure, LearnFailure::SaveFailed);
  // A failed save is not retried: there is only one attempt.
  EXPECT_EQ(outcome.attempts, 1);
  EXPECT_EQ(LearnOutcomeText(outcome), "方案文件保存失败，请检查 data 文件夹能否写入。");
  EXPECT_EQ(scheme.dx, 12);
}

// Every attempt is announced before it runs; a closed window runs none; the progress line tells
// the attempt that succeeded.
TEST_F(Learning, RetriesAnnounceTheirAttempts) {
  const WindowHandle board = Show(test::RenderBoard(BoardOfSpacing(40)));
  FakeWindowSystem::Window plain;
  plain.rect = {0, 0, 300, 200};
  // Added and then removed, so its handle names a closed window.
  const WindowHandle closed = system.AddWindow(plain);
  system.RemoveWindow(closed);
  struct Case {
    WindowHandle window;
    LearnFailure failure;
    std::vector<int> announced;
    std::string ended;
  };
  const Case cases[] = {
      {board, LearnFailure::None, {1}, "学好了：第 1 次尝试成功。"},
      {closed, LearnFailure::WindowGone, {}, "窗口已关闭。"},
  };
  for (const Case& c : cases) {
    std::vector<int> announced;
    const LearnOutcome outcome = LearnSchemeWithRetries(
        system, c.window, scheme, "方案", [&](int attempt) { announced.push_back(attempt); });
    EXPECT_EQ(outcome.failure, c.failure) << c.window;
    EXPECT_EQ(announced, c.announced) << c.window;
    // attempts counts the announced attempts: 1 for the success and 0 for the closed window.
    EXPECT_EQ(outcome.attempts, static_cast<int>(c.announced.size()));
    EXPECT_EQ(LearnEndedText(outcome), c.ended);
  }
  // A default outcome counts as success.
  EXPECT_EQ(LearnOutcomeText({}), "学好了！");
  EXPECT_EQ(LearnProgressText(3), "正在学习：第 3 次尝试（共 10 次）……");
}

}  // namespace
}  // namespace pellinor
