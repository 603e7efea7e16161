#include "progress.h"

#include <ctime>

#include "platform/interrupts.h"
#include "platform/text.h"

using orvane::platform::InterruptSignals;

ConsoleReporter::ConsoleReporter(std::FILE* err, bool showProgress)
    : err_(err), showProgress_(showProgress) {}

ConsoleReporter::~ConsoleReporter() { ClearProgress(); }

void ConsoleReporter::Print(const orvane::Problem& problem) {
  const std::string line = orvane::ProblemLine(problem, kProgramName);
  std::lock_guard lock(mutex_);
  if (log_ != nullptr && !problem.file.empty() &&
      (reasonFile_ != problem.file || reason_.empty())) {
    // The photo's line gives its first problem as the reason.
    const std::string_view label = orvane::ProblemLabel(problem.kind);
    reasonFile_ = problem.file;
    reason_ = (label.empty() ? std::string() : std::string(label) + ": ") +
              orvane::FoldLines(problem.text);
  }
  WriteErrorLine(line);
}

void ConsoleReporter::WriteErrorLine(const std::string& line) {
  const bool redraw = progressShown_;
  if (progressShown_) {
    std::fputs("\r\x1b[K", err_);
    progressShown_ = false;
  }
  std::fputs(line.c_str(), err_);
  if (redraw) DrawProgress();
  std::fflush(err_);
}

void ConsoleReporter::LogPhotos(std::FILE* log) {
  std::lock_guard lock(mutex_);
  log_ = log;
}

void ConsoleReporter::OnWatching(const orvane::WatchedFolder& watched) {
  std::string how = "notified by the system";
  if (watched.method == orvane::platform::WatchMethod::kPolling) {
    const long long ms = watched.interval.count();
    char every[48];
    if (ms % 1000 == 0) {
      std::snprintf(every, sizeof every, "%lld s", ms / 1000);
    } else {
      std::snprintf(every, sizeof every, "%.1f s", static_cast<double>(ms) / 1000.0);
    }
    how = std::string("looking every ") + every;
    if (!watched.why.empty()) how += ", as " + watched.why;
  }
  std::lock_guard lock(mutex_);
  if (!watching_) {
    watching_ = true;
    done_ = 0;
  }
  ++watchedFolders_;
  WriteErrorLine(std::string(kProgramName) + ": watching " + watched.folder + " for new photos (" +
                 how + ")\n");
}

void ConsoleReporter::OnRescan(const std::string& folder, const std::string& why) {
  std::lock_guard lock(mutex_);
  WriteErrorLine(std::string(kProgramName) + ": " + folder +
                 ": looking at every photo again: " + why + "\n");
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
  if (!watching_) total_ = total;
  current_ = orvane::platform::FileNameOf(path);
  if (reasonFile_ != path) reason_.clear();
  DrawProgress();
}

void ConsoleReporter::OnFileFinished(int index, const std::string& path, bool converted) {
  std::lock_guard lock(mutex_);
  if (!watching_) done_ = index;
  if (log_ != nullptr) {
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    if (const std::tm* local = std::localtime(&now)) {
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    }
    std::string line = std::string(when) + " " + path;
    if (converted) {
      line += " converted\n";
      ++convertedSinceStart_;
    } else {
      line += " not converted";
      if (reasonFile_ == path && !reason_.empty()) line += ": " + reason_;
      line += "\n";
    }
    if (progressShown_) {
      std::fputs("\r\x1b[K", err_);
      std::fflush(err_);
      progressShown_ = false;
    }
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
    lastPhoto_ = orvane::platform::FileNameOf(path);
  }
  reason_.clear();
  reasonFile_.clear();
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
  if (!showProgress_) return;
  if (watching_) {
    std::string line =
        "waiting for new photos; " + std::to_string(convertedSinceStart_) + " converted";
    if (!lastPhoto_.empty()) {
      std::string name = lastPhoto_;
      if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
      line += ", the last " + name;
    }
    std::fprintf(err_, "\r\x1b[K%s", line.c_str());
    std::fflush(err_);
    progressShown_ = true;
    return;
  }
  if (total_ <= 0) return;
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
