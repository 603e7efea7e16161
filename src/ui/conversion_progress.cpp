#include "ui/conversion_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <thread>

#include "jpeg/jpeg_file.h"
#include "platform/messages.h"
#include "platform_qt/dialog.h"
#include "platform_qt/message_box.h"
#include "platform_qt/termination.h"

namespace {

// Hands what the worker reports to the progress window on its own thread.
class ProgressObserver final : public ConversionObserver {
 public:
  explicit ProgressObserver(CConversionProgress* window) : window_(window) {}

  void OnRunStarted(int total) override {
    Post([window = window_, total] { window->SetTotal(total); });
  }
  void OnFileStarted(int index, int total, const std::string& path) override {
    Post([window = window_, index, total, path] { window->ShowFile(index, total, path); });
  }
  void OnFileFinished(int index, const std::string& path, bool converted) override {
    (void)path, (void)converted;
    Post([window = window_, index] { window->FileDone(index); });
  }
  bool StopRequested() override { return window_->StopRequested(); }

 private:
  template <typename Function>
  void Post(Function function) {
    QMetaObject::invokeMethod(window_, std::move(function), Qt::QueuedConnection);
  }

  CConversionProgress* window_;
};

}  // namespace

CConversionProgress::CConversionProgress(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("conversionProgress"));
  setWindowTitle(QStringLiteral("Converting"));
  // As the dialog's own windows: a title bar with the system menu and the
  // close button (which acts as Cancel), no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowModality(Qt::WindowModal);

  count_ = new QLabel(QStringLiteral("Listing the JPEG files..."), this);
  name_ = new QLabel(this);
  name_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &CConversionProgress::RequestStop);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count_);
  layout->addWidget(name_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  const int width = fontMetrics().averageCharWidth() * 56;
  name_->setFixedWidth(width);
  setFixedSize(sizeHint());
}

CConversionProgress::~CConversionProgress() = default;

void CConversionProgress::SetTotal(int total) {
  bar_->setRange(0, total > 0 ? total : 1);
  bar_->setValue(0);
  count_->setText(total > 0 ? QStringLiteral("%1 JPEG files to convert").arg(total)
                            : QStringLiteral("No JPEG files to convert"));
}

void CConversionProgress::ShowFile(int index, int total, const std::string& path) {
  if (stop_.load()) return;
  count_->setText(QStringLiteral("Converting file %1 of %2").arg(index).arg(total));
  const QString name = QFileInfo(QFile::decodeName(path.c_str())).fileName();
  name_->setText(fontMetrics().elidedText(name, Qt::ElideMiddle, name_->width()));
  name_->setToolTip(QFile::decodeName(path.c_str()));
}

void CConversionProgress::FileDone(int index) {
  if (index <= bar_->maximum()) bar_->setValue(index);
}

void CConversionProgress::RequestStop() {
  if (stop_.exchange(true)) return;
  cancel_->setEnabled(false);
  count_->setText(QStringLiteral("Stopping after the files under way..."));
}

void CConversionProgress::reject() { RequestStop(); }

void CConversionProgress::closeEvent(QCloseEvent* event) {
  RequestStop();
  event->ignore();  // the window closes with the run
}

ConversionSummary RunConversion(QWidget* owner, std::string prefix, std::string fitsPath,
                                std::string jpegFolder, int jobs) {
  CConversionProgress progress(owner);
  progress.show();
  const platform::WindowHandle previousActive = platform::GetActiveWindow();
  platform::SetActiveWindow(platform::HandleOf(&progress));
  // Every box of the run is owned by the progress window: on top of it and
  // of the dialog, and the one window that takes input while it is up.
  const platform::ScopedMessageOwner boxOwner(&progress);

  // Asked to end: stop as Cancel does, and let no box wait for a person who
  // has gone. The request is passed on once the run is over.
  std::optional<int> termination;
  std::optional<platform::ScopedMessagesToStandardError> unattended;
  platform::TerminationHandler outerHandler =
      platform::SetTerminationHandler([&](int signalNumber) {
        if (termination) return;
        termination = signalNumber;
        progress.RequestStop();
        unattended.emplace();
        platform::CloseMessageBoxes();
      });

  ProgressObserver observer(&progress);
  ConversionSummary summary;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  QEventLoop loop;
  ConversionOptions options;
  options.jobs = jobs;
  // Cancel and a termination signal are seen by every converting thread
  // before it starts a file, not only between files.
  options.stopRequested = [&progress] { return progress.StopRequested(); };
  std::thread worker([&] {
    try {
      summary = ConvertFolder(std::move(prefix), std::move(fitsPath), std::move(jpegFolder),
                              &observer, options);
    } catch (...) {
      failure = std::current_exception();
    }
    // The decoded image belongs to this thread and would be lost with it.
    ReleaseCurrentImage();
    finished.store(true);
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Should something end the loop early, keep serving the worker's boxes:
  // it may be waiting for one.
  while (!finished.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();

  platform::SetTerminationHandler(std::move(outerHandler));
  unattended.reset();
  platform::SetActiveWindow(previousActive);
  if (termination) platform::HandleTermination(*termination);
  if (failure) std::rethrow_exception(failure);
  return summary;
}
