#pragma once

#include <QWidget>

#include "ui/common/board_diagram.h"

namespace pellinor {

// A small xiangqi board: the lines, the river and palaces, the pieces as Chinese characters in
// discs (red and black), and the last move's from and to cells marked.
class CBoardDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit CBoardDiagram(QWidget* parent = nullptr);

  void SetDiagram(const BoardDiagram& diagram);
  const BoardDiagram& diagram() const { return diagram_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BoardDiagram diagram_;
};

}  // namespace pellinor
