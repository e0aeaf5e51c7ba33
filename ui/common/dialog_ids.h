#pragma once

// Control, command and message ids and the texts of Pellinor's dialogs, shared by the Qt dialogs
// and the native Windows dialogs so that both show the same words and speak the same ids.

#include "board/scheme_learning.h"
#include "ui/common/run_texts.h"

namespace pellinor {

// The main dialog.
namespace main_id {
constexpr int kWindowList = 1003;
constexpr int kRefresh = 1005;
constexpr int kStart = 1009;
constexpr int kStop = 1010;
constexpr int kExit = 1011;
constexpr int kRunModeLabel = 1036;
constexpr int kRunMode = 1034;
constexpr int kSaveRecord = 1037;
constexpr int kStudyCommand = 32772;
constexpr int kAboutCommand = 32774;
constexpr int kHelpCommand = 32775;
// The about item that start-up adds to the system menu.
constexpr int kSystemAboutCommand = 0x0010;
// The game panel beside the controls, and the hint shown while there is no scheme (Qt dialogs).
constexpr int kGameHeading = 1042;
constexpr int kFirstWatchStatus = 1043;
constexpr int kSecondWatchStatus = 1044;
constexpr int kMoveList = 1045;
constexpr int kNotation = 1046;
constexpr int kCopyGame = 1047;
constexpr int kSchemeHint = 1048;
// Which game of the run the panel shows, when the run followed more than one.
constexpr int kGameChoice = 1050;
}  // namespace main_id

// The two mode panels.
namespace panel_id {
constexpr int kPickGameWindow = 1020;
constexpr int kPickLiveWindow = 1021;
constexpr int kGameWindowTitle = 1022;
constexpr int kGameWindowScheme = 1023;
constexpr int kLiveWindowScheme = 1024;
constexpr int kLiveWindowTitle = 1025;
constexpr int kIgnoreLiveWindow = 1038;
constexpr int kPickWindowA = 1030;
constexpr int kPickWindowB = 1031;
constexpr int kWindowATitle = 1026;
constexpr int kWindowBTitle = 1027;
constexpr int kWindowAScheme = 1029;
constexpr int kWindowBScheme = 1028;
constexpr int kWindowASide = 1032;
constexpr int kWindowBSide = 1033;
// The side boxes list "红方" then "黑方".
constexpr int kRedSideIndex = 0;
}  // namespace panel_id

// The study dialog.
namespace study_id {
constexpr int kLearn = 1;
constexpr int kClose = 2;
constexpr int kWindowList = 1016;
constexpr int kRefresh = 1018;
constexpr int kSchemeName = 1019;
// Which attempt runs, and how learning ended.
constexpr int kProgress = 1049;
}  // namespace study_id

// The about box.
namespace about_id {
constexpr int kOk = 1;
constexpr int kMakerLine = 1039;
constexpr int kVersionLine = 1040;
constexpr int kReleaseLine = 1041;
constexpr int kContactLink = 1035;
}  // namespace about_id

// The pick requests that the panels' ">>" buttons send to the main dialog.
enum PickMessage : int {
  WM_PICK_GAME_WINDOW = 1124,
  WM_PICK_LIVE_WINDOW = 1125,
  WM_PICK_WINDOW_A = 1126,
  WM_PICK_WINDOW_B = 1127,
  WM_PICK_PLAY_WINDOW = 1128,
};

// The controls that a run disables, in the order it disables them.
inline constexpr int kRunLockedControls[] = {main_id::kRunMode, main_id::kStart, main_id::kExit,
                                             main_id::kRefresh, main_id::kSaveRecord};
// The panels' controls that a run disables and its end enables again, in that order.
inline constexpr int kRecordPanelControls[] = {
    panel_id::kPickGameWindow, panel_id::kPickLiveWindow, panel_id::kGameWindowScheme,
    panel_id::kLiveWindowScheme, panel_id::kIgnoreLiveWindow};
inline constexpr int kBattlePanelControls[] = {panel_id::kPickWindowA,   panel_id::kPickWindowB,
                                               panel_id::kWindowAScheme, panel_id::kWindowBScheme,
                                               panel_id::kWindowASide,   panel_id::kWindowBSide};
// The live window's controls, which the "忽略" box turns off.
inline constexpr int kLiveWindowControls[] = {panel_id::kPickLiveWindow,
                                              panel_id::kLiveWindowScheme};

inline constexpr char kProgramName[] = "Pellinor";
inline constexpr char kRunModeText[] = "运行模式";
inline constexpr char kRecordModeText[] = "记谱模式";
inline constexpr char kBattleModeText[] = "对战模式";
inline constexpr char kPlayModeText[] = "对弈模式";
// The play panel's engine chooser and the time per move it starts with, in milliseconds.
inline constexpr char kEngineChooserTitle[] = "选择引擎程序";
inline constexpr char kEngineFilter[] = "引擎程序(*.exe)";
inline constexpr int kDefaultMoveTimeMs = 1000;
inline constexpr char kWindowListHeader[] = "选择窗口";
inline constexpr char kNoWindowTitle[] = "请选择一个窗口";
inline constexpr char kAttachFailedText[] = "识别失败，请重试。";
inline constexpr char kAttachFailedCaption[] = "失败";

inline constexpr char kSaveTitle[] = "保存棋谱文件";
inline constexpr char kSaveFilter[] = "象棋演播室文件(*.xqf)";
inline constexpr char kSaveInitialName[] = "未命名";
inline constexpr char kSaveSuffix[] = "xqf";
inline constexpr char kSaveFailedText[] = "保存时发生内存或磁盘空间申请失败，没有文件被保存。";
inline constexpr char kSaveFailedCaption[] = "保存失败";
inline constexpr char kSavedText[] = "文件保存成功！";
inline constexpr char kSavedCaption[] = "保存成功";

inline constexpr char kStudyNoWindowText[] = "请选择象棋软件所在的窗口。";
inline constexpr char kStudyNoNameText[] = "请输入方案名称。";
inline constexpr char kStudyBadNameText[] =
    "方案名称不能用作文件名：不能含有“/”“\\”或控制字符，也不能是“.”或“..”。";
// How learning ended: the texts of board/scheme_learning.h, which pellinor-cli tells too.
inline constexpr const char* kStudyFailedText = kNotLearnedText;
inline constexpr const char* kStudySaveFailedText = kSchemeSaveFailedText;
inline constexpr const char* kStudyLearnedText = kLearnedText;

inline constexpr char kVersionLineText[] = "代号: Tarn    版本号: 0.1";
// Followed by the release's version number (pellinor_version.h).
inline constexpr char kReleaseLabel[] = "发行版本: ";
inline constexpr char kSloganText[] = "看棋、记谱、对战";
inline constexpr char kMakerText[] = "Pellinor 开发组 制作，自由软件，欢迎来信";
inline constexpr char kContactText[] = "mailto:pellinor@example.org";

}  // namespace pellinor
