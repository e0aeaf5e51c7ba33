#pragma once

#include <QApplication>

namespace pellinor {

// The application object: names our windows' class, maps the dialogs' fonts to installed CJK
// fonts, and runs the main dialog modally; the program ends when it closes.
class CVexmoorApp : public QApplication {
  Q_OBJECT
 public:
  CVexmoorApp(int& argc, char** argv);

  // Connects to the window system and runs the main dialog; the process's exit status.
  int Run();
};

// Loads Qt's own Chinese translations (file dialogs, standard buttons) into the application; false
// when they are not installed (Debian's qt6-translations-l10n).
bool InstallQtTranslations(QCoreApplication& app);

// Maps the dialog templates' font names to Song/Ming style fonts that Debian installs.
void RegisterDialogFonts();

}  // namespace pellinor
