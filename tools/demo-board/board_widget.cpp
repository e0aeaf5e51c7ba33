/*
 * Draws a xiangqi board as a Qt widget whose pieces move by clicks, by a scripted move list, or by
 * a random legal reply for one side. All piece state lives in position_, 90 cells indexed row × 9
 * + column. Every move goes through MakeMove, which may leave a piece in flight in slide_ until
 * Land puts it down, so any later move or reset must first land or drop that slide. paintEvent
 * draws the board, the cached images from RenderPieces, the sliding piece, the last-move marks and
 * the selection, in that order. Three timers drive animation frames, autoplay and the delayed
 * reply, and redToMove_, flipped by each move, decides when the reply side acts.
 */
#include "board_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>

#include "rules/legal_moves.h"

namespace {

constexpr int kColumns = 9;
constexpr int kRows = 10;

// Strong dark-brown lines on light wood, as boards are usually drawn. The river's words stay
// within 22 of the board, too faint to count as edges at all.
const QColor kBoardColour(0xE9, 0xC7, 0x8B);
const QColor kLineColour(0x4A, 0x2C, 0x10);
const QColor kRiverTextColour(0xD3, 0xB1, 0x75);
const QColor kPieceFace(0xF6, 0xE7, 0xC6);
const QColor kPieceRim(0x8B, 0x5A, 0x2B);
const QColor kRedInk(0xB8, 0x10, 0x10);
const QColor kBlackInk(0x1E, 0x1E, 0x1E);
const QColor kSelection(0x1F, 0x6F, 0xD0);
const QColor kLastMoveTint(0xFF, 0xD8, 0x20, 0x60);
const QColor kLastMoveFrame(0x20, 0x90, 0x30);

// Characters by piece code: black rook … pawn, then red.
const char* const kGlyphs[14] = {"車", "馬", "象", "士", "將", "砲", "卒",
                                 "車", "馬", "相", "仕", "帥", "炮", "兵"};

// Codes 7 to 13 are red; black codes and the empty code 14 are not, so an empty cell counts as
// black here.
bool IsRed(int code) {
  return code >= 7 && code < kEmptyCell;
}

// Several CJK families are listed so that Qt can use whichever is installed; the size is in
// pixels, so it scales with the spacing.
QFont PieceFont(int pixelSize) {
  QFont font;
  font.setFamilies({"AR PL UMing TW", "AR PL UMing CN", "Noto Serif CJK TC", "Noto Sans CJK TC",
                    "Noto Sans CJK SC"});
  font.setPixelSize(pixelSize);
  font.setBold(true);
  return font;
}

}  // namespace

// Row 0 gets black's back rank and row 9 red's, red codes being black's plus 7; cannons go on rows
// 2 and 7 at columns 1 and 7, pawns on rows 3 and 6 at even columns. E.g. column 4 puts code 4 on
// cell 4 and code 11 on cell 85.
Position OpeningPosition() {
  Position p;
  p.fill(kEmptyCell);
  const int back[9] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
  for (int c = 0; c < kColumns; ++c) {
    p[c] = back[c];
    p[9 * 9 + c] = back[c] + 7;
  }
  p[2 * 9 + 1] = p[2 * 9 + 7] = 5;
  p[7 * 9 + 1] = p[7 * 9 + 7] = 12;
  for (int c = 0; c < kColumns; c += 2) {
    p[3 * 9 + c] = 6;
    p[6 * 9 + c] = 13;
  }
  return p;
}

// Digits skip that many empty cells, letters place a piece, and '/' closes a row, which must then
// be exactly nine columns wide; ten rows are required in all. E.g. "4k4" puts the black king on
// cell 4.
std::optional<Position> ParseFen(const std::string& fen) {
  Position p;
  p.fill(kEmptyCell);
  int row = 0, column = 0;
  // With no space in fen, find gives npos and substr keeps the whole string.
  for (char ch : fen.substr(0, fen.find(' '))) {
    if (ch == '/') {
      if (column != kColumns) return std::nullopt;
      ++row;
      column = 0;
      continue;
    }
    // Rejects an eleventh row before anything is written to p.
    if (row >= kRows) return std::nullopt;
    if (ch >= '1' && ch <= '9') {
      column += ch - '0';
      if (column > kColumns) return std::nullopt;
      continue;
    }
    int kind;
    // OR with 0x20 folds ASCII upper case to lower, so 'R' and 'r' both reach kind 0; the colour
    // comes back from ch below.
    switch (ch | 0x20) {
      case 'r':
        kind = 0;
        break;
      case 'n':
      case 'h':
        kind = 1;
        break;
      case 'b':
      case 'e':
        kind = 2;
        break;
      case 'a':
        kind = 3;
        break;
      case 'k':
        kind = 4;
        break;
      case 'c':
        kind = 5;
        break;
      case 'p':
        kind = 6;
        break;
      default:
        return std::nullopt;
    }
    // A piece after a full row is rejected here, before its index would spill into the next row.
    if (column >= kColumns) return std::nullopt;
    p[row * kColumns + column] = (ch >= 'A' && ch <= 'Z') ? kind + 7 : kind;
    ++column;
  }
  // Catches a short last row or fewer than ten rows, since the '/' check covers only the rows it
  // closes.
  if (row != kRows - 1 || column != kColumns) return std::nullopt;
  return p;
}

