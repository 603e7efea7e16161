// The progress window of a run: which file is being converted, a bar, and
// Cancel.
#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

/// "Converting file k of N", the file's name, a bar and Cancel. Modal to the
/// dialog that owns it; its close button and Escape act as Cancel, and it
/// closes with the run.
class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* owner);
  ~ProgressWindow() override;

  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  /// The run has listed its files.
  void setTotal(int total);
  /// File `index` of `total` is being converted.
  void showFile(int index, int total, const QString& path);
  /// File `index` is done.
  void fileDone(int index);
  /// Cancel: says that the run is stopping (the files under way are
  /// finished, no other starts) and asks for it once.
  void cancel();

 signals:
  /// Cancel was chosen (once).
  void cancelRequested();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* count_;
  QLabel* name_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool stopping_ = false;
};
