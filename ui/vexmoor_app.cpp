#include "ui/vexmoor_app.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "modes/candidate_windows.h"
#include "ui/common/run_texts.h"
#include "ui/dialog_support.h"
#include "ui/vexmoor_dlg.h"

#ifdef PELLINOR_HAVE_X11
#include "platform/x11/x11_window_system.h"
#endif

namespace pellinor {

namespace {

inline constexpr char kNoWindowSystemText[] = "无法连接到窗口系统：";

}  // namespace

void RegisterDialogFonts() {
  const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
  QFont::insertSubstitutions(QString::fromUtf8(kSongTi9.family), song);
  QFont::insertSubstitutions(QString::fromUtf8(kShellDlg8.family), song);
}

CVexmoorApp::CVexmoorApp(int& argc, char** argv) : QApplication(argc, argv) {
  // On X11 the application name becomes the class of every window we open.
  setApplicationName(QString::fromUtf8(kOwnWindowClass));
  RegisterDialogFonts();
  setFont(DialogQFont(kSongTi9));
  // Qt's own dialogs (the file dialog) speak Chinese where Qt's translations are installed.
  auto* translator = new QTranslator(this);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(translator);
  setWindowIcon(AppIcon());
}

int CVexmoorApp::Run() {
  std::string error = "no X11 backend in this build";
  std::unique_ptr<WindowSystem> system;
#ifdef PELLINOR_HAVE_X11
  system = CreateX11WindowSystem({}, &error);
#endif
  if (!system) {
    ShowMessageBox(Text(kNoWindowSystemText) + FromUtf8(error), Text(kErrorCaption));
    return 1;
  }
  CVexmoorDlg dialog(*system);
  dialog.exec();
  return 0;
}

}  // namespace pellinor