// RenderPieces runs in the body, after radius_ is set to 45% of spacing; with spacing 50 that is
// 22, giving 45-pixel piece images.
BoardWidget::BoardWidget(int spacing, bool flipped, bool printMoves, QWidget* parent)
    : QWidget(parent),
      spacing_(spacing),
      flipped_(flipped),
      printMoves_(printMoves),
      position_(OpeningPosition()),
      radius_(spacing * 45 / 100) {
  // DrawBoard fills the whole rect first, so Qt need not clear the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  RenderPieces();
  // The frame timer runs only while a piece slides: MakeMove starts it and Land stops it.
  frameTimer_.setInterval(10);
  connect(&frameTimer_, &QTimer::timeout, this, &BoardWidget::Animate);
  connect(&autoplayTimer_, &QTimer::timeout, this, &BoardWidget::PlayNext);
  replyTimer_.setSingleShot(true);
  connect(&replyTimer_, &QTimer::timeout, this, &BoardWidget::Reply);
}

// The delay is clamped to at least 1 ms, and ScheduleReply starts the timer at once if this side
// is already to move.
void BoardWidget::SetReplySide(bool red, unsigned seed, int delayMs) {
  replyRed_ = red;
  replyRandom_.seed(seed);
  replyTimer_.setInterval(std::max(1, delayMs));
  ScheduleReply();
}

void BoardWidget::ScheduleReply() {
  // replyRed_ stays empty until SetReplySide, so no reply is made before that.
  if (replyRed_ && *replyRed_ == redToMove_) replyTimer_.start();
}

// Checks the side again because a move or SetPosition may have changed who is to move since the
// timer started. It prefers captures and otherwise takes any legal move, picking uniformly with
// replyRandom_, so the same seed and the same sequence of calls give the same replies.
void BoardWidget::Reply() {
  if (!replyRed_ || *replyRed_ != redToMove_) return;
  pellinor::GamePosition game;
  std::copy(position_.begin(), position_.end(), game.board.begin());
  game.sideToMove = redToMove_ ? pellinor::Side::Red : pellinor::Side::Black;
  const std::vector<pellinor::MoveRecord> legal = pellinor::LegalMoves(game);
  if (legal.empty()) return;  // mate or stalemate
  std::vector<pellinor::MoveRecord> captures;
  for (const pellinor::MoveRecord& move : legal)
    if (position_[move.toRow * kColumns + move.toCol] != kEmptyCell) captures.push_back(move);
  const std::vector<pellinor::MoveRecord>& choice = captures.empty() ? legal : captures;
  const pellinor::MoveRecord move =
      choice[std::uniform_int_distribution<std::size_t>(0, choice.size() - 1)(replyRandom_)];
  // Goes through MakeMove like a click, which flips redToMove_, so ScheduleReply there does not
  // start another reply for this side.
  MakeMove(move.fromRow * kColumns + move.fromCol, move.toRow * kColumns + move.toCol);
}

// Negative values clamp to 0; a slideMs_ of 0 makes moves jump.
void BoardWidget::SetAnimation(int slideMs, int stallMs) {
  slideMs_ = std::max(0, slideMs);
  stallMs_ = std::max(0, stallMs);
}

// Only stores the list and resets the index; playing starts with the first left click in
// mousePressEvent.
void BoardWidget::SetAutoplay(std::vector<std::pair<int, int>> moves, int periodMs) {
  autoplay_ = std::move(moves);
  autoplayNext_ = 0;
  autoplayPeriodMs_ = std::max(1, periodMs);
}

