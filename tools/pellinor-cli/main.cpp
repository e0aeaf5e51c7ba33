// pellinor-cli: board reading and game following for scripts and tests, without the dialogs.
//
//   pellinor-cli windows
//   pellinor-cli schemes
//   pellinor-cli learn  --window ID --name NAME
//   pellinor-cli read   --window ID --scheme NAME
//   pellinor-cli follow --window ID --scheme NAME --xqf FILE [--seconds N] [--notation N]
//   pellinor-cli record ... and pellinor-cli battle ... (run_mode_commands.h)
//   pellinor-cli --version
//
// Common options: --display NAME (the X display; default $DISPLAY), --data DIR (the scheme
// folder; default the application's) and --verbose (the log on stderr). Errors are one line on
// stderr and a non-zero exit status.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "following/board_watcher.h"
#include "following/frame_reader.h"
#include "modes/candidate_windows.h"
#include "modes/run_config.h"
#include "pellinor_version.h"
#include "platform/log.h"
#include "platform/native_window_system.h"
#include "platform/paths.h"
#include "records/xqf_writer.h"
#include "tools/pellinor-cli/cli_common.h"
#include "tools/pellinor-cli/run_mode_commands.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;
using namespace cli;

constexpr int kLocateAttempts = 10;
constexpr auto kPollInterval = 50ms;

constexpr char kUsage[] =
    "usage: pellinor-cli windows\n"
    "       pellinor-cli schemes\n"
    "       pellinor-cli learn  --window ID --name NAME\n"
    "       pellinor-cli read   --window ID --scheme NAME\n"
    "       pellinor-cli help | --help | --version\n"
    "options for every command: --display NAME, --data DIR, --verbose (the log on stderr)\n"
    "moves are printed as cells \"piece fromRow fromCol toRow toCol\" (red at the bottom) unless\n"
    "--notation asks for ICCS (h2e2) or Chinese notation (--notation chinese)\n"
    "exit status: 0 done, 1 failed, 2 a malformed command line\n";

constexpr char kChineseUsage[] =
    "用法：pellinor-cli windows\n"
    "      pellinor-cli schemes\n"
    "      pellinor-cli learn  --window 窗口号 --name 方案名\n"
    "      pellinor-cli read   --window 窗口号 --scheme 方案名\n"
    "      pellinor-cli help | --help | --version\n"
    "每个命令都可加：--display 显示器、--data 文件夹、--verbose（日志写到标准错误）\n"
    "着法按格子打印：“棋子 起行 起列 到行 到列”（红方在下）；--notation iccs 打印 ICCS（h2e2），\n"
    "--notation chinese 打印中文记法（炮二平五）\n"
    "退出码：0 完成，1 失败，2 命令行有误\n";

int RunTool(const CommandLine& line);
int ListSchemeNames(const CommandLine& line);

// Every command: its options and what runs it.
struct Command {
  CommandOptions options;
  int (*run)(const CommandLine&);
};

const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"windows", {{}, RunTool}},
      {"schemes", {{}, ListSchemeNames}},
      {"learn", {{{"--window", "--name"}, {}, {}}, RunTool}},
      {"read", {{{"--window", "--scheme"}, {}, {}}, RunTool}},
      {"follow",
       {{{"--window", "--scheme", "--xqf"}, {"--pgn", "--seconds", "--notation", "--analyse"}, {}},
        RunModeCommand}},
      {"record",
       {{{"--game", "--game-scheme"},
         {"--live", "--live-scheme", "--xqf", "--pgn", "--seconds", "--notation", "--analyse"},
         {}},
        RunModeCommand}},
      {"play",
       {{{"--window", "--scheme", "--side", "--engine"},
         {"--movetime", "--depth", "--clock", "--xqf", "--pgn", "--seconds", "--notation",
          "--analyse"},
         {"--option"}},
        RunModeCommand}},
      {"battle",
       {{{"--a", "--a-scheme", "--a-side", "--b", "--b-scheme", "--b-side"},
         {"--xqf", "--pgn", "--seconds", "--notation", "--analyse"},
         {}},
        RunModeCommand}},
  };
  return commands;
}

