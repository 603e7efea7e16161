// One conversion run of the dialog: the folder is converted on a thread that
// the run owns, while the user-interface thread stays free to paint, show
// the progress and the boxes, and take Cancel.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "convert/convert.h"
#include "platform/messages.h"

class MessageBoxes;
class QWidget;

/// Converts a folder with ConvertFolder on a thread of its own and reports
/// its progress by signals (queued to the user-interface thread). The
/// engine's messages cross to the user-interface thread one at a time, in
/// the order of the files: there `boxes` shows each, owned by `boxOwner`,
/// while the run waits for it to be dismissed.
class ConversionRun : public QObject {
  Q_OBJECT

 public:
  /// What to convert, and how many files at once.
  struct Request {
    std::string prefix;
    std::string fitsPath;
    std::string jpegFolder;
    int jobs = 1;
  };

  ConversionRun(Request request, MessageBoxes& boxes, QWidget* boxOwner,
                QObject* parent = nullptr);
  /// Stops the run, lets a message that waits go, and waits for the thread.
  ~ConversionRun() override;

  /// Starts the thread; throws std::system_error when it cannot be made.
  void start();
  /// Lets the files under way finish and starts no further file. Any thread.
  void stop();
  /// True once stop was called.
  bool stopRequested() const { return stop_.load(); }
  /// No more boxes: the box shown is closed, and the messages still to come
  /// go to standard error, one line each as the command line writes them.
  void sendMessagesToStandardError();

  /// What the run did; complete once finished() has come.
  const ConversionSummary& summary() const { return summary_; }
  /// True when an exception ended the run.
  bool failed() const { return failed_; }

 signals:
  /// The folder is listed: `total` files will be tried.
  void runStarted(int total);
  /// File `index` (from 1) of `total` is being converted.
  void fileStarted(int index, int total, const QString& path);
  /// File `index` is done.
  void fileFinished(int index);
  /// The run is over and its thread has ended.
  void finished();

 private:
  class Observer;
  class Sink;

  void work();
  /// Run thread: hands `message` to the user-interface thread and waits
  /// until its box is dismissed.
  void deliver(const platform::Message& message);
  /// User-interface thread: shows the message with ticket `ticket`.
  void present(const platform::Message& message, std::uint64_t ticket);

  const Request request_;
  MessageBoxes& boxes_;
  const QPointer<QWidget> boxOwner_;
  std::atomic<bool> stop_{false};
  ConversionSummary summary_;
  bool failed_ = false;
  std::thread thread_;

  // The message on its way to the user-interface thread.
  std::mutex mutex_;
  std::condition_variable answered_;
  std::uint64_t posted_ = 0;      // tickets handed out
  std::uint64_t dismissed_ = 0;   // tickets whose box was dismissed
  bool toStandardError_ = false;  // no more boxes
  bool abandoned_ = false;        // the run object is going away
};
