#include "ui/converter_dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QWindow>

#include <limits>
#include <system_error>

#include "convert/convert.h"
#include "convert/summary.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "ui/conversion_run.h"
#include "ui/dialog_units.h"
#include "ui/info_boxes.h"
#include "ui/message_boxes.h"
#include "ui/progress_window.h"
#include "ui/resources.h"

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

std::string JpegFolderOfPick(const std::string& pathName, const std::string& fileName) {
  if (fileName.size() > pathName.size()) return {};
  return pathName.substr(0, pathName.size() - fileName.size());
}

std::string FolderOfTypedFile(const std::string& jpegFile) {
  const std::size_t slash = jpegFile.rfind('/');
  if (slash == std::string::npos) return "./";
  return jpegFile.substr(0, slash + 1);
}

ConverterDialog::ConverterDialog(MessageBoxes& boxes, FilePicker& picker, QWidget* parent)
    : QDialog(parent, DialogWindowFlags()), boxes_(boxes), picker_(picker) {
  setWindowTitle(Text(text::kDialogTitle));
  setWindowIcon(ProgramIcon());
  const DialogUnits units(font());
  setFixedSize(units.size(278, 161));

  auto button = [this](const char* caption, const QString& name, const QRect& geometry) {
    auto* made = new QPushButton(Text(caption), this);
    made->setObjectName(name);
    made->setAutoDefault(true);
    made->setGeometry(geometry);
    return made;
  };
  auto label = [this](const char* caption, const QRect& geometry) {
    auto* made = new QLabel(this);
    made->setTextFormat(Qt::PlainText);
    made->setText(Text(caption));
    made->setWordWrap(true);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made->setGeometry(geometry);
  };
  auto edit = [this](const QString& name, const QRect& geometry) {
    auto* made = new QLineEdit(this);
    made->setObjectName(name);
    made->setMaxLength(std::numeric_limits<int>::max());
    made->setGeometry(geometry);
    return made;
  };
  // Made in tab order, which is that of the original layout.
  okButton_ = button(text::kOk, QStringLiteral("okButton"), units.rect(75, 133, 50, 14));
  okButton_->setDefault(true);
  cancelButton_ = button(text::kCancel, QStringLiteral("cancelButton"), units.rect(149, 132, 50, 14));
  label(text::kJpegFileLabel, units.rect(19, 16, 134, 8));
  jpegFile_ = edit(QStringLiteral("jpegFile"), units.rect(19, 26, 179, 17));
  label(text::kFitsPathLabel, units.rect(21, 54, 134, 8));
  fitsPath_ = edit(QStringLiteral("fitsPath"), units.rect(20, 63, 180, 17));
  browseButton_ = button(text::kBrowse, QStringLiteral("browseButton"), units.rect(205, 25, 47, 14));
  prefix_ = edit(QStringLiteral("prefix"), units.rect(19, 100, 180, 17));
  label(text::kPrefixLabel, units.rect(22, 91, 89, 8));
  aboutButton_ = button(text::kAboutButton, QStringLiteral("aboutButton"),
                        units.rect(243, 104, 19, 14));
  copyrightsButton_ = button(text::kCopyrightsButton, QStringLiteral("copyrightsButton"),
                             units.rect(243, 123, 19, 14));
  QWidget* order[] = {okButton_, cancelButton_, jpegFile_,     fitsPath_,
                      browseButton_, prefix_,   aboutButton_, copyrightsButton_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  okButton_->setFocus();

  connect(okButton_, &QPushButton::clicked, this, &ConverterDialog::convert);
  connect(cancelButton_, &QPushButton::clicked, this, &ConverterDialog::reject);
  connect(browseButton_, &QPushButton::clicked, this, &ConverterDialog::browse);
  connect(aboutButton_, &QPushButton::clicked, this, &ConverterDialog::showAbout);
  connect(copyrightsButton_, &QPushButton::clicked, this, &ConverterDialog::showCopyrights);

  // The window menu: what a dialog's frame offers, and the About box. The
  // window manager owns the title bar's menu, so the dialog offers this one
  // on a right click and on Alt+Space.
  windowMenu_ = new QMenu(this);
  connect(windowMenu_->addAction(Text(text::kMoveItem)), &QAction::triggered, this, [this] {
    if (QWindow* window = windowHandle()) window->startSystemMove();
  });
  connect(windowMenu_->addAction(Text(text::kCloseItem)), &QAction::triggered, this,
          &QWidget::close);
  windowMenu_->addSeparator();
  connect(windowMenu_->addAction(Text(text::kAboutItem)), &QAction::triggered, this,
          &ConverterDialog::showAbout);
  connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this), &QShortcut::activated, this,
          [this] { windowMenu_->popup(mapToGlobal(QPoint(0, 0))); });
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
          &ConverterDialog::showHelp);
}

ConverterDialog::~ConverterDialog() {
  run_.reset();
  setBusyCursor(false);
}

bool ConverterDialog::isConverting() const { return run_ != nullptr; }

void ConverterDialog::reject() {
  if (isConverting()) return;  // the run ends by its own Cancel
  QDialog::reject();
}

void ConverterDialog::contextMenuEvent(QContextMenuEvent* event) {
  windowMenu_->popup(event->globalPos());
  event->accept();
}

