#include "ui/conversion_run.h"

#include <QFile>
#include <QWidget>

#include <cstdio>

#include "jpeg/jpeg_file.h"
#include "ui/message_boxes.h"

namespace {

void WriteToStandardError(const platform::Message& message) {
  std::fputs(platform::MessageLine(message).c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Passes what the engine reports on the run's thread on as signals.
class ConversionRun::Observer final : public ConversionObserver {
 public:
  explicit Observer(ConversionRun& run) : run_(run) {}

  void OnRunStarted(int total) override { emit run_.runStarted(total); }
  void OnFileStarted(int index, int total, const std::string& path) override {
    emit run_.fileStarted(index, total, QFile::decodeName(path.c_str()));
  }
  void OnFileFinished(int index, const std::string& path, bool converted) override {
    (void)path, (void)converted;
    emit run_.fileFinished(index);
  }
  bool StopRequested() override { return run_.stopRequested(); }

 private:
  ConversionRun& run_;
};

// The engine's message service on the run's thread.
class ConversionRun::Sink final : public platform::MessageSink {
 public:
  explicit Sink(ConversionRun& run) : run_(run) {}

  int Show(const platform::Message& message) override {
    run_.deliver(message);
    return platform::IDOK;
  }

 private:
  ConversionRun& run_;
};

ConversionRun::ConversionRun(Request request, MessageBoxes& boxes, QWidget* boxOwner,
                             QObject* parent)
    : QObject(parent), request_(std::move(request)), boxes_(boxes), boxOwner_(boxOwner) {
  // Connected first, so that every other receiver of finished() finds the
  // thread ended and the summary complete.
  connect(this, &ConversionRun::finished, this, [this] {
    if (thread_.joinable()) thread_.join();
  });
}

ConversionRun::~ConversionRun() {
  stop();
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  answered_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConversionRun::start() {
  thread_ = std::thread([this] { work(); });
}

void ConversionRun::stop() { stop_.store(true); }

void ConversionRun::sendMessagesToStandardError() {
  {
    const std::lock_guard lock(mutex_);
    toStandardError_ = true;
  }
  boxes_.closeBox();
}

void ConversionRun::work() {
  Sink sink(*this);
  platform::SetThreadMessageSink(&sink);
  Observer observer(*this);
  ConversionOptions options;
  options.jobs = request_.jobs;
  // Cancel is seen by every converting thread before it starts a file.
  options.stopRequested = [this] { return stopRequested(); };
  try {
    summary_ = ConvertFolder(request_.prefix, request_.fitsPath, request_.jpegFolder, &observer,
                             options);
  } catch (...) {
    failed_ = true;
  }
  platform::SetThreadMessageSink(nullptr);
  ReleaseCurrentImage();
  emit finished();
}

void ConversionRun::deliver(const platform::Message& message) {
  std::unique_lock lock(mutex_);
  if (toStandardError_ || abandoned_) {
    lock.unlock();
    WriteToStandardError(message);
    return;
  }
  const std::uint64_t ticket = ++posted_;
  QMetaObject::invokeMethod(
      this, [this, message, ticket] { present(message, ticket); }, Qt::QueuedConnection);
  answered_.wait(lock, [&] { return dismissed_ >= ticket || abandoned_; });
}

void ConversionRun::present(const platform::Message& message, std::uint64_t ticket) {
  bool toStandardError = false;
  {
    const std::lock_guard lock(mutex_);
    toStandardError = toStandardError_;
  }
  if (toStandardError) {
    WriteToStandardError(message);
  } else {
    boxes_.showMessage(boxOwner_, message);
  }
  {
    const std::lock_guard lock(mutex_);
    dismissed_ = ticket;
  }
  answered_.notify_all();
}
