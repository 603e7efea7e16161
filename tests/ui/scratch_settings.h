// The dialog's settings file (OptionsFilePath) for the tests of one program:
// kept in a scratch folder, not in ~/.config, and written as the program or a
// person writes it.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/options_file.h"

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

  /// Removes the settings file: no option is kept.
  static void clear() { QFile::remove(OptionsFilePath()); }

 private:
  QTemporaryDir folder_;
};

/// Keeps every one of `options` in the settings file, as OK of the Options
/// box does after a change of each.
inline void KeepOptions(const DialogOptions& options) {
  const QString why = SaveOptionsFile(OptionsFilePath(), options, kAllOptionKeys);
  if (!why.isEmpty()) qFatal("the settings file could not be written: %s", qPrintable(why));
}

/// The settings file's text; empty when there is none.
inline QString SettingsFileText() {
  QFile file(OptionsFilePath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Writes `bytes` as the whole settings file, as an edit by hand does; false
/// when it cannot be written.
inline bool WriteSettingsFile(const QByteArray& bytes) {
  const QString path = OptionsFilePath();
  QFile file(path);
  return QDir().mkpath(QFileInfo(path).path()) &&
         file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
inline bool WriteSettingsFile(const QString& text) { return WriteSettingsFile(text.toUtf8()); }
