// A conversion that keeps the dialog painted: the folder is converted on a
// worker thread, several files at once, while a progress window, modal to
// the dialog, shows which file is being converted and offers Cancel.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>

#include "convert/convert.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

/// The progress window: "File k of N", the file's name, a bar and Cancel.
class CConversionProgress : public QDialog {
 public:
  explicit CConversionProgress(QWidget* owner);
  ~CConversionProgress() override;

  /// The run has listed its files.
  void SetTotal(int total);
  /// File `index` of `total` is being converted.
  void ShowFile(int index, int total, const std::string& path);
  /// File `index` is done.
  void FileDone(int index);

  /// Cancel was chosen: the files under way are finished and no further
  /// file is started. Any thread.
  bool StopRequested() const { return stop_.load(); }
  void RequestStop();

  QPushButton* cancelButton() const { return cancel_; }

 protected:
  /// Escape and the close button act as Cancel; the window closes with the run.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* count_;
  QLabel* name_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  std::atomic<bool> stop_{false};
};

/// Converts `jpegFolder` with ConvertFolder, `jobs` files at once, on a
/// worker thread and returns its summary when the run is over. Meanwhile the
/// user-interface thread keeps every window painted and shows the progress
/// window over `owner`. The engine's messages appear one after the other, in
/// the order of the files, as boxes owned by the progress window: each comes
/// to the top, names its file and holds the run until it is dismissed.
///
/// A request to end the program (SIGTERM, SIGHUP, SIGINT) during the run
/// stops it as Cancel does: the box shown, if any, is closed, the messages
/// still to come go to standard error, and the files under way are
/// finished. The request is then passed on to the handler that was in place
/// before the run, which by default ends the program. An exception that ends
/// the run is passed on to the caller.
ConversionSummary RunConversion(QWidget* owner, std::string prefix, std::string fitsPath,
                                std::string jpegFolder, int jobs);
