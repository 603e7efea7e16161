// The boxes the dialog program shows: messages (the engine's and its own),
// the summary at the end of a run, and the file-open box of Browse. The
// dialog is given them through these interfaces; tests give it scripted ones.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "platform/messages.h"

class QMessageBox;
class QWidget;

/// Shows message boxes, on the user-interface thread. Each call returns when
/// its box has been dismissed.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  /// A box for `message`, owned by `owner`: on top and modal, naming the
  /// file the message is about.
  virtual void showMessage(QWidget* owner, const platform::Message& message) = 0;
  /// Closes the box that showMessage or showSummary shows now, if any, as if
  /// it had been dismissed.
  virtual void closeBox() = 0;
  /// The box that says what a run did, with the buttons "Open Folder" and
  /// "OK", owned by `owner`; true when "Open Folder" was chosen.
  virtual bool showSummary(QWidget* owner, const QString& caption, const QString& text) = 0;
};

/// Picks the first JPEG image of a series.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  /// The full path of the file picked in a file-open box owned by `owner`
  /// that starts in the working directory; empty when it was cancelled.
  virtual QString pickJpegFile(QWidget* owner) = 0;
};

/// Qt's message boxes.
class QtMessageBoxes final : public MessageBoxes {
 public:
  void showMessage(QWidget* owner, const platform::Message& message) override;
  void closeBox() override;
  bool showSummary(QWidget* owner, const QString& caption, const QString& text) override;

 private:
  /// Shows `box` over its owner, on top and with the keyboard, until it is dismissed.
  void run(QMessageBox* box);

  QPointer<QMessageBox> shown_;
};

/// Qt's file-open box, showing files whose names end in ".jpg" in any letter case.
class QtFilePicker final : public FilePicker {
 public:
  QString pickJpegFile(QWidget* owner) override;
};

/// The box for `message`, not yet shown: its caption and text as plain text,
/// the error icon for MB_ICONERROR, one OK button, application-modal. A
/// message about a file names it below the text (see SubjectText). The box
/// is wide enough for its caption in a title bar and for a usual path on
/// one line.
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const platform::Message& message);

/// What a box says about the message's file: "File: NAME", then "Full path:
/// PATH" (made absolute against the working directory), then the detail.
/// Empty without a file.
QString SubjectText(const platform::Message& message);
