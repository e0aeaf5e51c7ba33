#include "board/scheme_learning.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/cell_table.h"
#include "board/orientation.h"
#include "board/piece_recognition.h"
#include "platform/log.h"

namespace pellinor {

namespace {

// The cell of the opening position (black at the top) from which each code's template is cut.
constexpr CellPoint kSampleCells[kPieceKinds] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 2}, {0, 3},
    {0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {1, 7}, {0, 6},
};  // {column, row}

// A piece is looked for up to 20 pixels from its cell centre; on a closer grid a cell would find
// its neighbour's piece.
constexpr std::int32_t kMinReadableSpacing = 21;
// Spacings of one grid differ at most by this factor.
constexpr std::int32_t kMostUneven = 2;

const char* const kPieceNames[kPieceKinds] = {"黑车", "黑马", "黑象", "黑士", "黑将",
                                              "黑炮", "黑卒", "红车", "红马", "红相",
                                              "红仕", "红帅", "红炮", "红兵"};

// The sample cell of a code as the window shows it.
CellPoint SampleCell(int code, Orientation orientation) {
  const CellPoint cell = kSampleCells[code];
  if (orientation == Orientation::RedAtBottom) return cell;
  return {kColumns - 1 - cell.x, kRows - 1 - cell.y};
}

bool BlockInside(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh) {
  return image.Contains(centre.x - hw, centre.y - hh) &&
         image.Contains(centre.x + hw - 1, centre.y + hh - 1);
}

// Pixels of the block that are plainly red: the red side's pieces are drawn in red.
int RedPixels(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh) {
  int red = 0;
  for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y) {
    const std::uint8_t* p = PixelAt(image, centre.x - hw, y);
    for (std::int32_t i = 0; i < 2 * hw; ++i, p += kBytesPerPixel)
      red += p[2] >= std::max(p[0], p[1]) + 80;
  }
  return red;
}

// Red at the top when the pieces at the top's sample cells are clearly the redder ones; black at
// the top otherwise, as a board is usually shown.
Orientation FindLearnedOrientation(const CapturedImage& image, const CellTable& table,
                                   std::int32_t hw, std::int32_t hh) {
  int top = 0, bottom = 0;
  for (int code = 0; code < kPieceKinds; ++code) {
    const CellPoint cell = kSampleCells[code];
    const int red = RedPixels(image, table[CellIndex(cell.y, cell.x)], hw, hh);
    (code < kPieceKinds / 2 ? top : bottom) += red;
  }
  return top > 2 * bottom && top >= kPieceKinds ? Orientation::RedAtTop : Orientation::RedAtBottom;
}

// Copies the 2hw × 2hh block centred on the cell into the code's slot.
void CutTemplate(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh,
                 std::array<std::uint32_t, kTemplateSlotWords>& slot) {
  std::size_t word = 0;
  for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y)
    for (std::int32_t x = centre.x - hw; x < centre.x + hw; ++x)
      slot[word++] = PixelWord(image, x, y);
}

std::string SpacingText(std::int32_t dx, std::int32_t dy) {
  return std::to_string(dx) + "×" + std::to_string(dy) + " 像素";
}

std::string PieceFailure(std::int32_t dx, std::int32_t dy, const std::string& detail) {
  return detail + "（格距 " + SpacingText(dx, dy) + "）。";
}

// How many cells may read other than the opening for the board to be told as a game under way (a
// piece gone from the cell its look is learned at makes many cells read wrong).
constexpr int kMostCellsOffForMidGame = kCells / 2;

std::string CellName(int k) {
  return "第 " + std::to_string(k / kColumns + 1) + " 行第 " + std::to_string(k % kColumns + 1) +
         " 列";
}

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool LearnSchemeFromImage(const CapturedImage& image, RecognitionScheme& scheme,
                          std::string* reason) {
  if (!IsReadable(image)) return Fail(reason, "没有截到窗口的图像。");
  CellTable table;
  LocateBoard(image, table);
  if (!IsValidCellTable(table)) return Fail(reason, "窗口里没有找到棋盘的格线。");

  RecognitionScheme learned = scheme;
  learned.dx = table[CellIndex(0, 1)].x - table[CellIndex(0, 0)].x;
  learned.dy = table[CellIndex(1, 0)].y - table[CellIndex(0, 0)].y;
  const std::int32_t dx = learned.dx, dy = learned.dy;
  if (std::min(dx, dy) < kMinReadableSpacing)
    return Fail(reason, "棋盘太小，分不清棋子：格距 " + SpacingText(dx, dy) + "，至少要 " +
                            std::to_string(kMinReadableSpacing) +
                            " 像素（棋子在格点周围 20 像素内找，格子再小就会认成相邻的棋子）。");
  if (std::max(dx, dy) > kMostUneven * std::min(dx, dy))
    return Fail(reason, "找到的格线不像棋盘：横竖格距相差太大（" + SpacingText(dx, dy) + "）。");
  const std::int32_t hw = TemplateHalfWidth(learned);
  const std::int32_t hh = TemplateHalfHeight(learned);
  for (const CellPoint& cell : table) {
    if (!BlockInside(image, cell, hw, hh))
      return Fail(reason, "棋盘太靠近窗口边缘，边上的棋子不完整。");
  }

  const Orientation orientation = FindLearnedOrientation(image, table, hw, hh);
  for (int code = 0; code < kPieceKinds; ++code) {
    const CellPoint cell = SampleCell(code, orientation);
    CutTemplate(image, table[CellIndex(cell.y, cell.x)], hw, hh, learned.templates[code]);
  }
  const auto words = static_cast<std::ptrdiff_t>(4 * hw * hh);
  for (int a = 0; a < kPieceKinds; ++a) {
    for (int b = a + 1; b < kPieceKinds; ++b) {
      const auto& first = learned.templates[a];
      if (std::equal(first.begin(), first.begin() + words, learned.templates[b].begin()))
        return Fail(reason, PieceFailure(dx, dy,
                                         std::string(kPieceNames[a]) + "和" + kPieceNames[b] +
                                             "看起来一样"));
    }
  }
  learned.cells = table;
  const BoardPosition shown = ToWindowView(OpeningPosition(), orientation);
  EmptyLook::FromImage(image, table, shown, hw, hh).StoreIn(learned);

  // The learned scheme must read the image it was learned from as exactly the opening with the
  // exact matcher; the cell reader that following uses must find every piece and take no empty
  // cell for a piece (a crossing crowded with thick lines may read as unknown).
  BoardPosition read;
  ReadPosition(table, image, learned, read);
  const CellReader reader(learned, EmptyLook::LoadFrom(learned));
  int wrong = 0, firstWrong = -1;
  for (int k = 0; k < kCells; ++k) {
    const CellReading reading = reader.Read(image, table[k]);
    const bool right =
        read[k] == shown[k] &&
        (shown[k] == kEmpty ? reading.look != CellLook::Piece
                            : reading.look == CellLook::Piece && reading.code == shown[k]);
    if (!right && wrong++ == 0) firstWrong = k;
  }
  // Up to half the cells off: pieces that moved, a board of a game under way rather than a bad
  // look.
  if (wrong > 0 && wrong <= kMostCellsOffForMidGame)
    return Fail(reason, "棋盘上摆的像是对局中的局面，不是开局（有 " + std::to_string(wrong) +
                            " 格和开局不同，头一个在" + CellName(firstWrong) + "）。" +
                            kOpenANewGameText);
  if (wrong > 0)
    return Fail(reason, PieceFailure(dx, dy,
                                     "用学到的样子读不回开局局面（" + std::to_string(wrong) +
                                         " 格不对，头一个在" + CellName(firstWrong) + "）"));
  scheme = learned;
  if (reason) reason->clear();
  return true;
}

