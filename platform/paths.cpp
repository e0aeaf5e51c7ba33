#include "platform/paths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/win32_text.h"
#endif

namespace pellinor {

namespace fs = std::filesystem;

namespace {

std::mutex folderMutex;
fs::path folderOverride;

bool IsWritableFolder(const fs::path& folder) {
#if defined(__unix__) || defined(__APPLE__)
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
#else
  (void)folder;
  return true;
#endif
}

#ifdef _WIN32
// %APPDATA%\Pellinor\data: Program Files, where the setup installs, is not the user's to write.
fs::path UserDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK)
    return fs::path(folder) / "Pellinor" / "data";
  return ExecutableDir() / "data";
}

// The setup writes its uninstaller beside the programs; the portable zip has none.
bool IsInstalledLayout(const fs::path& executableDir) {
  std::error_code error;
  return fs::is_regular_file(executableDir / "uninstall.exe", error);
}
#else
fs::path UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg != nullptr && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : "") / ".local" / "share";
  }
  return base / "pellinor" / "data";
}

// An installed copy (/usr/bin, /usr/local/bin, PREFIX/bin) has its guide under
// PREFIX/share/doc/pellinor; a build tree or an unpacked copy has not.
bool IsInstalledLayout(const fs::path& executableDir) {
  std::error_code error;
  return executableDir.filename() == "bin" &&
         fs::is_directory(executableDir.parent_path() / "share" / "doc" / "pellinor", error);
}
#endif

}  // namespace

fs::path ExecutableDir() {
  std::error_code error;
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fs::current_path(error);
    if (length < path.size()) {
      path.resize(length);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
#else
  auto exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::current_path(error);
  return exe.parent_path();
#endif
}

fs::path DataFolder() {
  {
    std::lock_guard lock(folderMutex);
    if (!folderOverride.empty()) return folderOverride;
  }
  const fs::path executableDir = ExecutableDir();
  // Installed programs never write beside themselves, even where they could (as root, say).
  if (IsInstalledLayout(executableDir)) return UserDataFolder();
  const fs::path beside = executableDir / "data";
  std::error_code error;
  if (fs::is_directory(beside, error)) return IsWritableFolder(beside) ? beside : UserDataFolder();
  if (fs::exists(beside, error)) return UserDataFolder();
  return IsWritableFolder(executableDir) ? beside : UserDataFolder();
}

fs::path UserGuideFile() {
  const fs::path executableDir = ExecutableDir();
#ifndef _WIN32
  if (IsInstalledLayout(executableDir))
    return executableDir.parent_path() / "share" / "doc" / "pellinor" / "ReadMe.html";
#endif
  return executableDir / "ReadMe.html";
}

void SetDataFolder(const fs::path& folder) {
  std::lock_guard lock(folderMutex);
  folderOverride = folder;
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace pellinor
