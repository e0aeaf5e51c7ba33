#include "ui/dialog_support.h"

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace pellinor {

namespace {

int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>((static_cast<long long>(value) * numerator * 2 + denominator) /
                          (2LL * denominator));
}

QPixmap DrawPiece(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor red(0xc0, 0x1c, 0x1c);
  QRectF disc(0.5, 0.5, size - 1.0, size - 1.0);
  painter.setPen(QPen(red, std::max(1.0, size / 16.0)));
  painter.setBrush(QColor(0xf3, 0xdc, 0xa8));
  painter.drawEllipse(disc);
  if (size >= 24) {
    double inset = size / 9.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(red, std::max(1.0, size / 32.0)));
    painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
  }
  QFont font(QString::fromUtf8("宋体"));
  font.setPixelSize(size * 11 / 20);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(red);
  painter.drawText(disc, Qt::AlignCenter, QString::fromUtf8("帥"));
  return pixmap;
}

}  // namespace

QFont DialogQFont(const DialogFont& font) {
  return QFont(QString::fromUtf8(font.family), font.pointSize);
}

QRect DluRect(const DialogFont& font, int x, int y, int width, int height) {
  int left = MulDiv(x, font.baseWidth, 4);
  int top = MulDiv(y, font.baseHeight, 8);
  return QRect(left, top, MulDiv(x + width, font.baseWidth, 4) - left,
               MulDiv(y + height, font.baseHeight, 8) - top);
}

QSize DluSize(const DialogFont& font, int width, int height) {
  return QSize(MulDiv(width, font.baseWidth, 4), MulDiv(height, font.baseHeight, 8));
}

void SetControlId(QWidget* control, int id) {
  control->setObjectName(QString::number(id));
}

QWidget* DlgItem(const QWidget* dialog, int id) {
  return dialog->findChild<QWidget*>(QString::number(id));
}

void ShowMessageBox(const QString& text, const QString& caption) {
  // Qt puts the application's name into an empty window title; a blank keeps it empty.
  QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QStringLiteral(" ") : caption, text,
                  QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
  box.exec();
}

QString CutText(const QString& text, int count) {
  if (text.size() <= count) return text;
  if (count > 0 && text.at(count - 1).isHighSurrogate()) --count;
  return text.left(count);
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawPiece(size));
  return icon;
}

}  // namespace pellinor
