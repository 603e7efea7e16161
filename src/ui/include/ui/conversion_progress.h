// A conversion that keeps the dialog painted: the folder is converted on a
// worker thread while a progress window, modal to the dialog, shows which
// file is being converted and offers Cancel.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>

#include "convert/convert.h"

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

  /// Cancel was chosen: the run stops before the next file. Any thread.
  bool StopRequested() const { return stop_.load(); }
  void RequestStop();

  QPushButton* cancelButton() const { return cancel_; }

 protected:
  /// Escape and the close button act as Cancel; the window closes with the run.
  void reject() override;

 private:
  QLabel* count_;
  QLabel* name_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  std::atomic<bool> stop_{false};
};

/// Converts `jpegFolder` with ConvertFolder on a worker thread and returns
/// its summary when the run is over. Meanwhile the user-interface thread
/// keeps every window painted and shows the progress window over `owner`;
/// the engine's messages appear one after the other as modal boxes, each
/// holding the run until it is dismissed. An exception that ends the run is
/// passed on to the caller.
ConversionSummary RunConversion(QWidget* owner, std::string prefix, std::string fitsPath,
                                std::string jpegFolder);
