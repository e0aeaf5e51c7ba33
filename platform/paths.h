#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pellinor {

// The folder that holds the running executable.
std::filesystem::path ExecutableDir();

// The folder that holds the scheme files: data/ beside the executable, or the user's data folder
// where that folder cannot be created or written, and always for an installed copy (a package's
// PREFIX/bin with PREFIX/share/doc/pellinor; on Windows, a folder with the setup's uninstall.exe).
// The user's data folder is $XDG_DATA_HOME/pellinor/data (by default
// ~/.local/share/pellinor/data), on Windows %APPDATA%\Pellinor\data.
std::filesystem::path DataFolder();
// The user guide: ReadMe.html beside the executable, or for an installed copy on Linux
// PREFIX/share/doc/pellinor/ReadMe.html.
std::filesystem::path UserGuideFile();

// Tests and tools may point the data folder elsewhere; an empty path restores the default.
void SetDataFolder(const std::filesystem::path& folder);

// A path from UTF-8 text, whatever the system's narrow encoding (the ANSI code page on Windows).
std::filesystem::path Utf8Path(const std::string& utf8);

// The program's arguments in UTF-8: argv itself on POSIX systems; on Windows, where argv is in
// the ANSI code page and loses every other character, the UTF-16 command line converted.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace pellinor
