#pragma once

// The fixture of the end-to-end tests with XBoard: an Xvfb server of the test's own, the X11
// backend on it, a scheme folder in its home, and ways to start XBoards and pellinor-cli runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_window_system.h"
#include "tests/e2e/xboard_games.h"

namespace pellinor::test {

class XBoardGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::string error;
    system_ = CreateX11WindowSystem(server_.display(), &error);
    ASSERT_TRUE(system_) << error;
    std::filesystem::create_directories(dataFolder_);
  }

  std::unique_ptr<EngineXBoard> StartXBoard(const std::string& name,
                                            const std::vector<std::string>& arguments,
                                            const XBoardPace& pace = {}) {
    std::string error;
    auto board = EngineXBoard::Start(server_, *system_, name, pace, arguments, &error);
    EXPECT_TRUE(board) << error;
    return board;
  }

  std::unique_ptr<CliRun> StartCli(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--data", dataFolder_.string()});
    std::string error;
    auto run = CliRun::Start(server_, arguments, &error);
    EXPECT_TRUE(run) << error;
    return run;
  }

  // The user learned the scheme once, from an XBoard showing the opening.
  void LearnFromAnXBoard() {
    auto board = StartXBoard("learn", OneEngine());
    ASSERT_TRUE(board);
    std::string error;
    ASSERT_TRUE(LearnScheme(server_, board->window(), dataFolder_, &error)) << error;
    EXPECT_TRUE(board->Quit());
  }

  XvfbServer server_;
  std::unique_ptr<WindowSystem> system_;
  std::filesystem::path dataFolder_ = server_.home() / "schemes";
};

}  // namespace pellinor::test
