// The dialog's settings file (OptionsFile) for the tests of one program: kept
// in a scratch folder, not in ~/.config, and written as the program or a
// person writes it.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/options_dialog.h"

class ScratchSettings {
 public:
  /// Puts the settings file below the scratch folder, as the program names
  /// it ("orvane"); false when that folder could not be made. For
  /// initTestCase, and again after a test that put the file elsewhere.
  bool use() const {
    if (!folder_.isValid()) return false;
    QCoreApplication::setApplicationName("orvane");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
    return true;
  }

  /// Empties the settings file: no option is kept.
  static void clear() {
    OptionsFile file;
    file.clear();
    file.sync();
  }

 private:
  QTemporaryDir folder_;
};

/// Keeps `options` in the settings file, as OK of the Options box does.
inline void KeepOptions(const DialogOptions& options) {
  OptionsFile file;
  WriteOptions(file, options);
  file.sync();
}

/// Writes `text` as the whole settings file, as an edit by hand does; false
/// when it cannot be written.
inline bool WriteSettingsFile(const QString& text) {
  const QString path = OptionsFile().fileName();
  QFile file(path);
  return QDir().mkpath(QFileInfo(path).path()) &&
         file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(text.toUtf8()) == text.toUtf8().size();
}
