#include "ui/converter_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QUrl>
#include <QWindow>

#include <limits>
#include <system_error>

#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "convert/summary.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/conversion_run.h"
#include "ui/dialog_units.h"
#include "ui/options_dialog.h"
#include "ui/options_file.h"
#include "ui/resources.h"
#include "ui/small_windows.h"

namespace {

// A path as the engine takes it: UTF-8, '/' between folders (a path typed
// with Windows' '\' as well).
std::string Path(const QString& path) {
  return QDir::fromNativeSeparators(path).toUtf8().toStdString();
}

}  // namespace

std::string RunSummaryLine(const orvane::ConversionSummary& summary, const std::string& where,
                           bool update) {
  const char* ending = summary.diskFull           ? orvane::kEndingDiskFull
                       : summary.outputUnwritable ? orvane::kEndingUnwritable
                       : summary.notStarted > 0   ? text::kRunStopped
                       : summary.interrupted      ? orvane::kEndingEarly
                                                  : "";
  return orvane::SummaryLine(summary, where, ending, update);
}

ConverterDialog::ConverterDialog(Boxes& boxes, QWidget* parent)
    : QDialog(parent, DialogWindowFlags()), boxes_(boxes) {
  setWindowTitle(Text(text::kDialogTitle));
  setWindowIcon(ProgramIcon());
  setFixedSize(DialogRect(*this, 0, 0, 278, 161).size());
  const KeptOptions kept = ReadOptionsFile(OptionsFilePath());
  options_ = kept.options;
  keptProblems_ = KeptOptionsProblems(kept);
  unsaved_ = kept.badOptions;
  strayLines_ = kept.strayLines;
  auto at = [this](int x, int y, int width, int height) {
    return DialogRect(*this, x, y, width, height);
  };
  auto showAbout = [this] {
    if (!isConverting()) AboutBox(this).exec();
  };
  auto button = [this](const char* caption, const char* name, const QRect& geometry, auto slot) {
    QPushButton* made = AddButton(this, caption, name, geometry);
    connect(made, &QPushButton::clicked, this, slot);
    return made;
  };
  auto edit = [this](const char* name, const QRect& geometry) {
    auto* made = new QLineEdit(this);
    made->setObjectName(QString::fromLatin1(name));
    made->setMaxLength(std::numeric_limits<int>::max());
    made->setGeometry(geometry);
    return made;
  };
  // Made in tab order, which is that of the original layout.
  QPushButton* ok = button(text::kOk, "okButton", at(75, 133, 50, 14), &ConverterDialog::convert);
  ok->setDefault(true);
  QPushButton* cancel =
      button(text::kCancel, "cancelButton", at(149, 132, 50, 14), &ConverterDialog::reject);
  AddStaticText(this, text::kJpegFileLabel, at(19, 16, 134, 8));
  jpegFile_ = edit("jpegFile", at(19, 26, 179, 17));
  AddStaticText(this, text::kFitsPathLabel, at(21, 54, 134, 8));
  fitsPath_ = edit("fitsPath", at(20, 63, 180, 17));
  QPushButton* browse =
      button(text::kBrowse, "browseButton", at(205, 25, 47, 14), &ConverterDialog::browse);
  QPushButton* options = button(text::kOptionsButton, "optionsButton", at(205, 64, 47, 14),
                                &ConverterDialog::editOptions);
  prefix_ = edit("prefix", at(19, 100, 180, 17));
  AddStaticText(this, text::kPrefixLabel, at(22, 91, 89, 8));
  QPushButton* about = button(text::kAboutButton, "aboutButton", at(243, 104, 19, 14), showAbout);
  QPushButton* copyrights =
      button(text::kCopyrightsButton, "copyrightsButton", at(243, 123, 19, 14), [this] {
        if (!isConverting()) CopyrightsBox(this).exec();
      });
  QWidget* order[] = {ok,      cancel,  jpegFile_, fitsPath_, browse,
                      options, prefix_, about,     copyrights};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  ok->setFocus();

  // The window menu: what a dialog's frame offers, and the About box. The
  // window manager owns the title bar's menu, so the dialog offers this one
  // on a right click and on Alt+Space.
  windowMenu_ = new QMenu(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](QPoint point) { windowMenu_->popup(mapToGlobal(point)); });
  connect(windowMenu_->addAction(Text(text::kMoveItem)), &QAction::triggered, this, [this] {
    if (QWindow* window = windowHandle()) window->startSystemMove();
  });
  connect(windowMenu_->addAction(Text(text::kCloseItem)), &QAction::triggered, this,
          &QWidget::close);
  windowMenu_->addSeparator();
  connect(windowMenu_->addAction(Text(text::kAboutItem)), &QAction::triggered, this, showAbout);
  new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this,
                [this] { windowMenu_->popup(mapToGlobal(QPoint(0, 0))); });
  new QShortcut(QKeySequence(Qt::Key_F1), this, [this] {
    if (!isConverting()) showOwnMessage(Text(text::kHelp), Text(text::kHelpCaptionSuffix));
  });
}

