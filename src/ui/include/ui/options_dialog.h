// The dialog's options, what the command line says with --camera-data,
// --utc-offset, --card, --update and --bitpix 8: the Options box that edits
// them, the settings file that keeps them from one start to the next, and
// how they become a run's options, by the command line's rules.
#pragma once

#include <QDialog>
#include <QSettings>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/header_request.h"

class Boxes;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

/// The options as the Options box shows them and the settings file keeps them.
struct DialogOptions {
  bool cameraData = false;
  QString utcOffset;  ///< as typed; used only with camera data
  QStringList cards;  ///< each KEY=VALUE as typed, in order, no blank ones
  bool update = false;
  bool eightBit = false;

  bool operator==(const DialogOptions&) const = default;
};

/// The program as the HISTORY card of a run with camera data names it:
/// "orvane" and its version.
extern const char* const kDialogProgram;

/// The dialog's settings file: $XDG_CONFIG_HOME/orvane/orvane.ini, by default
/// ~/.config/orvane/orvane.ini.
struct OptionsFile : QSettings {
  OptionsFile()
      : QSettings(IniFormat, UserScope, QStringLiteral("orvane"), QStringLiteral("orvane")) {}
};

/// The options kept in `settings` (group "Options": cameraData, utcOffset,
/// cards, update, bitpix). A missing value, and one that is none of its
/// kind (a switch not true or false, bitpix not 8 or 16), gives the
/// default; `problem` then names the first of the latter and says why.
DialogOptions ReadOptions(QSettings& settings, QString* problem = nullptr);
/// Keeps `options` in `settings`.
void WriteOptions(QSettings& settings, const DialogOptions& options);

/// What `options` ask of a run, put into `run`: the camera's cards (their
/// HISTORY card naming `program`) and the own cards by ApplyHeaderRequest,
/// update and bitpix. Nothing, or the first card or offset refused; `run`
/// is then not to be used.
std::optional<orvane::HeaderRequestProblem> ApplyOptions(const DialogOptions& options,
                                                         const std::string& program,
                                                         orvane::ConversionOptions& run);

/// The Options box, modal to its owner: camera data and the camera clock's
/// offset from UTC (enabled with camera data only), the own header cards one
/// a line (Tab leaves the field, Return starts a line), skipping photos
/// whose FITS files are up to date, 8-bit samples; OK (the default) and
/// Cancel. OK closes it only when the offset and every card pass the command
/// line's rules; otherwise a box over it, shown by `boxes`, names the line
/// or the offset and says why, and it stays with that selected.
class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  OptionsDialog(Boxes& boxes, const DialogOptions& options, QWidget* owner = nullptr);

  /// The options as the box shows them now.
  DialogOptions options() const;

 public slots:
  void accept() override;

 private:
  /// options(), and each card's line in the field (from 0).
  DialogOptions shown(std::vector<int>* lines) const;

  Boxes& boxes_;
  QCheckBox* cameraData_;
  QLineEdit* utcOffset_;
  QPlainTextEdit* cards_;
  QCheckBox* update_;
  QCheckBox* eightBit_;
};
