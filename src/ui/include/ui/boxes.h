// The boxes the dialog program shows: messages (a run's problems and its
// own), the summary at the end of a run, and the file-open box of Browse. The
// dialog is given them through Boxes; tests give it scripted ones.
#pragma once

#include <QDialog>
#include <QPointer>

/// What a message box says.
struct BoxMessage {
  QString caption;
  QString text;            ///< plain text, which may hold line breaks
  bool errorSign = false;  ///< the error sign beside the text
  QString about;           ///< below the text: the file it is about; may be empty
  bool summary = false;    ///< what a run did: "Open Folder" beside OK
};

/// A message box laid out as Qt's own: the error sign if asked for ("icon"),
/// the text ("text"), below it what it is about ("about"), OK ("okButton")
/// and in a summary "Open Folder" ("openFolderButton"; exec() gives
/// kOpenFolder). Application-modal; OK is the default, Escape and the close
/// button act as OK. Wide enough for its caption in a title bar and for lines
/// of 64 average characters, a usual path (120 in a summary); a longer text
/// widens it to half the screen, up to 500 pixels, as in Qt's message boxes.
/// Never wider or higher than the available part of its owner's screen:
/// the texts ("text" and "about" are read-only QTextEdits) wrap at word
/// boundaries and break a word too long for a line anywhere, and scroll when
/// too long for the screen; it is placed over its owner on the screen.
class MessageBox final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOpenFolder = 2;
  MessageBox(QWidget* owner, const BoxMessage& message);

 protected:
  /// Centres the box over its owner's window, within the available part of
  /// the screen with the whole of its frame.
  void showEvent(QShowEvent* event) override;
};

/// Shows the program's boxes, on the user-interface thread; each call
/// returns when its box has been dismissed.
class Boxes {
 public:
  virtual ~Boxes() = default;
  /// A message box for `message`, owned by `owner`, on top and modal; true
  /// when "Open Folder" of a summary was chosen.
  virtual bool showMessage(QWidget* owner, const BoxMessage& message);
  /// Closes the message box shown now, if any, as if it had been dismissed.
  virtual void closeBox();
  /// The full path of the first JPEG image of a series picked in Qt's
  /// file-open box, owned by `owner`, which starts in the working directory
  /// and shows names ending in ".jpg" in any letter case; empty if cancelled.
  virtual QString pickJpegFile(QWidget* owner);

 private:
  QPointer<MessageBox> shown_;
};
