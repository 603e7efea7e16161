// The program's small windows: the About and Copyrights boxes and the
// progress window of a run.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class QProgressBar;

/// The About box (the product's name and version, its copyright line and the
/// credits) and the Copyrights box (the licence notice): closed with OK,
/// Escape or the close button.
struct AboutBox : QDialog {
  explicit AboutBox(QWidget* owner);
};
struct CopyrightsBox : QDialog {
  explicit CopyrightsBox(QWidget* owner);
};

/// The progress window of a run: "Converting file k of N", the file's name,
/// a bar and Cancel (Stop for a watch, which between photos says how many
/// have been converted). Modal to the dialog that owns it; its close button
/// and Escape act as Cancel, and it closes with the run.
class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* owner);

 public slots:
  void setTotal(int total);
  void showFile(int index, int total, const QString& path);
  void fileDone(int index);
  /// The run is a watch: its button reads "Stop".
  void setWatch();
  /// A watch waits for photos: "Waiting for new photos… N converted" and the
  /// name of the last photo, at `path` (none when empty).
  void showWaiting(int converted, const QString& path);
  /// Cancel: says that the run is stopping (the files under way are
  /// finished, no other starts) and asks for it once.
  void cancel();

 signals:
  void cancelRequested();

 protected:
  /// Escape and, through QDialog, the close button act as Cancel; the window stays.
  void reject() override { cancel(); }

 private:
  QLabel* count_;
  QLabel* name_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool stopping_ = false;
};