void BoardWidget::PlayNext() {
  // After the last move the timer stops and a slide still running is landed, so the final position
  // is whole before "autoplay done" is printed.
  if (autoplayNext_ >= autoplay_.size()) {
    autoplayTimer_.stop();
    Land();
    if (printMoves_) {
      std::printf("autoplay done\n");
      std::fflush(stdout);
    }
    return;
  }
  // The index moves on before MakeMove, so each entry is played once.
  const auto [from, to] = autoplay_[autoplayNext_++];
  MakeMove(from, to);
}

// Lands any slide still in flight first, so a new move never starts while a piece is missing from
// position_. An empty source cell does nothing. With animation the piece leaves from at once but
// reaches to only when Land runs, and whatever stands on to stays until then.
void BoardWidget::MakeMove(int from, int to) {
  Land();
  if (position_[from] == kEmptyCell) return;
  selected_.reset();
  if (slideMs_ > 0) {
    slide_ = Slide{from, to, position_[from], {}};
    slide_->clock.start();
    // Emptying the source now keeps paintEvent from drawing the piece twice, standing and sliding.
    position_[from] = kEmptyCell;
    frameTimer_.start();
  } else {
    position_[to] = position_[from];
    position_[from] = kEmptyCell;
  }
  lastMove_ = std::pair{from, to};
  // The side to move becomes the colour opposite the piece just moved, read from the slide while
  // it has not landed; this follows the mover, not turn order.
  redToMove_ = !IsRed(slide_ ? slide_->piece : position_[to]);
  ScheduleReply();
  if (printMoves_) {
    // Rows and columns as seen in the window, row 0 at the top.
    auto seen = [&](int c) { return flipped_ ? 89 - c : c; };
    std::printf("move %d %d %d %d\n", seen(from) / 9, seen(from) % 9, seen(to) / 9, seen(to) % 9);
    std::fflush(stdout);
  }
  update();
}

void BoardWidget::Land() {
  if (!slide_) return;
  // Writing to to is the capture: it overwrites whatever stood there.
  position_[slide_->to] = slide_->piece;
  slide_.reset();
  frameTimer_.stop();
  update();
}

void BoardWidget::Animate() {
  // The slide ends only after slideMs_ plus stallMs_, because paintEvent holds the piece for
  // stallMs_ halfway; before that each tick just repaints.
  if (slide_ && slide_->clock.elapsed() >= slideMs_ + stallMs_) Land();
  update();
}

// Drops a running slide without landing it, since the new position replaces the board; red moves
// first afterwards, and a pending reply is stopped before one is scheduled for the new game.
void BoardWidget::SetPosition(const Position& position) {
  slide_.reset();
  frameTimer_.stop();
  position_ = position;
  selected_.reset();
  lastMove_.reset();
  redToMove_ = true;
  replyTimer_.stop();
  ScheduleReply();
  update();
}

QSize BoardWidget::sizeHint() const {
  // The grid spans 8 by 9 spacings, and one spacing of margin on each side makes 10 by 11; spacing
  // 50 gives 500 × 550.
  return {10 * spacing_, 11 * spacing_};
}

// Centres that box in the widget, never past the left or top edge when the widget is smaller, then
// steps in by the margin. E.g. width 700, spacing 50: (700 − 500) / 2 + 50 = 150.
QPoint BoardWidget::Origin() const {
  QSize board = sizeHint();
  return {std::max(0, (width() - board.width()) / 2) + spacing_,
          std::max(0, (height() - board.height()) / 2) + spacing_};
}

QPoint BoardWidget::CrossingOf(int cell) const {
  int row = cell / kColumns, column = cell % kColumns;
  if (flipped_) {
    row = kRows - 1 - row;
    column = kColumns - 1 - column;
  }
  return Origin() + QPoint(column * spacing_, row * spacing_);
}

// Rounds to the nearest crossing by adding half a spacing before dividing, then accepts only
// points within radius_ of it. E.g. spacing 50, radius 22, local (60, 10): column 1, row 0, offset
// (10, 10), 200 ≤ 484, so cell 1; local (70, 10) gives offset (20, 10), 500 > 484, so no cell.
std::optional<int> BoardWidget::CellAt(QPoint point) const {
  QPoint local = point - Origin();
  int column = (local.x() + spacing_ / 2) / spacing_;
  int row = (local.y() + spacing_ / 2) / spacing_;
  // The negative checks are needed because integer division truncates toward zero, so points
  // somewhat left of or above the grid would otherwise round to column or row 0.
  if (local.x() < -spacing_ / 2 || local.y() < -spacing_ / 2 || column >= kColumns || row >= kRows)
    return std::nullopt;
  QPoint offset = local - QPoint(column * spacing_, row * spacing_);
  if (offset.x() * offset.x() + offset.y() * offset.y() > radius_ * radius_) return std::nullopt;
  if (flipped_) {
    row = kRows - 1 - row;
    column = kColumns - 1 - column;
  }
  return row * kColumns + column;
}