// Titles and class names go on one tab-separated line.
std::string OneField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

class Tool {
 public:
  Tool(const CommandLine& options, std::unique_ptr<WindowSystem> system)
      : options_(options), system_(std::move(system)) {}

  int Run() {
    if (options_.command == "windows") return Windows();
    if (options_.command == "learn") return Learn();
    return Read();
  }

 private:
  // The window named by --window (an id RunTool checked), when it exists.
  std::optional<WindowHandle> TargetWindow(std::string& error) {
    const std::string text = options_.Value("--window");
    const WindowHandle id = *ParseWindowId(text);
    if (!system_->IsWindow(id)) {
      error = Tr("no window " + text, "没有窗口 " + text);
      return std::nullopt;
    }
    return id;
  }

  int Windows() {
    const std::int64_t self = ::getpid();
    for (WindowHandle window : CandidateWindows(*system_, self)) {
      std::printf("%llu\t%s\t%s\n", static_cast<unsigned long long>(window),
                  OneField(system_->WindowClass(window)).c_str(),
                  OneField(system_->WindowTitle(window)).c_str());
    }
    return 0;
  }

  int Learn() {
    std::string error;
    const auto window = TargetWindow(error);
    if (!window) return Fail(error);
    const std::string name = options_.Value("--name");
    RecognitionScheme scheme{};
    const LearnOutcome outcome = LearnSchemeWithRetries(*system_, *window, scheme, name);
    const std::u8string file = SchemeFilePath(name).u8string();
    const std::string path(file.begin(), file.end());
    const std::string id = options_.Value("--window");
    if (outcome.Learned()) {
      const std::string grid = std::to_string(scheme.dx) + "x" + std::to_string(scheme.dy);
      const std::string corner =
          std::to_string(scheme.cells[0].x) + "," + std::to_string(scheme.cells[0].y);
      std::printf("%s\n",
                  Tr("learned the scheme '" + name + "' from window " + id +
                         ": 14 piece looks and the empty board, cells " + grid +
                         " pixels apart from " + corner + "; saved in " + path,
                     "学好了方案“" + name + "”（窗口 " + id + "）：14 种棋子和空棋盘的样子，格距 " +
                         grid + " 像素，第一格在 " + corner + "；已保存到 " + path)
                      .c_str());
      return 0;
    }
    switch (outcome.failure) {
      case LearnFailure::SaveFailed:
        return Fail(Tr("learned, but cannot write the scheme file " + path +
                           " (check that the data folder can be written)",
                       std::string(kSchemeSaveFailedText) + "（" + path + "）"));
      case LearnFailure::WindowGone:
        return Fail(Tr("window " + id + " closed while learning", "学习时窗口 " + id + " 关闭了"));
      default:
        break;
    }
    // The study dialog's reason, on one line; in English only what kind of failure it was.
    std::string reason = outcome.reason;
    for (char& c : reason)
      if (c == '\n') c = ' ';
    return Fail(Tr("nothing learned: window " + id +
                       " does not show the opening position with black at the top (start a new "
                       "game there first; --verbose tells more)",
                   std::string(kNotLearnedText) + reason));
  }

