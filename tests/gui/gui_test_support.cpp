#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <filesystem>

#include "modes/candidate_windows.h"
#include "ui/dialog_support.h"
#include "ui/vexmoor_app.h"

namespace pellinor::test {

BoxCatcher::BoxCatcher() {
  connect(&timer_, &QTimer::timeout, this, &BoxCatcher::Poll);
  timer_.start(10);
}

void BoxCatcher::Poll() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // A mark on the widget itself: a new box may take the address of a closed one.
    if (!widget->isVisible() || widget->property("caught").toBool()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      box->setProperty("caught", true);
      boxes.push_back({box->windowTitle().trimmed(), box->text(), box->parentWidget() != nullptr,
                       box->standardButtons(), box->icon()});
      QPointer<QMessageBox> guard(box);
      const QMessageBox::StandardButton answer =
          box->button(QMessageBox::Ok) != nullptr ? QMessageBox::Ok : this->answer;
      QTimer::singleShot(0, box, [guard, answer] {
        if (guard && guard->button(answer)) guard->button(answer)->click();
      });
    } else if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isModal()) {
      dialog->setProperty("caught", true);
      QPointer<QDialog> guard(dialog);
      QTimer::singleShot(0, dialog, [this, guard] {
        if (guard && onDialog) onDialog(guard);
      });
    }
  }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace pellinor::test

// Qt's offscreen platform, and a home of our own so that no setting lands in the real one.
int main(int argc, char** argv) {
  char home[] = "/tmp/pellinor-gui-home-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    std::string folder = std::string(home) + "/" + variable;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int result;
  {
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(pellinor::kOwnWindowClass));
    pellinor::RegisterDialogFonts();
    app.setFont(pellinor::DialogQFont(pellinor::kSongTi9));
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(home);
  return result;
}
