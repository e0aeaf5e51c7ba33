#pragma once

// Board programs on the fake window system: each shows a position drawn by the test renderer in a
// window of its own, turned as the program shows it, and plays a move when it is clicked on one of
// its pieces and then on a cell, as board programs do. Programs also move when the test plays for
// their user or engine.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/orientation.h"
#include "board/recognition_scheme.h"
#include "rules/game_position.h"
#include "tests/support/fake_window_system.h"

namespace pellinor::test {

class FakeBoardPrograms;

class FakeBoardProgram {
 public:
  WindowHandle window() const { return window_; }
  GamePosition position() const;
  // Plays a move (board coordinates) as the program's user or engine would, legal or not.
  void Play(const MoveRecord& move);
  // The moves that clicks made, in board coordinates.
  std::vector<MoveRecord> clickedMoves() const;

 private:
  friend class FakeBoardPrograms;
  FakeBoardProgram(FakeWindowSystem& system, Orientation view, const std::string& title);
  void Show();
  void OnClick(std::uint32_t lParam);

  FakeWindowSystem& system_;
  Orientation view_;
  WindowHandle window_ = 0;
  std::mutex showMutex_;  // taken before mutex_
  mutable std::mutex mutex_;
  GamePosition position_;
  int pickedCell_ = -1;  // the window cell clicked first, until the second click
  std::vector<MoveRecord> clicked_;
};

// The programs of one fake window system; it routes the system's mouse messages to them.
class FakeBoardPrograms {
 public:
  explicit FakeBoardPrograms(FakeWindowSystem& system);
  ~FakeBoardPrograms();

  FakeBoardProgram& Start(Orientation view = Orientation::RedAtBottom,
                          const std::string& title = "象棋");
  // The scheme learned from the programs' look (the same for all of them), with the click centres
  // of their board windows.
  static const RecognitionScheme& Scheme();

 private:
  FakeWindowSystem& system_;
  std::vector<std::unique_ptr<FakeBoardProgram>> programs_;
};

}  // namespace pellinor::test
