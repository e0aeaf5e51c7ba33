#pragma once

#include <QDialog>

namespace pellinor {

class CStaticLink;

namespace about_id {
constexpr int kOk = 1;
constexpr int kMakerLine = 1039;
constexpr int kVersionLine = 1040;
constexpr int kContactLink = 1035;
}  // namespace about_id

inline constexpr char kVersionLineText[] = "代号: Tarn    版本号: 0.1";
inline constexpr char kContactText[] = "mailto:pellinor@example.org";

// The about box: icon, name, version, slogan, maker and a contact link.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  CStaticLink* contactLink() const { return contactLink_; }

 private:
  CStaticLink* contactLink_ = nullptr;
};

}  // namespace pellinor