LearnOutcome LearnScheme(WindowSystem& system, WindowHandle window, RecognitionScheme& scheme,
                         const std::string& name) {
  LearnOutcome outcome;
  outcome.attempts = 1;
  std::string seen;  // what was captured, for the log
  auto fail = [&](LearnFailure failure, std::string reason) {
    PELLINOR_LOG(Warning) << "learning '" << name << "' from window " << window
                          << " refused: " << reason << seen;
    outcome.failure = failure;
    outcome.reason = std::move(reason);
    return outcome;
  };
  if (!IsValidSchemeName(name)) return fail(LearnFailure::BadName, "方案名称不能用作文件名。");
  if (!system.IsWindow(window)) return fail(LearnFailure::WindowGone, "窗口已关闭。");
  const CaptureContext context = system.AcquireCaptureContext(window);
  CapturedImage image;
  CaptureWindowImage(system, image, window, context);
  system.ReleaseCaptureContext(window, context);

  RecognitionScheme learned = scheme;
  std::string reason;
  if (!LearnSchemeFromImage(image, learned, &reason)) {
    seen = " (image " + std::to_string(image.width) + "x" + std::to_string(image.height) + ")";
    return fail(LearnFailure::NotLearned, reason);
  }
  FindBoardWindow(system, window, learned.cells, true);
  if (SaveScheme(name, learned) != SchemeSaveError::None)
    return fail(LearnFailure::SaveFailed, "方案文件写不进去。");
  PELLINOR_LOG(Info) << "learned '" << name << "' from window " << window << ": spacing "
                     << learned.dx << "x" << learned.dy << ", first cell at " << learned.cells[0].x
                     << "," << learned.cells[0].y;
  scheme = learned;
  return outcome;
}

LearnOutcome LearnSchemeWithRetries(WindowSystem& system, WindowHandle window,
                                    RecognitionScheme& scheme, const std::string& name,
                                    const std::function<void(int attempt)>& beforeAttempt) {
  LearnOutcome outcome;
  for (int attempt = 1; attempt <= kLearnAttempts; ++attempt) {
    // A window closed between attempts is told as closed, not as a board that was not found.
    if (!system.IsWindow(window)) {
      outcome.failure = LearnFailure::WindowGone;
      outcome.reason = "窗口已关闭。";
      break;
    }
    // A window may still be drawing its board (a program busy on a loaded machine): each attempt
    // after the first gives it a moment.
    if (attempt > 1) std::this_thread::sleep_for(kLearnAttemptPause);
    if (beforeAttempt) beforeAttempt(attempt);
    const int attempts = outcome.attempts + 1;
    outcome = LearnScheme(system, window, scheme, name);
    outcome.attempts = attempts;
    if (outcome.failure != LearnFailure::NotLearned) break;
  }
  return outcome;
}

std::string LearnOutcomeText(const LearnOutcome& outcome) {
  switch (outcome.failure) {
    case LearnFailure::None:
      return kLearnedText;
    case LearnFailure::SaveFailed:
      return kSchemeSaveFailedText;
    case LearnFailure::BadName:
    case LearnFailure::WindowGone:
    case LearnFailure::NotLearned:
      break;
  }
  return std::string(kNotLearnedText) + "\n" + outcome.reason;
}

std::string LearnProgressText(int attempt) {
  return "正在学习：第 " + std::to_string(attempt) + " 次尝试（共 " +
         std::to_string(kLearnAttempts) + " 次）……";
}

std::string LearnEndedText(const LearnOutcome& outcome) {
  if (outcome.Learned()) return "学好了：第 " + std::to_string(outcome.attempts) + " 次尝试成功。";
  return outcome.reason;
}

}  // namespace pellinor
