#pragma once

// What the main dialog remembers between starts: the mode, the windows of the last run by title,
// the scheme last used for each window title, the battle sides, whether the live window was
// ignored, the notation, the dialog's position and the last save folder. The values live in a
// ChoiceStore: QSettings for the Qt dialog, an ini file beside the data folder on Windows.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "board/types.h"
#include "modes/run_config.h"
#include "ui/common/engine_texts.h"

namespace pellinor {

// Text values under keys such as "runMode" or "window1/0".
class ChoiceStore {
 public:
  virtual ~ChoiceStore() = default;
  virtual std::optional<std::string> Value(const std::string& key) const = 0;
  virtual void SetValue(const std::string& key, const std::string& value) = 0;
};

// A ChoiceStore in a UTF-8 ini file of one [Pellinor] section. Read once when made; every change
// rewrites the file through a temporary one, so that a crash leaves the old or the new file.
// Lines outside that section are not kept; a file that cannot be read starts empty.
class IniChoiceStore : public ChoiceStore {
 public:
  explicit IniChoiceStore(std::filesystem::path file);
  std::optional<std::string> Value(const std::string& key) const override;
  void SetValue(const std::string& key, const std::string& value) override;
  // False when the last change could not be written.
  bool ok() const { return ok_; }

 private:
  std::filesystem::path file_;
  std::map<std::string, std::string> values_;
  bool ok_ = true;
};

// The ini file of the Windows dialog: "Pellinor.ini" beside the data folder.
std::filesystem::path ChoiceFileBeside(const std::filesystem::path& dataFolder);

struct RememberedChoices {
  int runMode = 0;  // 0 record, 1 battle, 2 play
  // The titles of the windows the last run of runMode's panel watched; empty where none.
  std::array<std::string, kRunWindows> windowTitles;
  // The battle panel's sides of windows A and B, where chosen.
  std::array<std::optional<Side>, kRunWindows> sides;
  bool ignoreLive = false;
  int notation = 0;  // the index in the notation box
  std::optional<std::array<int, 2>> position;
  std::string saveFolder;  // UTF-8; empty when nothing was saved yet
  // Play mode: the engine program, the side it plays and its time per move.
  std::string enginePath;
  std::optional<Side> engineSide;
  std::optional<int> engineMoveTimeMs;
  // Its depth (0: none) and its options as written, one "Name=Value" per line.
  int engineDepth = 0;
  std::string engineOptions;
  // Which limit applied (before there was a choice: the depth when one was set) and the clock as
  // written.
  EngineLimitKind engineLimit = EngineLimitKind::MoveTime;
  std::string engineClock;
  // The game panel's analysis engine, and whether it was used.
  bool useAnalysis = false;
  std::string analysisPath;
};

RememberedChoices LoadChoices(const ChoiceStore& store);

// What a started run leaves for the next start: the dialog's mode index, its windows' titles
// (`titles`, of the run's windows 0 and 1), the scheme used for each title, the sides or the
// ignore box.
void RememberRun(ChoiceStore& store, int runMode, const RunConfig& config,
                 const std::array<std::string, kRunWindows>& titles);

// What a play run leaves besides RememberRun's: the engine's depth, its options, its limit and
// its clock as written.
void RememberEngineDetails(ChoiceStore& store, const EngineChoice& engine);

// The analysis box and path of a started run, whatever its mode.
void RememberAnalysis(ChoiceStore& store, bool use, const std::string& path);

// The scheme last used for a window of this title; empty when none was.
std::string RememberedScheme(const ChoiceStore& store, const std::string& windowTitle);

// What the dialog leaves when it closes: its position and the notation.
void RememberDialog(ChoiceStore& store, int x, int y, int notation);

void RememberSaveFolder(ChoiceStore& store, const std::string& folder);

// The key under which the scheme for a window title is kept: the title in URL-safe base64.
std::string SchemeKeyOf(const std::string& windowTitle);

}  // namespace pellinor
