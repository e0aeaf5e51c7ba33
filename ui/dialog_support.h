#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

class QFont;
class QIcon;

namespace pellinor {

// A dialog template's font and the dialog base units that Windows derives from it at 96 DPI:
// horizontal units are base width / 4 pixels, vertical units base height / 8.
struct DialogFont {
  const char* family;
  int pointSize;
  int baseWidth;
  int baseHeight;
};
// "宋体" maps to a Song/Ming CJK font; the application registers the substitutes.
inline constexpr DialogFont kSongTi9{"宋体", 9, 6, 12};
inline constexpr DialogFont kShellDlg8{"MS Shell Dlg", 8, 6, 13};

QFont DialogQFont(const DialogFont& font);
// A rectangle given in dialog units, in pixels.
QRect DluRect(const DialogFont& font, int x, int y, int width, int height);
QSize DluSize(const DialogFont& font, int width, int height);

// Controls carry their dialog id as object name, so that code and tests find them as the
// dialogs' templates name them.
void SetControlId(QWidget* control, int id);
QWidget* DlgItem(const QWidget* dialog, int id);
template <typename T>
T* DlgItem(const QWidget* dialog, int id) {
  return qobject_cast<T*>(DlgItem(dialog, id));
}

// A message box with no owner, the given caption and text, and an OK button; returns when it was
// closed.
void ShowMessageBox(const QString& text, const QString& caption);

// The first `count` characters of `text`, never splitting a surrogate pair.
QString CutText(const QString& text, int count);

// A UTF-8 literal as a QString.
inline QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

inline QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// The program's icon: a red xiangqi piece.
QIcon AppIcon();

}  // namespace pellinor