// Each piece is drawn once into its own image. The disc's outline is drawn without antialiasing,
// so every pixel of the image is either fully opaque or fully transparent: a piece then looks the
// same over any part of the board.
void BoardWidget::RenderPieces() {
  const int size = 2 * radius_ + 1;
  for (int code = 0; code < 14; ++code) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPieceRim);
    // Drawn before Antialiasing is turned on, so this rim disc alone sets the outline; the
    // antialiased face, ring and glyph lie inside it.
    painter.drawEllipse(QRectF(0, 0, size, size));
    const QColor ink = IsRed(code) ? kRedInk : kBlackInk;
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centre = size / 2.0;
    const qreal face = radius_ * 0.86;
    painter.setBrush(kPieceFace);
    painter.drawEllipse(QPointF(centre, centre), face, face);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, std::max(1.0, radius_ / 14.0)));
    painter.drawEllipse(QPointF(centre, centre), face * 0.84, face * 0.84);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(PieceFont(static_cast<int>(radius_ * 1.15)));
    painter.setPen(ink);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(kGlyphs[code]));
    painter.end();
    // Keep the outline binary whatever the paint engine did at the disc's edge.
    for (int y = 0; y < size; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < size; ++x)
        if (qAlpha(line[x]) != 255) line[x] = 0;
    }
    pieces_[code] = image;
  }
}