void ConverterDialog::browse() {
  if (isConverting()) return;
  const QString picked = picker_.pickJpegFile(this);
  if (picked.isEmpty()) return;
  const QFileInfo info(picked);
  // The bare name in the image field and the relative default FITS path are
  // taken from the picked file's folder.
  QDir::setCurrent(info.absolutePath());
  jpegFolder_ = JpegFolderOfPick(Path(picked), Path(info.fileName()));
  jpegFile_->setText(info.fileName());
  fitsPath_->setText(Text(text::kDefaultFitsPath));
  prefix_->setText(Text(text::kDefaultPrefix));
}

void ConverterDialog::convert() {
  if (isConverting()) return;
  const std::string jpegFile = Path(jpegFile_->text());
  const std::string fitsPath = Path(fitsPath_->text());
  const QString unusable =
      Text(text::kUnusableFileOrFolder).arg(jpegFile_->text(), fitsPath_->text());
  if (!platform::FileCanBeOpened(jpegFile)) {
    showOwnMessage(unusable);
    return;
  }
  setBusyCursor(true);
  // Folders that cannot be made are named, and the run goes on all the same:
  // its writes fail with messages of their own.
  if (!CreateChannelFolders(fitsPath)) showOwnMessage(unusable);
  if (ending_) {
    setBusyCursor(false);
    return;
  }

  ConversionRun::Request request;
  request.prefix = prefix_->text().toLocal8Bit().toStdString();
  request.fitsPath = fitsPath;
  // Without a pick, the folder of the typed file is converted.
  request.jpegFolder = jpegFolder_.empty() ? FolderOfTypedFile(jpegFile) : jpegFolder_;
  request.jobs = DefaultJobs();
  where_ = SummaryFolder(fitsPath);
  signal_ = 0;
  runOver_ = false;
  progress_ = new ProgressWindow(this);
  run_ = std::make_unique<ConversionRun>(std::move(request), boxes_, progress_);
  connect(run_.get(), &ConversionRun::runStarted, progress_, &ProgressWindow::setTotal);
  connect(run_.get(), &ConversionRun::fileStarted, progress_, &ProgressWindow::showFile);
  connect(run_.get(), &ConversionRun::fileFinished, progress_, &ProgressWindow::fileDone);
  connect(run_.get(), &ConversionRun::finished, this, &ConverterDialog::runFinished);
  connect(progress_, &ProgressWindow::cancelRequested, run_.get(), &ConversionRun::stop);
  progress_->show();
  try {
    run_->start();
  } catch (const std::system_error&) {
    // No thread for the run: nothing was converted, and the dialog stays.
    run_.reset();
    delete progress_;
    progress_ = nullptr;
    setBusyCursor(false);
  }
}

void ConverterDialog::runFinished() {
  runOver_ = true;
  setBusyCursor(false);
  const bool failed = run_->failed();
  if (signal_ == 0 && !failed) {
    const ConversionSummary& summary = run_->summary();
    const char* ending = "";
    if (summary.diskFull) {
      ending = text::kRunEndedDiskFull;
    } else if (run_->stopRequested()) {
      ending = text::kRunStopped;
    } else if (summary.interrupted) {
      ending = text::kRunEndedEarly;
    }
    const QString line = QString::fromLocal8Bit(SummaryLine(summary, where_, ending));
    const QString caption = QString::fromLocal8Bit(platform::ApplicationName());
    if (boxes_.showSummary(progress_, caption, line) && !ending_) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(where_.c_str())));
    }
  }
  run_.reset();
  delete progress_;
  progress_ = nullptr;
  // After an exception the dialog stays, as before OK.
  if (failed && signal_ == 0 && !ending_) return;
  done(signal_ == 0 && !ending_ ? Accepted : Rejected);
}

void ConverterDialog::endOnSignal(int signalNumber) {
  if (run_ && !runOver_) {
    if (signal_ != 0) return;
    signal_ = signalNumber;
    progress_->cancel();
    run_->sendMessagesToStandardError();
    return;
  }
  if (ending_) return;
  ending_ = true;
  // Every box and window closes; the code that waits for one goes on, sees
  // that the program is ending, and starts nothing.
  boxes_.closeBox();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog != nullptr && dialog != this && dialog != progress_ && dialog->isVisible()) {
      dialog->reject();
    }
  }
  if (!run_) done(Rejected);  // with a summary up, its run closes the dialog
}

void ConverterDialog::showAbout() {
  if (isConverting()) return;
  AboutBox box(this);
  box.exec();
}

void ConverterDialog::showCopyrights() {
  if (isConverting()) return;
  CopyrightsBox box(this);
  box.exec();
}

void ConverterDialog::showHelp() {
  if (isConverting()) return;
  showOwnMessage(Text(text::kHelp), QString::fromLocal8Bit(platform::ApplicationName()) +
                                        Text(text::kHelpCaptionSuffix));
}

void ConverterDialog::showOwnMessage(const QString& text, const QString& caption) {
  platform::Message message;
  message.owner = platform::MessageOwner::kWindow;
  message.text = text.toLocal8Bit().toStdString();
  message.caption =
      caption.isEmpty() ? platform::ApplicationName() : caption.toLocal8Bit().toStdString();
  boxes_.showMessage(this, message);
}

void ConverterDialog::setBusyCursor(bool busy) {
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  // A pointer with a busy sign: the progress window's Cancel must still be
  // easy to hit.
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}
