#include "records/xqf_writer.h"

#include <array>
#include <fstream>

namespace pellinor {

namespace {

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kRecordBytes = 8;
constexpr std::size_t kGameTypeOffset = 0x40;
constexpr std::uint8_t kMiddleGame = 2;
constexpr std::uint8_t kNoSquare = 0xFF;

// Header offset of the first slot of each piece code, and how many slots the code has. Kings have
// one, pawns five, the others two: the first at the offset, the second at the mirrored offset.
struct Slots {
  std::size_t first;
  std::size_t second;  // 0 when the code has no second slot
  std::size_t count;
};

constexpr std::array<Slots, kPieceKinds> kSlots = {{
    {32, 40, 2},  // black rook
    {33, 39, 2},  // black horse
    {34, 38, 2},  // black elephant
    {35, 37, 2},  // black advisor
    {36, 0, 1},   // black king
    {41, 42, 2},  // black cannon
    {43, 0, 5},   // black pawns
    {16, 24, 2},  // red rook
    {17, 23, 2},  // red horse
    {18, 22, 2},  // red elephant
    {19, 21, 2},  // red advisor
    {20, 0, 1},   // red king
    {25, 26, 2},  // red cannon
    {27, 0, 5},   // red pawns
}};

bool OnBoard(std::int32_t row, std::int32_t col) {
  return row >= 0 && row < kRows && col >= 0 && col < kColumns;
}

// Defined for squares on the board.
std::uint8_t Square(std::int32_t row, std::int32_t col) {
  return static_cast<std::uint8_t>(10 * col + 9 - row);
}

void PlacePiece(std::vector<std::uint8_t>& header, std::int32_t code, std::uint8_t square) {
  if (code < 0 || code >= kPieceKinds) return;
  const Slots& slots = kSlots[code];
  if (slots.count == 1) {
    header[slots.first] = square;
  } else if (slots.count == 2) {
    header[header[slots.first] == kNoSquare ? slots.first : slots.second] = square;
  } else {
    for (std::size_t i = slots.first; i < slots.first + slots.count; ++i) {
      if (header[i] != kNoSquare) continue;
      header[i] = square;
      break;
    }
  }
}

// The format puts red's half at the bottom: a board seen with the red king in the upper half is
// turned by 180 degrees.
bool SeenWithRedAtTop(const BoardPosition& start) {
  for (int k = 0; k < kCells; ++k)
    if (start[k] == kRedKing) return k / kColumns < 5;
  return false;
}

BoardPosition Turned(const BoardPosition& position) {
  BoardPosition turned;
  for (int k = 0; k < kCells; ++k) turned[kCells - 1 - k] = position[k];
  return turned;
}

MoveRecord Turned(const MoveRecord& move) {
  return {move.piece, kRows - 1 - move.fromRow, kColumns - 1 - move.fromCol, kRows - 1 - move.toRow,
          kColumns - 1 - move.toCol};
}

}  // namespace

std::vector<std::uint8_t> XqfRecord(const BoardPosition& seenStart,
                                    const std::vector<MoveRecord>& seenMoves) {
  const bool turn = SeenWithRedAtTop(seenStart);
  const BoardPosition start = turn ? Turned(seenStart) : seenStart;
  // A move off the board has no square: the record ends before it.
  std::size_t count = 0;
  while (count < seenMoves.size() && OnBoard(seenMoves[count].fromRow, seenMoves[count].fromCol) &&
         OnBoard(seenMoves[count].toRow, seenMoves[count].toCol))
    ++count;

  std::vector<std::uint8_t> bytes(kHeaderBytes + kRecordBytes * (count + 1), 0);
  bytes[0] = 'X';
  bytes[1] = 'Q';
  bytes[2] = 10;
  std::fill(bytes.begin() + 16, bytes.begin() + 48, kNoSquare);
  for (std::int32_t row = 0; row < kRows; ++row)
    for (std::int32_t col = 0; col < kColumns; ++col)
      PlacePiece(bytes, start[CellIndex(row, col)], Square(row, col));
  if (start != OpeningPosition()) bytes[kGameTypeOffset] = kMiddleGame;

  std::uint8_t* root = bytes.data() + kHeaderBytes;
  root[0] = 0x18;
  root[1] = 0x20;
  root[2] = count == 0 ? 0x00 : 0xF0;  // 0xF0: a move follows
  root[3] = 0xFF;
  for (std::size_t k = 0; k < count; ++k) {
    const MoveRecord move = turn ? Turned(seenMoves[k]) : seenMoves[k];
    std::uint8_t* record = root + kRecordBytes * (k + 1);
    record[0] = static_cast<std::uint8_t>(Square(move.fromRow, move.fromCol) + 24);
    record[1] = static_cast<std::uint8_t>(Square(move.toRow, move.toCol) + 32);
    record[2] = k + 1 == count ? 0x00 : 0xF0;
  }
  return bytes;
}

RecordError WriteXqfFile(const BoardPosition& start, const std::vector<MoveRecord>& moves,
                         const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = XqfRecord(start, moves);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return RecordError::FileFailed;
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes: a full disk shows here at the latest.
  file.close();
  return file ? RecordError::None : RecordError::FileFailed;
}

}  // namespace pellinor
