#include "ui/static_link.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QUrl>

namespace pellinor {

CStaticLink::CStaticLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
}

bool CStaticLink::Open(const QString& target) {
  if (target.isEmpty() || !QDesktopServices::openUrl(QUrl(target))) return false;
  textColour = QColor(kVisitedColour);
  update();
  return true;
}

bool CStaticLink::OpenLink() {
  if (Open(linkTarget)) return true;
  linkTarget = text();
  if (Open(linkTarget)) return true;
  QApplication::beep();
  return false;
}

void CStaticLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(textColour);
  painter.setFont(font());
  const QRect textRect = fontMetrics().boundingRect(contentsRect(), alignment(), text());
  painter.drawText(contentsRect(), alignment(), text());
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = textRect.adjusted(-1, -1, 1, 1) & rect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
  // Only the release counts, wherever the button went down.
  if (event->button() == Qt::LeftButton) OpenLink();
}

void CStaticLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space)
    OpenLink();
  else
    QLabel::keyPressEvent(event);
}

void CStaticLink::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  update();
}

void CStaticLink::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
}

}  // namespace pellinor
