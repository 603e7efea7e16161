// One conversion run of the dialog, on a thread of its own: the
// user-interface thread stays free to paint, show the progress and the boxes,
// and take Cancel.
#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "convert/convert.h"
#include "convert/watch.h"
#include "ui/boxes.h"

/// The box of an engine problem in the program `program`: captioned with the
/// label of its kind (the program's name for its own problems), with its
/// text, the error sign for an error, and below the text "File: NAME",
/// "Full path: PATH" (absolute against the working directory) and the detail.
BoxMessage ProblemMessage(const orvane::Problem& problem, const std::string& program);

/// Converts a folder with ConvertFolder on a thread of its own, as its
/// observer, or with `watch` goes on watching it with WatchFolders after the
/// first pass, until stop(); progress goes out by signals, queued to the
/// user-interface thread. There `boxes` shows each problem, in file order,
/// owned by `boxOwner` and captioned for the application name, while the run
/// waits.
class ConversionRun : public QObject, public orvane::WatchObserver {
  Q_OBJECT

 public:
  /// `job` is what ConvertFolder is given; the run adds its own stopRequested.
  /// `watchSettings`, when given, make the run a watch of the folder.
  ConversionRun(orvane::ConversionJob job, Boxes& boxes, QWidget* boxOwner,
                QObject* parent = nullptr,
                std::optional<orvane::WatchSettings> watchSettings = std::nullopt);
  ~ConversionRun() override { finishNow(); }

  /// Starts the thread; throws std::system_error when it cannot be made.
  void start() {
    thread_ = std::thread([this] { work(); });
  }
  /// Lets the files under way finish and starts no further file. Any thread.
  void stop() { stop_.store(true); }
  /// No more boxes: the box shown is closed, and the problems still to come
  /// go to standard error, one line each as the command line writes them.
  void sendProblemsToStandardError();
  /// For a program that ends without its event loop: stops the run, sends the
  /// problems not yet shown to standard error, and waits for the thread.
  void finishNow();
  const orvane::ConversionJob& job() const { return job_; }
  bool watches() const { return watchSettings_.has_value(); }
  /// What the run did; complete once finished() has come.
  const orvane::ConversionSummary& summary() const { return summary_; }

  // The observer, called on the run's thread.
  void OnRunStarted(int total) override;
  void OnFileStarted(int index, int total, const std::string& path) override {
    emit fileStarted(index, total, QFile::decodeName(path.c_str()));
  }
  void OnFileFinished(int index, const std::string& path, bool converted) override;
  void OnProblem(const orvane::Problem& problem) override;
  bool StopRequested() override { return stop_.load(); }
  void OnWatching(const orvane::WatchedFolder&) override;

 signals:
  void runStarted(int total);
  void fileStarted(int index, int total, const QString& path);
  void fileFinished(int index);
  /// A watch waits for photos: `converted` photos have been converted since
  /// the run started, the last of them (or the last photo tried) at `path`.
  void waiting(int converted, const QString& path);
  /// The run is over and its thread is ending.
  void finished();

 private:
  void work();
  void present(const orvane::Problem& problem);  // on the user-interface thread
  void writeLine(const orvane::Problem& problem) const;

  const orvane::ConversionJob job_;
  Boxes& boxes_;
  const QPointer<QWidget> boxOwner_;
  const std::string program_;
  const std::optional<orvane::WatchSettings> watchSettings_;
  std::atomic<bool> stop_{false};
  // On the run's thread: the photos converted so far, the last one tried,
  // whether the first pass is over, and the files of the latest run of the
  // watch still to finish.
  int converted_ = 0;
  std::string lastPath_;
  bool watching_ = false;
  int unfinished_ = 0;
  orvane::ConversionSummary summary_;
  std::thread thread_;
  // The problem on its way to the user-interface thread.
  std::mutex mutex_;
  std::condition_variable answered_;
  bool waiting_ = false;          // a problem waits for its box
  bool toStandardError_ = false;  // no more boxes
  bool abandoned_ = false;        // no box will be shown again
};
