// The dialog's options, what the command line says with --camera-data,
// --utc-offset, --card, --update and --bitpix 8: the Options box that edits
// them and how they become a run's options, by the command line's rules.
// The settings file that keeps them is options_file.h.
#pragma once

#include <QDialog>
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
  /// Each KEY=VALUE as typed but for the blanks around it, in order, no blank ones.
  QStringList cards;
  bool update = false;
  bool eightBit = false;

  bool operator==(const DialogOptions&) const = default;
};

/// The program as the HISTORY card of a run with camera data names it:
/// "orvane" and its version.
extern const char* const kDialogProgram;

/// What the header rules refuse in a set of options: the camera clock's offset
/// or one card, and why, in the dialog's words.
struct OptionProblem {
  int card = -1;  ///< the card's index in DialogOptions::cards; -1 for the offset
  QString why;
};

/// Everything the header rules refuse in `options`, as the command line's rules
/// refuse it but named in the dialog's words (its check box, not a command-line
/// option): the offset first (used with camera data only), then every card
/// refused, in order, each once.
std::vector<OptionProblem> OptionProblems(const DialogOptions& options);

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
/// line's rules; otherwise a box over it, shown by `boxes`, names the offset
/// and every line refused and says why (OptionProblems), and it stays with
/// the first of them selected.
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
