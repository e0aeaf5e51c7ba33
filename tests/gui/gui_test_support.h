#pragma once

// Support for the dialog tests on Qt's offscreen platform: a catcher that answers the message
// boxes and other modal dialogs as they open, and a wait that keeps the event loop running.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <vector>

namespace pellinor::test {

struct CaughtBox {
  QString caption;  // as the user sees it: a blank title reads empty
  QString text;
  bool hasOwner = false;
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Presses OK on every message box that opens and hands every other modal dialog to `onDialog`
// (which must close it), checking every 10 ms.
class BoxCatcher : public QObject {
 public:
  BoxCatcher();
  std::function<void(QWidget*)> onDialog;
  std::vector<CaughtBox> boxes;
  // How a box without an OK button (a question) is answered.
  QMessageBox::StandardButton answer = QMessageBox::Discard;

 private:
  void Poll();
  QTimer timer_;
};

// Collects the URLs that the desktop services hand to it.
class UrlReceiver : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace pellinor::test