ConverterDialog::~ConverterDialog() {
  delete run_;
  setBusyCursor(false);
}

std::string ConverterDialog::jpegFolder() const {
  if (!pickedFolder_.empty() && jpegFile_->text() == pickedName_) return pickedFolder_;
  return orvane::platform::FolderOf(Path(jpegFile_->text())) + "/";
}

void ConverterDialog::reject() {
  if (!isConverting()) QDialog::reject();  // a run ends by its own Cancel
}

void ConverterDialog::browse() {
  const QString picked = isConverting() ? QString() : boxes_.pickJpegFile(this);
  if (picked.isEmpty()) return;
  const QFileInfo info(picked);
  // The bare name in the image field and the relative default FITS path are
  // taken from the picked file's folder.
  QDir::setCurrent(info.absolutePath());
  // The folder is the picked path without the name, so that its bytes and
  // the separator before the name stay as they are.
  const std::string path = Path(picked);
  pickedFolder_ = path.substr(0, path.size() - Path(info.fileName()).size());
  pickedName_ = info.fileName();
  jpegFile_->setText(pickedName_);
  fitsPath_->setText(Text(text::kDefaultFitsPath));
  prefix_->setText(Text(text::kDefaultPrefix));
}

void ConverterDialog::editOptions() {
  if (isConverting()) return;
  OptionsDialog box(boxes_, options_, this);
  if (box.exec() != Accepted || ending_) return;
  // Only what was changed here is written, over the file as it is now: a
  // second dialog open at the same time keeps what the first saved.
  unsaved_ |= ChangedOptions(options_, box.options());
  options_ = box.options();
  keptProblems_.clear();
  if (unsaved_ == 0 && !strayLines_) return;
  const QString path = OptionsFilePath();
  const QString why = SaveOptionsFile(path, options_, unsaved_, strayLines_);
  if (!why.isEmpty()) {
    showOwnMessage(Text(text::kOptionsNotKept).arg(path, why));
    return;
  }
  unsaved_ = 0;
  strayLines_ = false;
}

