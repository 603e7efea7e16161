#include "progress.h"

#include "platform/interrupts.h"
#include "platform/text.h"

using orvane::platform::InterruptSignals;

ConsoleReporter::ConsoleReporter(std::FILE* err, bool showProgress)
    : err_(err), showProgress_(showProgress) {}

ConsoleReporter::~ConsoleReporter() { ClearProgress(); }

void ConsoleReporter::Print(const orvane::Problem& problem) {
  const std::string line = orvane::ProblemLine(problem, kProgramName);
  std::lock_guard lock(mutex_);
  const bool redraw = progressShown_;
  if (progressShown_) {
    std::fputs("\r\x1b[K", err_);
    progressShown_ = false;
  }
  std::fputs(line.c_str(), err_);
  if (redraw) DrawProgress();
  std::fflush(err_);
}

void ConsoleReporter::OnRunStarted(int total) {
  std::lock_guard lock(mutex_);
  total_ = total;
  done_ = 0;
  start_ = std::chrono::steady_clock::now();
}

void ConsoleReporter::OnFileStarted(int index, int total, const std::string& path) {
  std::lock_guard lock(mutex_);
  (void)index;
  total_ = total;
  current_ = orvane::platform::FileNameOf(path);
  DrawProgress();
}

void ConsoleReporter::OnFileFinished(int index, const std::string& path, bool converted) {
  std::lock_guard lock(mutex_);
  (void)path, (void)converted;
  done_ = index;
  DrawProgress();
}

bool ConsoleReporter::StopRequested() {
  const int signal = InterruptSignals::Caught();
  if (signal == 0) return false;
  std::lock_guard lock(mutex_);
  if (!stopSaid_) {
    stopSaid_ = true;
    if (progressShown_) std::fputs("\r\x1b[K", err_);
    progressShown_ = false;
    std::fprintf(err_,
                 "%s: interrupted (%s): no further files are started; the files under way are "
                 "finished\n",
                 kProgramName, InterruptSignals::NameOf(signal));
    std::fflush(err_);
  }
  return true;
}

void ConsoleReporter::ClearProgress() {
  std::lock_guard lock(mutex_);
  if (progressShown_) {
    std::fputs("\r\x1b[K", err_);
    std::fflush(err_);
    progressShown_ = false;
  }
}

void ConsoleReporter::DrawProgress() {
  if (!showProgress_ || total_ <= 0) return;
  constexpr int kBarWidth = 24;
  const int filled = done_ * kBarWidth / total_;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count();
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::string name = current_;
  if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
  std::fprintf(err_, "\r\x1b[K%4d/%-4d [%s] %lld:%02lld  %s", done_, total_, bar.c_str(),
               static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
               name.c_str());
  std::fflush(err_);
  progressShown_ = true;
}
