/*
 * Runs one conversion job on a thread of its own and turns the engine's reports into Qt signals
 * and message boxes. A problem met on that thread is queued to the thread this object lives on,
 * and the run blocks until present() has dealt with it or the wait is abandoned. mutex_ guards the
 * flags of that exchange, and answered_ wakes the blocked side.
 */
#include "ui/conversion_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

BoxMessage ProblemMessage(const orvane::Problem& problem, const std::string& program) {
  auto utf8 = [](const std::string& text) { return QString::fromUtf8(text); };
  const std::string_view label = orvane::ProblemLabel(problem.kind);
  BoxMessage message{utf8(label.empty() ? program : std::string(label)),
                     utf8(problem.text),
                     problem.severity == orvane::Severity::kError,
                     {}};
  // The detail goes under the file's two lines, so it is shown only for a problem that names a
  // file.
  if (!problem.file.empty()) {
    const QFileInfo file(QString::fromUtf8(problem.file));
    message.about = QStringLiteral("File: ") + file.fileName() + QStringLiteral("\nFull path: ") +
                    QDir::cleanPath(file.absoluteFilePath());
    if (!problem.detail.empty()) message.about += QStringLiteral("\n\n") + utf8(problem.detail);
  }
  return message;
}

ConversionRun::ConversionRun(orvane::ConversionJob job, Boxes& boxes, QWidget* boxOwner,
                             QObject* parent, std::optional<orvane::WatchSettings> watchSettings)
    : QObject(parent),
      job_(std::move(job)),
      boxes_(boxes),
      boxOwner_(boxOwner),
      program_(QCoreApplication::applicationName().toUtf8().toStdString()),
      watchSettings_(std::move(watchSettings)) {}

void ConversionRun::sendProblemsToStandardError() {
  std::unique_lock lock(mutex_);
  toStandardError_ = true;
  // Released before the box closes, because present() takes the same mutex once its showMessage()
  // returns.
  lock.unlock();
  boxes_.closeBox();
}

void ConversionRun::finishNow() {
  stop();
  std::unique_lock lock(mutex_);
  // Setting abandoned_ ends the wait in OnProblem(). Without it join() could block for good, as a
  // queued present() needs the very thread that is joining.
  toStandardError_ = abandoned_ = true;
  lock.unlock();
  answered_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConversionRun::work() {
  orvane::ConversionJob job = job_;
  // Cancel is seen by every converting thread before it starts a file.
  job.options.stopRequested = [this] { return stop_.load(); };
  try {
    if (watchSettings_) {
      const std::vector<orvane::ConversionSummary> summaries =
          orvane::WatchFolders({job}, this, *watchSettings_);
      if (!summaries.empty()) summary_ = summaries.front();
    } else {
      summary_ = orvane::ConvertFolder(job, this);
    }
  } catch (...) {
    // One that escapes ConvertFolder (no memory left to report it) ends the run early too.
    summary_.interrupted = true;
  }
  emit finished();
}

void ConversionRun::OnRunStarted(int total) {
  unfinished_ = total;
  emit runStarted(total);
  // A look at the folder that found nothing to convert.
  if (watching_ && total == 0) emit waiting(converted_, QFile::decodeName(lastPath_.c_str()));
}

void ConversionRun::OnFileFinished(int index, const std::string& path, bool converted) {
  if (converted) ++converted_;
  lastPath_ = path;
  // With a total of 3, unfinished_ goes 3, 2, 1, 0 and only the third file emits waiting. Index 0
  // is tested first, so it leaves the count alone.
  emit fileFinished(index);
  // The watch waits again once the photos of its latest run are done (a
  // photo given up on is told outside any run, with index 0).
  if (watching_ && (index == 0 || --unfinished_ <= 0)) {
    emit waiting(converted_, QFile::decodeName(path.c_str()));
  }
}

void ConversionRun::OnWatching(const orvane::WatchedFolder&) {
  watching_ = true;
  unfinished_ = 0;
  emit waiting(converted_, QFile::decodeName(lastPath_.c_str()));
}

void ConversionRun::OnProblem(const orvane::Problem& problem) {
  std::unique_lock lock(mutex_);
  if (!toStandardError_) {
    waiting_ = true;
    QMetaObject::invokeMethod(
        this, [this, problem] { present(problem); }, Qt::QueuedConnection);
    answered_.wait(lock, [this] { return !waiting_ || abandoned_; });
    // A cleared waiting_ means present() has handled the problem, so writing it here would report
    // it twice.
    if (!waiting_) return;
  }
  lock.unlock();
  writeLine(problem);
}

void ConversionRun::present(const orvane::Problem& problem) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return;  // the run's thread has written it
  if (toStandardError_) {
    writeLine(problem);
  } else {
    // Unlocked while the box is up, so that sendProblemsToStandardError() and finishNow() can take
    // the mutex in the meantime.
    lock.unlock();
    boxes_.showMessage(boxOwner_, ProblemMessage(problem, program_));
    lock.lock();
  }
  waiting_ = false;
  answered_.notify_all();
}

// present() calls this with mutex_ held and OnProblem() without it, so it must not lock.
void ConversionRun::writeLine(const orvane::Problem& problem) const {
  std::fputs(orvane::ProblemLine(problem, program_).c_str(), stderr);
  std::fflush(stderr);
}
