// The dialog's settings file, which keeps the options of the Options box from
// one start to the next:
//
//   [Options]
//   bitpix=16
//   cameraData=true
//   update=false
//   utcOffset=+01:00
//
//   [Cards]
//   TELESCOP=150/750 Newtonian
//   OBJECT=M 31's core; the core
//
// A value is the rest of its line after the first '=', and a card is a whole
// line, each without the blanks around it: no character is special inside
// them. Lines whose first character is '#' or ';' are comments. Read and
// written by the program itself, not by QSettings, whose INI format reads ';'
// as the start of a comment and ',' as a list.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "ui/options_dialog.h"

// The options as the settings file keeps them, one bit each.
inline constexpr unsigned kCameraDataKey = 1;
inline constexpr unsigned kUtcOffsetKey = 2;
inline constexpr unsigned kCardsKey = 4;
inline constexpr unsigned kUpdateKey = 8;
inline constexpr unsigned kBitpixKey = 16;
inline constexpr unsigned kAllOptionKeys = 31;

/// The options whose values differ between `before` and `after`.
unsigned ChangedOptions(const DialogOptions& before, const DialogOptions& after);

/// The settings file: $XDG_CONFIG_HOME/orvane/orvane.ini, by default
/// ~/.config/orvane/orvane.ini (where QSettings keeps the INI file of the
/// organisation and application "orvane", which tests move with
/// QSettings::setPath).
QString OptionsFilePath();

/// Something wrong in the settings file.
struct SettingsProblem {
  int line = 0;  ///< from 1; 0 for the file as a whole
  QString text;  ///< what is wrong and why, without the line
};

/// What the settings file holds.
struct KeptOptions {
  /// Its values; missing ones, and those not of their kind, as the defaults.
  DialogOptions options;
  /// Everything wrong in it, in the order of its lines: a file that cannot be
  /// read or holds no settings (then alone), a line that is none of a
  /// setting's, a key that is none of the options or given twice, a value not
  /// of its kind. The header rules are not applied here (KeptOptionsProblems).
  std::vector<SettingsProblem> problems;
  /// The options whose values are not of their kind, or given twice, or the
  /// whole file's when it holds no settings: a save writes them again.
  unsigned badOptions = 0;
  /// Lines that a save comments out: unknown keys and sections, lines that
  /// are no settings.
  bool strayLines = false;
  /// The line of each card, and of the offset (0 when it is not given).
  std::vector<int> cardLines;
  int utcOffsetLine = 0;
};

/// Reads the settings file at `path`; a missing file holds the defaults.
KeptOptions ReadOptionsFile(const QString& path);

/// The problems of `kept` and what the header rules refuse in its options
/// (OptionProblems), each "Line N: ..." where it has a line, in the order of
/// the lines.
QStringList KeptOptionsProblems(const KeptOptions& kept);

/// Writes the options `which` of `options` into the settings file at `path`
/// over the file as it is now, which may have been changed since it was read:
/// every other line stays as it stands. With `commentOutStrays`, the lines
/// that are no settings are commented out ("# " in front). A file that holds
/// no settings is replaced by one with every option. The folder is made if
/// need be; the file is written under a lock file (`path`.lock) into a new
/// file that is then renamed over it. Empty when saved, else why not: the file
/// or folder and the system's reason.
QString SaveOptionsFile(const QString& path, const DialogOptions& options, unsigned which,
                        bool commentOutStrays = false);
