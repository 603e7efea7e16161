// The conversion dialog, the program's window: pick the first JPEG image of
// a series, edit the FITS path and the prefix, convert with OK.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class ConversionRun;
class FilePicker;
class MessageBoxes;
class ProgressWindow;
class QLineEdit;
class QMenu;
class QPushButton;

/// The dialog "Orvane V 1.0". OK converts the folder in a run with a
/// progress window; when the run is over a box says what it did, and the
/// dialog closes (finished()). Cancel, Escape and the close button close it
/// without converting.
class ConverterDialog : public QDialog {
  Q_OBJECT

 public:
  /// Boxes and the file-open box are shown through `boxes` and `picker`.
  ConverterDialog(MessageBoxes& boxes, FilePicker& picker, QWidget* parent = nullptr);
  ~ConverterDialog() override;

  /// The folder that OK converts: that of the file picked last, ending in
  /// '/'; empty before a pick (OK then takes the folder of the typed file).
  const std::string& jpegFolder() const { return jpegFolder_; }
  /// True while a run is under way (from OK to the summary box).
  bool isConverting() const;

 public slots:
  /// A request to end the program (SIGTERM, SIGHUP, SIGINT). During a run:
  /// stops it as Cancel does, closes the box shown and sends the messages
  /// still to come to standard error; the dialog closes, without a summary,
  /// once the files under way are written. Otherwise: closes every window
  /// of the program and the dialog.
  void endOnSignal(int signalNumber);

 protected:
  void reject() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void browse();
  void convert();
  void showAbout();
  void showCopyrights();
  void showHelp();
  void showOwnMessage(const QString& text, const QString& caption = {});
  void runFinished();
  void setBusyCursor(bool busy);

  MessageBoxes& boxes_;
  FilePicker& picker_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  QLineEdit* jpegFile_;
  QLineEdit* fitsPath_;
  QPushButton* browseButton_;
  QLineEdit* prefix_;
  QPushButton* aboutButton_;
  QPushButton* copyrightsButton_;
  QMenu* windowMenu_;

  std::string jpegFolder_;
  ProgressWindow* progress_ = nullptr;
  std::unique_ptr<ConversionRun> run_;
  std::string where_;      // the run's FITS folder, as the summary names it
  bool runOver_ = false;   // the run has finished; its summary may be up
  int signal_ = 0;         // the signal that stopped the run
  bool ending_ = false;    // asked to end while idle
  bool busyCursor_ = false;
};

/// The folder of a picked file: the first len(pathName) - len(fileName)
/// bytes of its full path, so that the separator before the name stays.
std::string JpegFolderOfPick(const std::string& pathName, const std::string& fileName);

/// The folder to convert when nothing was picked: the folder part of the
/// typed image field with its separator, or "./" for a bare name.
std::string FolderOfTypedFile(const std::string& jpegFile);
