// The frame reader on real images of XBoard at its defaults (the last move marked by an arrow),
// two engines playing: the scheme learned from the opening at XBoard's size, the window then made
// 1.3 times larger after ply 2 while plies 3 and 4 were played. What is learned at the new size
// must read every later position, also the cannons' and pawns' points the pieces have left.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_locator.h"
#include "board/cell_table.h"
#include "board/orientation.h"
#include "board/scheme_learning.h"
#include "following/frame_reader.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {
namespace {

const std::filesystem::path kData = std::filesystem::path(PELLINOR_TEST_DATA) / "xboard_resized";

std::unique_ptr<CapturedImage> LoadPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return nullptr;
  png.format = PNG_FORMAT_BGR;  // the byte order of captured images
  auto image = std::make_unique<CapturedImage>();
  AllocateImage(*image, static_cast<std::int32_t>(png.width),
                static_cast<std::int32_t>(png.height));
  if (!IsReadable(*image) ||
      !png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  return image;
}

// The game's positions (window view, red at the bottom) after each ply, and its moves so.
struct Game {
  std::vector<BoardPosition> positions;
  std::vector<MoveRecord> moves;  // window view
};

Game ReadGame() {
  Game game;
  std::ifstream in(kData / "moves.txt");
  GamePosition position;
  game.positions.push_back(ToWindowView(position.board, Orientation::RedAtBottom));
  for (std::string word; in >> word;) {
    const auto move = ParseIccs(word, position.board);
    EXPECT_TRUE(move && IsLegalMove(position, *move)) << word;
    if (!move) break;
    position = ApplyMove(position, *move);
    game.positions.push_back(ToWindowView(position.board, Orientation::RedAtBottom));
    game.moves.push_back(ToWindowView(*move, Orientation::RedAtBottom));
  }
  return game;
}

// The cells XBoard's arrow may cover: those between the last move's two cells.
bool UnderArrow(const MoveRecord& move, int cell) {
  const int row = cell / kColumns;
  const int col = cell % kColumns;
  return row >= std::min(move.fromRow, move.toRow) && row <= std::max(move.fromRow, move.toRow) &&
         col >= std::min(move.fromCol, move.toCol) && col <= std::max(move.fromCol, move.toCol);
}

std::string Describe(const std::array<CellReading, kCells>& cells) {
  std::string text;
  for (int k = 0; k < kCells; ++k) {
    if (k % kColumns == 0) text += '/';
    text += cells[k].look == CellLook::Unknown ? '?'
            : cells[k].look == CellLook::Empty ? '.'
                                               : "rheakcpRHEAKCP"[cells[k].code];
  }
  return text;
}

// A reader with the scheme learned from the opening at XBoard's own size, which it has read.
class FrameReaderAtANewSize : public testing::Test {
 protected:
  void SetUp() override {
    auto opening = LoadPng(kData / "opening.png");
    ASSERT_TRUE(opening);
    std::string reason;
    ASSERT_TRUE(LearnSchemeFromImage(*opening, scheme, &reason)) << reason;
    reader = std::make_unique<FrameReader>(scheme);
    ASSERT_TRUE(reader->Read(std::move(opening)));
  }

  const Game game = ReadGame();
  RecognitionScheme scheme{};
  std::unique_ptr<FrameReader> reader;
};

TEST_F(FrameReaderAtANewSize, WhatIsLearnedFromXBoardsLargerBoardReadsEveryLaterPosition) {
  ASSERT_GE(game.moves.size(), 79u);
  // Following last knew ply 2 when the window grew; plies 3 and 4 were played meanwhile.
  reader->SetKnownPosition(game.positions[2]);
  for (const int ply : {4, 9, 35, 79}) {
    SCOPED_TRACE("ply " + std::to_string(ply));
    char name[16];
    std::snprintf(name, sizeof name, "ply%02d.png", ply);
    auto image = LoadPng(kData / name);
    ASSERT_TRUE(image);
    const auto frame = reader->Read(std::move(image));
    ASSERT_TRUE(frame);
    ASSERT_FALSE(frame->unreadable);
    EXPECT_EQ(frame->relocated, ply == 4);
    EXPECT_NE(reader->scheme().dx, scheme.dx);
    // Every cell reads as the game has it; only the arrow may leave a cell unknown.
    const BoardPosition& truth = game.positions[static_cast<std::size_t>(ply)];
    const MoveRecord& last = game.moves[static_cast<std::size_t>(ply - 1)];
    for (int k = 0; k < kCells; ++k) {
      const CellReading& cell = frame->cells[k];
      if (cell.look == CellLook::Unknown && UnderArrow(last, k)) continue;
      const CellReading expected = truth[k] == kEmpty ? CellReading{CellLook::Empty, kEmpty}
                                                      : CellReading{CellLook::Piece, truth[k]};
      EXPECT_EQ(cell, expected) << "cell " << k << " (row " << k / kColumns << ", column "
                                << k % kColumns << ") in " << Describe(frame->cells);
    }
    // After the first image at the new size only the cells that changed are read again; read
    // every cell as following does when it looks afresh.
    const auto fresh = reader->ReadAll(Frame::Settled, BoardFrame::Clock::now());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Describe(fresh->cells), Describe(frame->cells));
  }
}

// XBoard's arrow ends on the piece just moved. Here it marks the first of the two red horses
// (a yellow stroke painted over it) in the first image at the new size, where no two horses look
// alike: the horse is learned from the other one, so both read as horses once the arrow is gone.
TEST_F(FrameReaderAtANewSize, APieceIsNotLearnedFromACellTheArrowCovers) {
  ASSERT_GE(game.moves.size(), 9u);
  reader->SetKnownPosition(game.positions[4]);

  auto marked = LoadPng(kData / "ply04.png");
  ASSERT_TRUE(marked);
  const BoardPosition& position = game.positions[4];
  const auto first = std::find(position.begin(), position.end(), kRedHorse) - position.begin();
  ASSERT_LT(first, kCells);
  CellTable table;
  LocateBoard(*marked, table);
  ASSERT_TRUE(IsValidCellTable(table));
  const CellPoint centre = table[static_cast<std::size_t>(first)];
  for (std::int32_t d = -14; d <= 14; ++d)
    for (std::int32_t w = -6; w <= 6; ++w) {
      std::uint8_t* pixel = PixelAt(*marked, centre.x + d + w, centre.y + d);
      pixel[0] = 0;  // blue, green, red: yellow
      pixel[1] = pixel[2] = 255;
    }
  ASSERT_TRUE(reader->Read(std::move(marked)));

  auto later = LoadPng(kData / "ply09.png");
  ASSERT_TRUE(later);
  const auto frame = reader->Read(std::move(later));
  ASSERT_TRUE(frame);
  for (int k = 0; k < kCells; ++k) {
    if (game.positions[9][k] == kRedHorse) {
      EXPECT_EQ(frame->cells[k], (CellReading{CellLook::Piece, kRedHorse}))
          << "cell " << k << " in " << Describe(frame->cells);
    }
  }
}

}  // namespace
}  // namespace pellinor