void ConverterDialog::convert() {
  if (isConverting()) return;
  // Whatever is wrong is said in one box before anything is written, and the
  // dialog stays.
  const std::string fitsPath = Path(fitsPath_->text());
  const std::string prefix = prefix_->text().toUtf8().toStdString();
  const QString unusable =
      Text(text::kUnusableFileOrFolder).arg(jpegFile_->text(), fitsPath_->text());
  if (!orvane::platform::FileCanBeOpened(Path(jpegFile_->text()))) {
    showOwnMessage(unusable);
    return;
  }
  if (const std::string why = orvane::PrefixProblem(prefix); !why.empty()) {
    showOwnMessage(Text(text::kUnusablePrefix).arg(prefix_->text(), QString::fromUtf8(why)));
    return;
  }
  orvane::ConversionOptions options;
  options.jobs = orvane::DefaultJobs();
  QStringList problems = keptProblems_;
  if (problems.isEmpty() && ApplyOptions(options_, kDialogProgram, options)) {
    // Options that passed the Options box pass here too; this names them all
    // should the rules ever differ.
    KeptOptions asShown;
    asShown.options = options_;
    asShown.cardLines.assign(std::size_t(options_.cards.size()), 0);
    problems = KeptOptionsProblems(asShown);
  }
  if (!problems.isEmpty()) {
    showOwnMessage(Text(text::kUnusableStoredOptions)
                       .arg(OptionsFilePath(), problems.join(QLatin1Char('\n'))));
    return;
  }
  setBusyCursor(true);
  if (orvane::FolderFailure failure; !orvane::CreateChannelFolders(fitsPath, &failure)) {
    setBusyCursor(false);
    showOwnMessage(
        unusable, {},
        QString::fromUtf8(failure.folder + ": " + orvane::platform::ErrorText(failure.error)));
    return;
  }
  where_ = orvane::SummaryFolder(fitsPath);
  signal_ = 0;
  runOver_ = false;
  progress_ = new ProgressWindow(this);
  const bool watch = options_.watch;
  run_ =
      new ConversionRun({jpegFolder(), {fitsPath, prefix}, std::move(options)}, boxes_, progress_,
                        this, watch ? std::optional(orvane::WatchSettings{}) : std::nullopt);
  if (watch) {
    progress_->setWatch();
    connect(run_, &ConversionRun::waiting, progress_, &ProgressWindow::showWaiting);
  }
  connect(run_, &ConversionRun::runStarted, progress_, &ProgressWindow::setTotal);
  connect(run_, &ConversionRun::fileStarted, progress_, &ProgressWindow::showFile);
  connect(run_, &ConversionRun::fileFinished, progress_, &ProgressWindow::fileDone);
  connect(run_, &ConversionRun::finished, this, &ConverterDialog::runFinished);
  connect(progress_, &ProgressWindow::cancelRequested, run_, &ConversionRun::stop);
  progress_->show();
  try {
    run_->start();
  } catch (const std::system_error&) {
    // No thread for the run: nothing was converted, and the dialog stays.
    delete std::exchange(run_, nullptr);
    delete std::exchange(progress_, nullptr);
    setBusyCursor(false);
  }
}

void ConverterDialog::runFinished() {
  runOver_ = true;
  setBusyCursor(false);
  const orvane::ConversionSummary& result = run_->summary();
  // A watch takes the photos as an update run does.
  QString text = QString::fromUtf8(
      RunSummaryLine(result, where_, run_->job().options.update || run_->watches()));
  if (const int photos = result.withoutUtcOffset; photos > 0) {
    text +=
        QStringLiteral("\n\n") + (photos == 1 ? Text(text::kOnePhotoWithoutUtcOffset)
                                              : Text(text::kPhotosWithoutUtcOffset).arg(photos));
  }
  const BoxMessage summary{QCoreApplication::applicationName(), text, false, {}, true};
  if (signal_ == 0 && boxes_.showMessage(progress_, summary) && !ending_) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(where_)));
  }
  std::exchange(run_, nullptr)->deleteLater();  // this is called by its signal
  delete std::exchange(progress_, nullptr);
  done(signal_ == 0 && !ending_ ? Accepted : Rejected);
}

void ConverterDialog::endOnSignal(int signalNumber) {
  if (run_ != nullptr && !runOver_) {
    if (signal_ != 0) return;
    signal_ = signalNumber;
    progress_->cancel();
    run_->sendProblemsToStandardError();
    return;
  }
  if (ending_) return;
  ending_ = true;
  // Every box and window closes, the dialog too unless a summary is up (its
  // run closes it then); the code that waits for a box goes on, sees that
  // the program is ending, and starts nothing.
  boxes_.closeBox();
  QApplication::closeAllWindows();
}

void ConverterDialog::endNow() {
  if (run_ != nullptr) run_->finishNow();
}

void ConverterDialog::showOwnMessage(const QString& text, const QString& captionSuffix,
                                     const QString& about) {
  boxes_.showMessage(this,
                     {QCoreApplication::applicationName() + captionSuffix, text, false, about});
}

void ConverterDialog::setBusyCursor(bool busy) {
  // A pointer with a busy sign: the progress window's Cancel must still be
  // easy to hit.
  if (busy && !busyCursor_) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  if (!busy && busyCursor_) QGuiApplication::restoreOverrideCursor();
  busyCursor_ = busy;
}
