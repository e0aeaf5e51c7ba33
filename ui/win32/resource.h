// Resource ids of the native Windows dialogs. The .rc file needs them as macros; the dialogs'
// code checks them against ui/common/dialog_ids.h at compile time.
#pragma once

// Conventional id for static controls the code never addresses; because it is -1, any number of
// them can share it.
#define IDC_STATIC (-1)

// Dialog templates (IDD_), a string (IDS_), the main menu (IDR_) and the icon (IDI_) are resources
// defined in the .rc file.
#define IDD_ABOUT 100
#define IDS_ABOUT_SYSTEM_MENU 101
#define IDD_MAIN 102
// The menu and the icon can both use 129 because Windows keeps the ids of each resource type
// apart.
#define IDR_MAIN_MENU 129
#define IDI_APP 129
#define IDD_STUDY 130
#define IDD_RECORD_PANEL 131
#define IDD_BATTLE_PANEL 132
#define IDD_QUIT 133

#define IDC_WINDOW_LIST 1003
#define IDC_REFRESH 1005
#define IDC_START 1009
#define IDC_STOP 1010
#define IDC_EXIT 1011
#define IDC_STUDY_LIST 1016
#define IDC_STUDY_REFRESH 1018
#define IDC_SCHEME_NAME 1019
#define IDC_PICK_GAME 1020
#define IDC_PICK_LIVE 1021
#define IDC_GAME_TITLE 1022
#define IDC_GAME_SCHEME 1023
#define IDC_LIVE_SCHEME 1024
#define IDC_LIVE_TITLE 1025
#define IDC_A_TITLE 1026
#define IDC_B_TITLE 1027
#define IDC_B_SCHEME 1028
#define IDC_A_SCHEME 1029
#define IDC_PICK_A 1030
#define IDC_PICK_B 1031
#define IDC_A_SIDE 1032
#define IDC_B_SIDE 1033
#define IDC_RUN_MODE 1034
#define IDC_CONTACT_LINK 1035
#define IDC_RUN_MODE_LABEL 1036
#define IDC_SAVE_RECORD 1037
#define IDC_IGNORE_LIVE 1038
#define IDC_MAKER_LINE 1039
#define IDC_VERSION_LINE 1040
#define IDC_RELEASE_LINE 1041
#define IDC_GAME_HEADING 1042
#define IDC_FIRST_STATUS 1043
#define IDC_SECOND_STATUS 1044
#define IDC_MOVE_LIST 1045
#define IDC_NOTATION 1046
#define IDC_COPY_GAME 1047
#define IDC_SCHEME_HINT 1048
#define IDC_STUDY_PROGRESS 1049
#define IDC_GAME_CHOICE 1050
#define IDC_QUIT_TEXT 1051

// Menu command ids, which arrive as the low word of WM_COMMAND's wParam when an item is chosen.
#define IDM_STUDY 32772
#define IDM_ABOUT 32774
#define IDM_HELP 32775
