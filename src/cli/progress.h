// Progress line and message printing for the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "convert/convert.h"
#include "convert/problem.h"

/// The program's name, which starts every line it writes about a problem.
inline constexpr const char* kProgramName = "orvane-convert";

/// Prints problems as single lines and, on a terminal, keeps one progress
/// line at the bottom: files done of total, the current name, the time
/// elapsed. Stops the run when an interrupt signal has been caught
/// (InterruptSignals).
class ConsoleReporter final : public orvane::ConversionObserver {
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

 private:
  void DrawProgress();

  std::FILE* err_;
  bool showProgress_;
  bool progressShown_ = false;
  bool stopSaid_ = false;  // the stop has been announced
  int total_ = 0;
  int done_ = 0;
  std::string current_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
};
