#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Piece codes as Pellinor reads them: 0..6 black rook, horse, elephant, advisor, king, cannon,
// pawn; 7..13 the same for red; 14 an empty cell.
constexpr int kEmptyCell = 14;
using Position = std::array<int, 90>;  // index row × 9 + column, row 0 black's back rank

Position OpeningPosition();
// The board part of a xiangqi FEN ("rnbakabnr/9/1c5c1/..."), black's back rank first. Letters:
// r rook, n or h horse, b or e elephant, a advisor, k king, c cannon, p pawn; upper case is red.
std::optional<Position> ParseFen(const std::string& fen);

// A xiangqi board with lines, river, palace diagonals and round pieces. A click on a piece selects
// it, a click on another cell moves it there (a piece standing there is captured; no rules). Every
// kind of piece is drawn from one cached image, so it has the same pixels on every cell.
// How the last move is marked, as board programs do: its two squares tinted (a translucent colour
// over squares and pieces alike), framed, or a dot where the piece left.
enum class LastMoveMark { None, Tint, Frame, Dot };

class BoardWidget : public QWidget {
  Q_OBJECT

 public:
  BoardWidget(int spacing, bool flipped, bool printMoves, QWidget* parent = nullptr);

  void SetPosition(const Position& position);
  void SetLastMoveMark(LastMoveMark mark) { mark_ = mark; }
  // Moves slide for `slideMs` (0: they jump); halfway along a slide the piece stops for `stallMs`,
  // as a busy program holds a frame, and then goes on.
  void SetAnimation(int slideMs, int stallMs);
  // Moves (from and to cell) that the board plays by itself, one every `periodMs`, once the board
  // is clicked; a move due while the one before still slides lands that one at once.
  void SetAutoplay(std::vector<std::pair<int, int>> moves, int periodMs);
  // The board plays one side by itself: whenever that side is to move (after the other side's
  // move, or from a new game when it moves first), a legal move `delayMs` later, a capture when
  // there is one, chosen at random with `seed` among the rest.
  void SetReplySide(bool red, unsigned seed, int delayMs);
  // The board's own size: the grid plus a margin of one spacing around it.
  QSize sizeHint() const override;
  // An image of a piece for the window icon.
  QImage PieceImage(int code) const { return pieces_[code]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Grid origin (the top-left line crossing) in widget coordinates.
  QPoint Origin() const;
  // The board cell (row × 9 + column in board order) under a widget point, if any.
  std::optional<int> CellAt(QPoint point) const;
  // Widget position of a board cell's crossing.
  QPoint CrossingOf(int cell) const;
  void RenderPieces();
  // Moves the piece on `from` to `to`, sliding when animation is on.
  void MakeMove(int from, int to);
  // Puts a sliding piece down on its destination.
  void Land();
  void Animate();
  void PlayNext();
  void ScheduleReply();
  void Reply();
  void DrawBoard(QPainter& painter) const;

  int spacing_;
  bool flipped_;
  bool printMoves_;
  Position position_;
  std::optional<int> selected_;
  LastMoveMark mark_ = LastMoveMark::None;
  std::optional<std::pair<int, int>> lastMove_;  // from and to cell
  std::array<QImage, 14> pieces_;
  int radius_;

  struct Slide {
    int from = 0;
    int to = 0;
    int piece = kEmptyCell;
    QElapsedTimer clock;
  };
  int slideMs_ = 0;
  int stallMs_ = 0;
  std::optional<Slide> slide_;
  QTimer frameTimer_;
  std::vector<std::pair<int, int>> autoplay_;
  std::size_t autoplayNext_ = 0;
  int autoplayPeriodMs_ = 0;
  bool autoplayStarted_ = false;
  QTimer autoplayTimer_;
  bool redToMove_ = true;
  std::optional<bool> replyRed_;
  std::mt19937 replyRandom_;
  QTimer replyTimer_;
};
