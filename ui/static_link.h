#pragma once

#include <QColor>
#include <QLabel>

namespace pellinor {

// A static text that behaves as a hyperlink: blue and underlined, a hand cursor, opened through
// the desktop's handler by a click or the Space key, purple once opened.
class CStaticLink : public QLabel {
  Q_OBJECT
 public:
  static constexpr QRgb kUnvisitedColour = 0x0000FF;
  static constexpr QRgb kVisitedColour = 0x800080;

  explicit CStaticLink(QWidget* parent = nullptr);

  // What to open; when empty the link opens its own text.
  QString linkTarget;
  QColor textColour{kUnvisitedColour};

  // True when a target was opened; otherwise beeps.
  bool OpenLink();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool Open(const QString& target);
};

}  // namespace pellinor
