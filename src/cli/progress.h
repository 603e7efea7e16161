// Progress line and message printing for the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "convert/convert.h"
#include "platform/messages.h"

/// Prints messages as single lines and, on a terminal, keeps one progress line
/// at the bottom: files done of total, the current name, the time elapsed.
/// Stops the run when an interrupt signal has been caught (InterruptSignals).
class ConsoleReporter final : public platform::MessageSink, public ConversionObserver {
 public:
  ConsoleReporter(std::FILE* err, bool showProgress);
  ~ConsoleReporter() override;

  int Show(const platform::Message& message) override;
  void OnRunStarted(int total) override;
  void OnFileStarted(int index, int total, const std::string& path) override;
  void OnFileFinished(int index, const std::string& path, bool converted) override;
  bool StopRequested() override;

  /// Removes the progress line, if one is shown.
  void ClearProgress();
  /// Number of messages printed.
  int messageCount() const { return messages_; }

 private:
  void DrawProgress();

  std::FILE* err_;
  bool showProgress_;
  bool progressShown_ = false;
  bool stopSaid_ = false;  // the stop has been announced
  int total_ = 0;
  int done_ = 0;
  int messages_ = 0;
  std::string current_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
};