  int Read() {
    std::string error;
    const auto window = TargetWindow(error);
    if (!window) return Fail(error);
    const std::string name = options_.Value("--scheme");
    RecognitionScheme scheme;
    if (LoadScheme(name, scheme) != SchemeLoadError::None) return Fail(SchemeFailure(name));

    // Read as following reads: the same locating, and the cell reader with the empty look.
    const CaptureContext context = system_->AcquireCaptureContext(*window);
    FrameReader reader(scheme);
    std::optional<BoardFrame> frame;
    for (int attempt = 0; attempt < kLocateAttempts && !frame; ++attempt) {
      // A window just redirected for capture may show nothing until it has repainted.
      if (attempt > 0) std::this_thread::sleep_for(kPollInterval);
      auto image = std::make_unique<CapturedImage>();
      CaptureWindowImage(*system_, *image, *window, context);
      const std::int32_t width = image->width, height = image->height;
      frame = reader.Read(std::move(image));
      PELLINOR_LOG(Debug) << "read: attempt " << attempt + 1 << " on a " << width << "x" << height
                          << " image: " << (frame ? "board located" : "no board");
    }
    system_->ReleaseCaptureContext(*window, context);
    if (!frame) {
      const std::string id = options_.Value("--window");
      return Fail(Tr("no board found in window " + id, "窗口 " + id + " 里找不到棋盘"));
    }

    // Cells that show neither a learned piece nor the empty board print as empty; stderr counts
    // them.
    int unknown = 0;
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        const CellReading& cell = frame->cells[CellIndex(row, col)];
        unknown += cell.look == CellLook::Unknown;
        std::printf(col == 0 ? "%d" : " %d", cell.look == CellLook::Piece ? cell.code : kEmpty);
      }
      std::printf("\n");
    }
    if (unknown > 0)
      std::fprintf(
          stderr, "%s\n",
          Tr(std::to_string(unknown) + " cells unknown", std::to_string(unknown) + " 格认不出")
              .c_str());
    return 0;
  }

  const CommandLine& options_;
  std::unique_ptr<WindowSystem> system_;
};

int RunTool(const CommandLine& options) {
  // What the command line says is checked before anything is looked at.
  if (auto window = options.Get("--window"); window && !ParseWindowId(*window))
    return UsageError(Tr("bad window id '" + *window + "' for --window",
                         "--window 的窗口号“" + *window + "”不对"));
  if (auto name = options.Get("--name"); name && !IsValidSchemeName(*name))
    return UsageError(
        Tr("'" + *name + "' cannot be a scheme name (1 to " + std::to_string(kMaxSchemeNameChars) +
               " characters, no slash, backslash or control character)",
           "“" + *name + "”不能做方案名（1 到 " + std::to_string(kMaxSchemeNameChars) +
               " 个字符，不能有斜杠、反斜杠或控制字符）"));
  if (auto failure = UseDataFolder(options.Get("--data"))) return Fail(*failure);
  std::string error;
  auto system = CreateNativeWindowSystem(options.Get("--display").value_or(""), &error);
  if (!system) return Fail(DisplayFailure(options.Get("--display"), error));
  return Tool(options, std::move(system)).Run();
}

// The scheme names in the data folder, one a line; needs no display.
int ListSchemeNames(const CommandLine& options) {
  if (auto failure = UseDataFolder(options.Get("--data"))) return Fail(*failure);
  for (const std::string& name : ListSchemes()) std::printf("%s\n", name.c_str());
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
                    std::string(argv[1]) == "help")) {
    std::fputs(ChineseMessages() ? kChineseUsage : kUsage, stdout);
    std::fputs(ChineseMessages() ? kChineseRunModeUsage : kRunModeUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("pellinor-cli %s\n", kPellinorVersion);
    return 0;
  }
  // --verbose is a flag where an option's name may stand: taken out before the options are read
  // in pairs of name and value.
  std::vector<char*> rest(argv, argv + std::min(argc, 2));
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--verbose") {
      LogToStderr(LogLevel::Debug);
      continue;
    }
    rest.push_back(argv[i]);
    if (i + 1 < argc) rest.push_back(argv[++i]);
  }
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  if (argc < 2) return UsageError(Tr("no command given", "没有给出命令"));
  const auto command = Commands().find(argv[1]);
  if (command == Commands().end())
    return UsageError(Tr("unknown command '" + std::string(argv[1]) + "'",
                         "没有命令“" + std::string(argv[1]) + "”"));
  CommandLine line;
  if (auto error = ParseCommandLine(argc, argv, command->second.options, line))
    return UsageError(*error);
  return command->second.run(line);
}

}  // namespace
}  // namespace pellinor

int main(int argc, char** argv) {
  std::vector<std::string> arguments = pellinor::Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return pellinor::Main(static_cast<int>(arguments.size()), pointers.data());
}
