// Progress line and message printing for the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "convert/convert.h"
#include "convert/problem.h"
#include "convert/watch.h"

/// The program's name, which starts every line it writes about a problem.
inline constexpr const char* kProgramName = "orvane-convert";

/// Prints problems as single lines and, on a terminal, keeps one progress
/// line at the bottom: files done of total, the current name, the time
/// elapsed. Stops the run when an interrupt signal has been caught
/// (InterruptSignals). For a watch (LogPhotos), one line per photo goes to
/// the log, and the line at the bottom says what is watched.
class ConsoleReporter final : public orvane::WatchObserver {
 public:
  ConsoleReporter(std::FILE* err, bool showProgress);
  ~ConsoleReporter() override;

  /// Prints `problem` as one line (ProblemLine), above the progress line.
  void Print(const orvane::Problem& problem);
  void OnProblem(const orvane::Problem& problem) override { Print(problem); }
  void OnRunStarted(int total) override;
  void OnFileStarted(int index, int total, const std::string& path) override;
  void OnFileFinished(int index, const std::string& path, bool converted) override;
  bool StopRequested() override;

  /// Removes the progress line, if one is shown.
  void ClearProgress();

  /// From now on, each photo dealt with gets one line in `log`: the local
  /// date and time, its path, and "converted" or "not converted: " and the
  /// first problem told of it.
  void LogPhotos(std::FILE* log);
  void OnWatching(const orvane::WatchedFolder& watched) override;
  void OnRescan(const std::string& folder, const std::string& why) override;

 private:
  void DrawProgress();
  void WriteErrorLine(const std::string& line);  // above the progress line

  std::FILE* err_;
  bool showProgress_;
  bool progressShown_ = false;
  bool stopSaid_ = false;  // the stop has been announced
  int total_ = 0;
  int done_ = 0;
  std::string current_;
  std::FILE* log_ = nullptr;  // the photos' lines, when watching
  bool watching_ = false;     // the first pass is over
  int watchedFolders_ = 0;
  int convertedSinceStart_ = 0;
  std::string lastPhoto_;   // the last photo dealt with, for the line at the bottom
  std::string reasonFile_;  // the photo whose first problem `reason_` is
  std::string reason_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
};