// Draws the same board whether or not flipped_ is set; only pieces go through CrossingOf.
void BoardWidget::DrawBoard(QPainter& painter) const {
  painter.fillRect(rect(), kBoardColour);
  const QPoint o = Origin();
  const int s = spacing_;
  // Line width grows with spacing, one pixel per 28, never below 1.
  const int line = std::max(1, s / 28);
  painter.setPen(QPen(kLineColour, line, Qt::SolidLine, Qt::FlatCap));
  auto at = [&](qreal column, qreal row) { return QPointF(o.x() + column * s, o.y() + row * s); };
  // An outer frame, then the grid: ten rows, the columns broken by the river except at the edges.
  const int gap = std::max(3, s / 10);
  painter.save();
  // The frame is about twice as thick and lies gap pixels outside the outer grid lines; save and
  // restore give the thin pen back for the grid.
  painter.setPen(QPen(kLineColour, line * 2 + 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.drawRect(QRect(o - QPoint(gap, gap), QSize(8 * s + 2 * gap, 9 * s + 2 * gap)));
  painter.restore();
  for (int row = 0; row < kRows; ++row) painter.drawLine(at(0, row), at(8, row));
  for (int column = 0; column < kColumns; ++column) {
    if (column == 0 || column == 8) {
      painter.drawLine(at(column, 0), at(column, 9));
    } else {
      // Inner columns stop at row 4 and resume at row 5, leaving the river open.
      painter.drawLine(at(column, 0), at(column, 4));
      painter.drawLine(at(column, 5), at(column, 9));
    }
  }
  // Palace diagonals.
  for (int top : {0, 7}) {
    painter.drawLine(at(3, top), at(5, top + 2));
    painter.drawLine(at(5, top), at(3, top + 2));
  }
  // Position marks beside the cannon and pawn points.
  const int d = std::max(2, s / 12), l = std::max(3, s / 6);
  auto mark = [&](int column, int row) {
    QPointF c = at(column, row);
    for (int sx : {-1, 1}) {
      // On the edge columns the marks that would point off the board are skipped.
      if ((column == 0 && sx < 0) || (column == 8 && sx > 0)) continue;
      for (int sy : {-1, 1}) {
        QPointF corner = c + QPointF(sx * d, sy * d);
        painter.drawLine(corner, corner + QPointF(sx * l, 0));
        painter.drawLine(corner, corner + QPointF(0, sy * l));
      }
    }
  };
  for (int row : {2, 7}) {
    mark(1, row);
    mark(7, row);
  }
  for (int row : {3, 6})
    for (int column = 0; column < kColumns; column += 2) mark(column, row);
  // The river's words.
  QFont font = PieceFont(s * 6 / 10);
  font.setBold(false);
  painter.setFont(font);
  painter.setPen(kRiverTextColour);
  // The two phrases are centred in the river between columns 1 to 4 and 4 to 7.
  painter.drawText(QRectF(at(1, 4), at(4, 5)), Qt::AlignCenter, QStringLiteral("楚  河"));
  painter.drawText(QRectF(at(4, 4), at(7, 5)), Qt::AlignCenter, QStringLiteral("漢  界"));
}

// Paints in layers: board, standing pieces, the sliding piece over them, then the last-move marks
// and the selection on top, so a tint lies over the pieces it covers.
void BoardWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawBoard(painter);
  for (int cell = 0; cell < 90; ++cell) {
    if (position_[cell] == kEmptyCell) continue;
    painter.drawImage(CrossingOf(cell) - QPoint(radius_, radius_), pieces_[position_[cell]]);
  }
  if (slide_) {
    // The first half of the way, a stop, then the rest.
    const qint64 t = slide_->clock.elapsed();
    const double half = slideMs_ / 2.0;
    // Distance travelled in ms: real time for the first half, held at half during the stall, then
    // real time less the stall. E.g. slideMs_ 200, stallMs_ 100, t 250: moved is 150 and share
    // 0.75. slide_ exists only when slideMs_ > 0, so the division is never by zero.
    const double moved = t < half ? t : t < half + stallMs_ ? half : t - stallMs_;
    // Capped at 1, so the piece waits on its destination until Animate lands it.
    const double share = std::min(1.0, moved / slideMs_);
    const QPointF from = CrossingOf(slide_->from), to = CrossingOf(slide_->to);
    const QPointF at = from + (to - from) * share;
    painter.drawImage(QPoint(qRound(at.x()), qRound(at.y())) - QPoint(radius_, radius_),
                      pieces_[slide_->piece]);
  }
  // Marks appear only once the slide has landed.
  if (lastMove_ && mark_ != LastMoveMark::None && !slide_) {
    const auto [from, to] = *lastMove_;
    const int half = spacing_ / 2;
    for (int cell : {from, to}) {
      const QRect square(CrossingOf(cell) - QPoint(half, half), QSize(2 * half, 2 * half));
      if (mark_ == LastMoveMark::Tint) {
        painter.fillRect(square, kLastMoveTint);
      } else if (mark_ == LastMoveMark::Frame) {
        painter.setPen(QPen(kLastMoveFrame, std::max(2, spacing_ / 20)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square.adjusted(1, 1, -2, -2));
      } else if (cell == from) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kLastMoveFrame);
        const int r = std::max(3, spacing_ / 8);
        painter.drawEllipse(CrossingOf(cell), r, r);
      }
    }
  }
  if (selected_) {
    // Corner brackets just outside the selected piece.
    const QPoint c = CrossingOf(*selected_);
    // The brackets sit a little outside radius_, their arms pointing back toward the piece.
    const int r = radius_ + std::max(2, spacing_ / 20), l = std::max(3, spacing_ / 6);
    painter.setPen(QPen(kSelection, std::max(2, spacing_ / 25)));
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        QPoint corner = c + QPoint(sx * r, sy * r);
        painter.drawLine(corner, corner - QPoint(sx * l, 0));
        painter.drawLine(corner, corner - QPoint(0, sy * l));
      }
  }
}

// While an autoplay list waits, the first left click only starts it, playing one move at once and
// the rest each period. Otherwise a click on an empty cell with nothing selected does nothing, a
// second click on the selected cell clears it, a click on a piece of the selected one's side moves
// the selection, and anything else is a move.
void BoardWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!autoplay_.empty() && !autoplayStarted_) {
    autoplayStarted_ = true;
    autoplayTimer_.start(autoplayPeriodMs_);
    PlayNext();
    return;
  }
  std::optional<int> cell = CellAt(event->position().toPoint());
  if (!cell) return;
  const int piece = position_[*cell];
  if (!selected_ || *selected_ == *cell) {
    selected_ = (!selected_ && piece != kEmptyCell) ? cell : std::nullopt;
  } else if (piece != kEmptyCell && IsRed(piece) == IsRed(position_[*selected_])) {
    selected_ = cell;  // another piece of the same side
  } else {
    MakeMove(*selected_, *cell);
    return;
  }
  update();
}
