// The dialog program's resources: dialog templates 100, 102 and 129, icon
// 128 and its strings, held as data.
#pragma once

#include <QIcon>

#include <string>

#include "platform_qt/dialog.h"

/// Template of the About box.
inline constexpr int IDD_ABOUTBOX = 100;
/// String: the About item of the system menu.
inline constexpr int IDS_ABOUTBOX = 101;
/// Template of the conversion dialog.
inline constexpr int IDD_ORVANE_DIALOG = 102;
/// The program's icon.
inline constexpr int IDR_MAINFRAME = 128;
/// Template of the Copyrights box.
inline constexpr int IDD_COPYRIGHTS = 129;
/// String: what the help command shows.
inline constexpr int IDS_HELP_TEXT = 130;

/// Controls of the conversion dialog.
inline constexpr int IDC_SHOW_ABOUT = 3;
inline constexpr int IDC_SHOW_COPYRIGHTS = 4;
inline constexpr int IDC_JPEG_FILE = 1000;
inline constexpr int IDC_FITS_PATH = 1001;
inline constexpr int IDC_BROWSE = 1002;
inline constexpr int IDC_PREFIX = 1003;

/// The About command of the system menu.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

/// The dialog template of that number; an empty template when there is none.
/// The icons the templates show become loadable with it.
const platform::DialogTemplate& LoadDialogTemplate(int id);

/// A string of the program's table; empty when it has none of that number.
std::string LoadResourceString(int id);

/// An icon of the program (128: 16 x 16 and 32 x 32); null when unknown.
QIcon LoadResourceIcon(int id);
