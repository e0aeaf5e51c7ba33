#include "ui/board_diagram_widget.h"

#include <QPainter>
#include <algorithm>

#include "ui/dialog_support.h"

namespace pellinor {

CBoardDiagram::CBoardDiagram(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBoardDiagram::SetDiagram(const BoardDiagram& diagram) {
  if (diagram.board == diagram_.board && diagram.lastMove == diagram_.lastMove &&
      diagram.known == diagram_.known)
    return;
  diagram_ = diagram;
  update();
}

void CBoardDiagram::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor(0xf0, 0xd9, 0xa0));
  // One cell per intersection, with half a cell of margin around the lines.
  const double cell = std::min(width() / double(kColumns), height() / double(kRows));
  const double left = (width() - cell * kColumns) / 2 + cell / 2;
  const double top = (height() - cell * kRows) / 2 + cell / 2;
  const auto at = [&](int row, int col) { return QPointF(left + col * cell, top + row * cell); };

  painter.setPen(QPen(QColor(0x5a, 0x3a, 0x1a), 1));
  for (int row = 0; row < kRows; ++row) painter.drawLine(at(row, 0), at(row, kColumns - 1));
  for (int col = 0; col < kColumns; ++col) {
    // The river cuts the inner files.
    if (col == 0 || col == kColumns - 1) {
      painter.drawLine(at(0, col), at(kRows - 1, col));
    } else {
      painter.drawLine(at(0, col), at(4, col));
      painter.drawLine(at(5, col), at(kRows - 1, col));
    }
  }
  for (int top : {0, 7}) {
    painter.drawLine(at(top, 3), at(top + 2, 5));
    painter.drawLine(at(top, 5), at(top + 2, 3));
  }

  if (diagram_.lastMove) {
    const MoveRecord& move = *diagram_.lastMove;
    painter.setPen(QPen(QColor(0x20, 0x70, 0xd0), std::max(1.5, cell / 12)));
    painter.setBrush(Qt::NoBrush);
    const double half = cell * 0.47;
    for (const QPointF& centre : {at(move.fromRow, move.fromCol), at(move.toRow, move.toCol)})
      painter.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
  }

  QFont font = DialogQFont(kSongTi9);
  font.setPixelSize(std::max(6, static_cast<int>(cell * 0.6)));
  font.setBold(true);
  painter.setFont(font);
  const double radius = cell * 0.42;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const std::int32_t piece = diagram_.board[CellIndex(row, col)];
      const std::string glyph = DiagramGlyph(piece);
      if (glyph.empty()) continue;
      const QColor ink =
          PieceSide(piece) == Side::Red ? QColor(0xc0, 0x1c, 0x1c) : QColor(0x20, 0x20, 0x20);
      const QPointF centre = at(row, col);
      const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
      painter.setPen(QPen(ink, 1));
      painter.setBrush(QColor(0xfb, 0xf0, 0xd8));
      painter.drawEllipse(disc);
      painter.drawText(disc, Qt::AlignCenter, FromUtf8(glyph));
    }
  }
}

}  // namespace pellinor
