// Writes the application's icon, drawn by the same code as the dialogs' window icon, as the PNG
// files of an icon theme:
//   pellinor_render_icons DIR NAME SIZE...   ->   DIR/SIZExSIZE/apps/NAME.png

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/dialog_support.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: pellinor_render_icons DIR NAME SIZE...\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = pellinor::AppIcon();
  for (int i = 3; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
    if (!ok || size <= 0) {
      std::fprintf(stderr, "pellinor_render_icons: bad size '%s'\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.size() != QSize(size, size) || !QDir().mkpath(dir) || !pixmap.save(file, "PNG")) {
      std::fprintf(stderr, "pellinor_render_icons: cannot write %s\n", file.toLocal8Bit().data());
      return 1;
    }
  }
  return 0;
}
