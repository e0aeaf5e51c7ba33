#include "ui/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "pellinor_version.h"
#include "ui/dialog_support.h"
#include "ui/static_link.h"

namespace pellinor {

namespace {

constexpr DialogFont kFont = kSongTi9;
constexpr int kIconPixels = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  using namespace about_id;
  setWindowTitle(Text("关于..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogQFont(kFont));
  setFixedSize(DluSize(kFont, 245, 111));
  auto place = [](QWidget* control, int id, int x, int y, int width, int height) {
    control->setGeometry(DluRect(kFont, x, y, width, height));
    if (id) SetControlId(control, id);
  };

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(kIconPixels, kIconPixels));
  icon->move(DluRect(kFont, 12, 20, 20, 20).topLeft());
  icon->resize(kIconPixels, kIconPixels);
  // Wider than the template's 37 units: the Latin name needs it.
  place(new QLabel(Text("《Pellinor》"), this), 0, 34, 20, 49, 8);
  place(new QLabel(Text(kVersionLineText), this), kVersionLine, 83, 20, 135, 8);
  place(new QLabel(Text(kSloganText), this), 0, 59, 35, 64, 8);
  place(new QLabel(Text(kReleaseLabel) + QString::fromUtf8(kPellinorVersion), this), kReleaseLine,
        59, 48, 120, 8);
  place(new QLabel(Text(kMakerText), this), kMakerLine, 23, 64, 191, 8);
  contactLink_ = new CStaticLink(this);
  contactLink_->setText(Text(kContactText));
  place(contactLink_, kContactLink, 23, 81, 123, 8);
  auto* ok = new QPushButton(Text("确定"), this);
  ok->setDefault(true);
  place(ok, kOk, 167, 78, 50, 16);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

}  // namespace pellinor
