#include "ui/resources.h"

#include <QPixmap>

#include <map>

#include "icons/orvane_16.xpm"
#include "icons/orvane_32.xpm"

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::IDC_STATIC;
using platform::IDCANCEL;
using platform::IDOK;

namespace {

constexpr unsigned kDialogStyle =
    platform::kCaption | platform::kSysMenu | platform::kModalFrame;
constexpr unsigned kEditStyle = platform::kBorder | platform::kTabStop | platform::kAutoHScroll;

DialogTemplate ConverterDialog() {
  DialogTemplate t;
  t.id = IDD_ORVANE_DIALOG;
  t.caption = "Orvane V 1.0";
  t.cx = 278;
  t.cy = 161;
  t.fontName = "MS Shell Dlg";
  t.fontPoints = 8;
  t.style = kDialogStyle | platform::kVisible | platform::kAppWindow;
  t.controls = {
      {ControlKind::kDefPushButton, IDOK, "OK", 75, 133, 50, 14, platform::kTabStop},
      {ControlKind::kPushButton, IDCANCEL, "Cancel", 149, 132, 50, 14, platform::kTabStop},
      {ControlKind::kStatic, IDC_STATIC, "First JPEG  Image To Process:", 19, 16, 134, 8,
       platform::kGroup},
      {ControlKind::kEdit, IDC_JPEG_FILE, "", 19, 26, 179, 17, kEditStyle},
      {ControlKind::kStatic, IDC_STATIC, "FITS LRGB Files Path:", 21, 54, 134, 8, platform::kGroup},
      {ControlKind::kEdit, IDC_FITS_PATH, "", 20, 63, 180, 17, kEditStyle},
      {ControlKind::kPushButton, IDC_BROWSE, "Browse...", 205, 25, 47, 14, platform::kTabStop},
      {ControlKind::kEdit, IDC_PREFIX, "", 19, 100, 180, 17, kEditStyle},
      {ControlKind::kStatic, IDC_STATIC, "FITS Files Prefix:", 22, 91, 89, 8, platform::kGroup},
      {ControlKind::kDefPushButton, IDC_SHOW_ABOUT, "A", 243, 104, 19, 14, platform::kTabStop},
      {ControlKind::kDefPushButton, IDC_SHOW_COPYRIGHTS, "C", 243, 123, 19, 14, platform::kTabStop},
  };
  return t;
}

DialogTemplate AboutBox() {
  DialogTemplate t;
  t.id = IDD_ABOUTBOX;
  t.caption = "About Orvane";
  t.cx = 235;
  t.cy = 107;
  t.fontName = "MS Shell Dlg";
  t.fontPoints = 8;
  t.style = kDialogStyle;
  t.controls = {
      {ControlKind::kIcon, IDC_STATIC, "", 11, 17, 20, 20, platform::kStyleNone, IDR_MAINFRAME},
      {ControlKind::kStatic, IDC_STATIC, "Orvane V 1.0", 40, 10, 119, 8,
       platform::kGroup | platform::kNoPrefix},
      {ControlKind::kStatic, IDC_STATIC,
       "(C) 2026 Orvane Project. By the Orvane team: orvane@example.org",
       40, 25, 126, 19, platform::kGroup},
      {ControlKind::kDefPushButton, IDOK, "OK", 178, 7, 50, 16,
       platform::kGroup | platform::kTabStop},
      {ControlKind::kStatic, IDC_STATIC,
       "JPEG library 6a+ by the Independent JPEG Group; CFITSIO 2.4+ by NASA HEASARC.",
       38, 53, 165, 17, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC, "See Copyrights for more details.", 39, 73, 165, 17,
       platform::kGroup},
  };
  return t;
}

// The licence notice. The static texts are listed in template order; on the
// screen they read from top to bottom as copyright, grant, conditions 1 to 3
// and warranty. A heading shares its static text with the text after it.
DialogTemplate CopyrightsBox() {
  DialogTemplate t;
  t.id = IDD_COPYRIGHTS;
  t.caption = "Copyrights";
  t.cx = 377;
  t.cy = 163;
  t.fontName = "MS Shell Dlg";
  t.fontPoints = 8;
  t.style = kDialogStyle;
  t.controls = {
      {ControlKind::kDefPushButton, IDOK, "OK", 320, 7, 50, 14, platform::kTabStop},
      {ControlKind::kStatic, IDC_STATIC,
       "this software or its fitness for a purpose. The software is provided without warranty "
       "of any kind, and its user bears the whole risk as to its quality and accuracy.",
       31, 127, 331, 21, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC,
       "All rights reserved, except as follows. Anyone may use and distribute this software "
       "without fee, for amateur image processing, under these three conditions:",
       31, 47, 331, 19, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC,
       "1. This notice goes with the software, unaltered.\n"
       "2. Changes to any of its files are marked in the documentation that goes with it.",
       31, 67, 331, 25, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC,
       "COPYRIGHT\n"
       "Orvane is copyright (C) 2026 Orvane Project, written by the Orvane team.",
       32, 25, 331, 16, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC,
       "3. The software is used only by a user who takes full responsibility for the "
       "consequences of its use; its authors are liable for none of them.",
       31, 90, 331, 19, platform::kGroup},
      {ControlKind::kStatic, IDC_STATIC,
       "NO WARRANTY\n"
       "The authors make no warranty or representation, express or implied, with respect to",
       31, 111, 331, 17, platform::kGroup},
  };
  return t;
}

const std::map<int, DialogTemplate>& Templates() {
  static const std::map<int, DialogTemplate> templates = {
      {IDD_ABOUTBOX, AboutBox()},
      {IDD_ORVANE_DIALOG, ConverterDialog()},
      {IDD_COPYRIGHTS, CopyrightsBox()},
  };
  return templates;
}

}  // namespace

const DialogTemplate& LoadDialogTemplate(int id) {
  static const bool iconsReady = [] {
    platform::SetIconLoader(LoadResourceIcon);
    return true;
  }();
  (void)iconsReady;
  static const DialogTemplate none;
  const auto& templates = Templates();
  const auto found = templates.find(id);
  return found == templates.end() ? none : found->second;
}

std::string LoadResourceString(int id) {
  switch (id) {
    case IDS_ABOUTBOX:
      return "&About Orvane...";
    case IDS_HELP_TEXT:
      return "To convert a series of photographs:\n"
             "\n"
             "1. Click Browse... and pick the first JPEG image of the series. Every .jpg file "
             "in its folder will be converted.\n"
             "2. Check the FITS path (by default the folder FITS beside the images) and the "
             "prefix put in front of every file name.\n"
             "3. Click OK. Each image becomes four FITS files, one in each of the folders L, "
             "R, G and B below the FITS path. The dialog closes when the conversion is over.\n"
             "\n"
             "A shows the About box, C the copyright notice.";
    default:
      return {};
  }
}

QIcon LoadResourceIcon(int id) {
  if (id != IDR_MAINFRAME) return {};
  QIcon icon;
  icon.addPixmap(QPixmap(orvane_16_xpm));
  icon.addPixmap(QPixmap(orvane_32_xpm));
  return icon;
}
