#include "records/xqf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace pellinor {
namespace {

using Bytes = std::vector<std::uint8_t>;

BoardPosition EmptyBoard() {
  BoardPosition position;
  position.fill(kEmpty);
  return position;
}

Bytes Slice(const Bytes& bytes, std::size_t begin, std::size_t end) {
  return Bytes(bytes.begin() + begin, bytes.begin() + end);
}

// The position turned by 180 degrees: how the same game looks with red at the top.
BoardPosition Turned(const BoardPosition& position) {
  BoardPosition turned;
  for (int k = 0; k < kCells; ++k) turned[kCells - 1 - k] = position[k];
  return turned;
}

MoveRecord Turned(const MoveRecord& m) {
  return {m.piece, 9 - m.fromRow, 8 - m.fromCol, 9 - m.toRow, 8 - m.toCol};
}

const Bytes kOpeningRedSquares = {0x00, 0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46,
                                  0x50, 0x0C, 0x48, 0x03, 0x17, 0x2B, 0x3F, 0x53};
const Bytes kOpeningBlackSquares = {0x09, 0x13, 0x1D, 0x27, 0x31, 0x3B, 0x45, 0x4F,
                                    0x59, 0x11, 0x4D, 0x06, 0x1A, 0x2E, 0x42, 0x56};

TEST(XqfRecordTest, EmptyGame) {
  const Bytes bytes = XqfRecord(EmptyBoard(), {});
  ASSERT_EQ(bytes.size(), 1032u);
  EXPECT_EQ(Slice(bytes, 0, 3), (Bytes{0x58, 0x51, 0x0A}));
  EXPECT_EQ(Slice(bytes, 3, 16), Bytes(13, 0));
  EXPECT_EQ(Slice(bytes, 16, 48), Bytes(32, 0xFF));
  // Not the standard opening: marked as a middle game so that readers use the (empty) squares.
  EXPECT_EQ(bytes[0x40], 2);
  Bytes rest = Slice(bytes, 48, 1024);
  rest[0x40 - 48] = 0;
  EXPECT_EQ(rest, Bytes(976, 0));
  // No move follows the root: a reader stops there.
  EXPECT_EQ(Slice(bytes, 1024, 1032), (Bytes{0x18, 0x20, 0x00, 0xFF, 0, 0, 0, 0}));
}

TEST(XqfRecordTest, TheRecordEndsBeforeAMoveOffTheBoard) {
  const MoveRecord good{kRedCannon, 7, 1, 7, 4};
  const std::vector<MoveRecord> offBoard = {
      {kRedCannon, -1, 1, 7, 4},        {kRedCannon, 7, 9, 7, 4},
      {kRedCannon, 7, 1, 10, 4},        {kRedCannon, 7, 1, 7, INT32_MIN},
      {kRedCannon, INT32_MAX, 1, 7, 4}, {kRedCannon, 7, 1, 7, INT32_MAX},
  };
  for (const BoardPosition& start : {OpeningPosition(), Turned(OpeningPosition())}) {
    for (const MoveRecord& bad : offBoard) {
      const Bytes bytes = XqfRecord(start, {good, bad, good});
      ASSERT_EQ(bytes.size(), 1024u + 2 * 8);
      EXPECT_EQ(bytes[1024 + 2], 0xF0);  // the root: a move follows
      EXPECT_EQ(bytes[1032 + 2], 0x00);  // the good move is the last
    }
    const Bytes none = XqfRecord(start, {offBoard[0]});
    ASSERT_EQ(none.size(), 1032u);
    EXPECT_EQ(none[1024 + 2], 0x00);
  }
}

TEST(XqfRecordTest, OpeningPositionHeader) {
  const Bytes bytes = XqfRecord(OpeningPosition(), {});
  EXPECT_EQ(Slice(bytes, 16, 32), kOpeningRedSquares);
  EXPECT_EQ(Slice(bytes, 32, 48), kOpeningBlackSquares);
  EXPECT_EQ(bytes[0x40], 0);
}

TEST(XqfRecordTest, MiddleGameStartIsMarked) {
  BoardPosition start = OpeningPosition();
  start[CellIndex(7, 1)] = kEmpty;
  start[CellIndex(7, 4)] = kRedCannon;
  const Bytes bytes = XqfRecord(start, {});
  EXPECT_EQ(bytes[0x40], 2);
  EXPECT_EQ(bytes[25], 0x2A);  // the first red cannon slot now holds (7, 4)
}

TEST(XqfRecordTest, MoveRecords) {
  const MoveRecord move{kRedCannon, 7, 7, 7, 4};
  const Bytes one = XqfRecord(OpeningPosition(), {move});
  ASSERT_EQ(one.size(), 1040u);
  EXPECT_EQ(Slice(one, 1024, 1032), (Bytes{0x18, 0x20, 0xF0, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(one, 1032, 1040), (Bytes{0x60, 0x4A, 0x00, 0, 0, 0, 0, 0}));

  const Bytes two = XqfRecord(OpeningPosition(), {move, {kBlackHorse, 0, 1, 2, 2}});
  ASSERT_EQ(two.size(), 1048u);
  EXPECT_EQ(Slice(two, 1032, 1040), (Bytes{0x60, 0x4A, 0xF0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(two, 1040, 1048), (Bytes{0x2B, 0x3B, 0x00, 0, 0, 0, 0, 0}));
}

TEST(XqfRecordTest, BoardSeenWithRedAtTopIsWrittenTurned) {
  const std::vector<MoveRecord> moves = {{kRedCannon, 7, 7, 7, 4}, {kBlackHorse, 0, 1, 2, 2}};
  BoardPosition middle = OpeningPosition();
  middle[CellIndex(6, 0)] = kEmpty;
  middle[CellIndex(5, 0)] = kRedPawn;
  middle[CellIndex(3, 8)] = kEmpty;
  for (const BoardPosition& start : {OpeningPosition(), middle}) {
    std::vector<MoveRecord> turnedMoves;
    for (const MoveRecord& m : moves) turnedMoves.push_back(Turned(m));
    EXPECT_EQ(XqfRecord(Turned(start), turnedMoves), XqfRecord(start, moves));
  }
  EXPECT_EQ(XqfRecord(Turned(OpeningPosition()), {})[0x40], 0);
}

TEST(XqfRecordTest, MisreadPositions) {
  BoardPosition start = EmptyBoard();
  // Three red rooks: the first keeps slot 16, the third overwrites the second in slot 24.
  start[CellIndex(5, 0)] = kRedRook;
  start[CellIndex(5, 3)] = kRedRook;
  start[CellIndex(8, 8)] = kRedRook;
  // Six black pawns: the sixth in scan order is dropped.
  for (int col = 0; col < 6; ++col) start[CellIndex(3, col)] = kBlackPawn;
  // Red king only: the black king's slot stays empty.
  start[CellIndex(9, 4)] = kRedKing;
  const Bytes bytes = XqfRecord(start, {});
  EXPECT_EQ(bytes[16], 0x04);  // (5, 0)
  EXPECT_EQ(bytes[24], 0x51);  // (8, 8)
  EXPECT_EQ(Slice(bytes, 43, 48), (Bytes{0x06, 0x10, 0x1A, 0x24, 0x2E}));
  EXPECT_EQ(bytes[20], 0x28);  // (9, 4)
  EXPECT_EQ(bytes[36], 0xFF);
}

// Reads a record back the way XQF readers do (squares in the header, moves as square pairs) and
// replays the moves: every move must leave an occupied square.
struct ReadBack {
  std::array<std::int32_t, 90> squares;  // piece code by XQF square, kEmpty when none
  bool replayed = true;
};

ReadBack Read(const Bytes& bytes) {
  static constexpr std::array<std::int32_t, 32> kSlotCodes = {
      7, 8, 9, 10, 11, 10, 9, 8, 7, 12, 12, 13, 13, 13, 13, 13,
      0, 1, 2, 3,  4,  3,  2, 1, 0, 5,  5,  6,  6,  6,  6,  6};
  ReadBack result;
  result.squares.fill(kEmpty);
  for (int slot = 0; slot < 32; ++slot)
    if (bytes[16 + slot] < 90) result.squares[bytes[16 + slot]] = kSlotCodes[slot];
  for (std::size_t at = 1032; at + 8 <= bytes.size(); at += 8) {
    const int from = bytes[at] - 24;
    const int to = bytes[at + 1] - 32;
    if (from < 0 || from >= 90 || to < 0 || to >= 90 || result.squares[from] == kEmpty) {
      result.replayed = false;
      break;
    }
    result.squares[to] = result.squares[from];
    result.squares[from] = kEmpty;
    if ((bytes[at + 2] & 0xF0) == 0) break;
  }
  return result;
}

TEST(XqfRecordTest, FollowedGameReadsBackWithRedAtTheBottom) {
  // Seen with red at the top: red's cannon at (2, 1) of the window crosses to black's horse.
  const BoardPosition seen = Turned(OpeningPosition());
  const std::vector<MoveRecord> moves = {
      {kRedCannon, 2, 1, 2, 4}, {kBlackHorse, 9, 1, 7, 2}, {kRedCannon, 2, 4, 6, 4}};
  const ReadBack read = Read(XqfRecord(seen, moves));
  ASSERT_TRUE(read.replayed);
  auto at = [&](int col, int rowFromBottom) { return read.squares[10 * col + rowFromBottom]; };
  EXPECT_EQ(at(4, 0), kRedKing);
  EXPECT_EQ(at(4, 9), kBlackKing);
  EXPECT_EQ(at(4, 6), kRedCannon);  // red's cannon took the centre pawn
  EXPECT_EQ(at(7, 2), kEmpty);      // where it started
  EXPECT_EQ(at(6, 7), kBlackHorse);
}

class WriteXqfFileTest : public testing::Test {
 protected:
  WriteXqfFileTest() {
    folder = std::filesystem::temp_directory_path() /
             ("pellinor-xqf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  ~WriteXqfFileTest() override { std::filesystem::remove_all(folder); }

  static Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  BoardPosition start = OpeningPosition();
  std::vector<MoveRecord> moves = {{kRedCannon, 7, 7, 7, 4}};
  std::filesystem::path folder;
};

TEST_F(WriteXqfFileTest, WritesTheRecordAndReplacesAnOldFile) {
  const auto path = folder / "game.xqf";
  std::ofstream(path) << std::string(5000, 'x');
  ASSERT_EQ(WriteXqfFile(start, moves, path), RecordError::None);
  EXPECT_EQ(ReadFile(path), XqfRecord(start, moves));
  // Saving again writes the same game.
  ASSERT_EQ(WriteXqfFile(start, moves, path), RecordError::None);
  EXPECT_EQ(ReadFile(path).size(), 1040u);
}

TEST_F(WriteXqfFileTest, FailuresAreReported) {
  EXPECT_EQ(WriteXqfFile(start, moves, folder / "missing" / "game.xqf"), RecordError::FileFailed);
  EXPECT_EQ(WriteXqfFile(start, moves, folder), RecordError::FileFailed);
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WriteXqfFile(start, moves, "/dev/full"), RecordError::FileFailed);
  }
}

}  // namespace
}  // namespace pellinor
