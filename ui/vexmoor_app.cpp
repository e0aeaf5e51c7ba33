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

// Texts of Qt's file dialog that Qt's own Chinese translations leave in English.
class QtTextGaps : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    struct Gap {
      const char* context;
      const char* source;
      const char* text;
    };
    static constexpr Gap kGaps[] = {
        {"QAbstractFileIconProvider", "Folder", "文件夹"},
        {"QAbstractFileIconProvider", "File", "文件"},
        {"QAbstractFileIconProvider", "Drive", "驱动器"},
        {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
        {"QAbstractFileIconProvider", "Unknown", "未知"},
        {"QFileSystemModel", "Unknown", "未知"},
        {"QFileSystemModel", "%1 bytes", "%1 字节"},
    };
    for (const Gap& gap : kGaps)
      if (qstrcmp(context, gap.context) == 0 && qstrcmp(source, gap.source) == 0)
        return QString::fromUtf8(gap.text);
    return {};
  }
};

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
  InstallQtTranslations(*this);
  setWindowIcon(AppIcon());
}

bool InstallQtTranslations(QCoreApplication& app) {
  // Qt's own dialogs (the file dialog) speak Chinese, and show dates and sizes as in China.
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(&app);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // Asked first, as the translator installed last.
  return app.installTranslator(translator) && app.installTranslator(new QtTextGaps(&app));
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
