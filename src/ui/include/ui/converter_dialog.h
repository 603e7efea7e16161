// The conversion dialog, the program's window: pick the first JPEG image of
// a series, edit the FITS path and the prefix, convert with OK.
#pragma once

#include <QDialog>

#include <string>

#include "convert/convert.h"
#include "ui/options_dialog.h"

class ConversionRun;
class Boxes;
class ProgressWindow;
class QLineEdit;
class QMenu;

/// The dialog "Orvane V 1.0". OK converts the folder in a run with a progress
/// window, with the options read from the settings file (OptionsFilePath())
/// when it is made, then a box says what it did and the dialog closes
/// (finished()); Cancel, Escape and the close button close it without
/// converting. OK refuses, naming every problem, while the options read hold
/// any. "Options..." edits the options in the Options box and saves those
/// changed there (with those the file held wrongly) into the file as it is
/// then. It shows its boxes through `boxes`, its own captioned with the
/// application name.
class ConverterDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConverterDialog(Boxes& boxes, QWidget* parent = nullptr);
  ~ConverterDialog() override;

  /// The folder that OK converts, ending in '/': that of the last pick while
  /// the image field holds what the pick put there, else the field's folder
  /// part ("./" for a bare name), relative to the working directory.
  std::string jpegFolder() const;
  /// True while a run is under way (from OK to the summary box).
  bool isConverting() const { return run_ != nullptr; }
  /// The program ends without its event loop (Qt ends it so when the display
  /// goes away): stops a run as a signal does and waits for the files under way.
  void endNow();

 public slots:
  /// A request to end the program (SIGTERM, SIGHUP, SIGINT). During a run:
  /// stops it as Cancel does, closes the box shown and sends the problems
  /// still to come to standard error; the dialog closes, without a summary,
  /// once the files under way are written. Otherwise: closes every window
  /// of the program and the dialog.
  void endOnSignal(int signalNumber);

 protected:
  void reject() override;

 private:
  void browse();
  void editOptions();
  void convert();
  void showOwnMessage(const QString& text, const QString& captionSuffix = {},
                      const QString& about = {});
  void runFinished();
  void setBusyCursor(bool busy);

  Boxes& boxes_;
  QLineEdit* jpegFile_;
  QLineEdit* fitsPath_;
  QLineEdit* prefix_;
  QMenu* windowMenu_;
  DialogOptions options_;     // what OK converts with
  QStringList keptProblems_;  // what is wrong with the options read from the settings file
  unsigned unsaved_ = 0;      // options (OptionKey) the next save writes though unchanged
  bool strayLines_ = false;   // the settings file holds lines that the next save comments out

  QString pickedName_;        // what the last pick put into the image field
  std::string pickedFolder_;  // the folder of that pick
  ProgressWindow* progress_ = nullptr;
  ConversionRun* run_ = nullptr;
  std::string where_;     // the run's FITS folder, as the summary names it
  bool runOver_ = false;  // the run has finished; its summary may be up
  int signal_ = 0;        // the signal that stopped the run
  bool ending_ = false;   // asked to end while idle
  bool busyCursor_ = false;
};

/// The summary box's line for a run into `where`: the command line's (counting the photos left
/// alone by an `update` run), and why the run ended early (a full disk; output that cannot be
/// written; a stop that left files unconverted, not one during the last files; an exception).
std::string RunSummaryLine(const orvane::ConversionSummary& summary, const std::string& where,
                           bool update = false);
