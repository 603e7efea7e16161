// Requests to end the program from outside: SIGTERM (a logout, `kill`),
// SIGHUP (the terminal or the session went away) and SIGINT (Ctrl-C in the
// terminal that started the program).
#pragma once

#include <QObject>

#include <signal.h>
#include <iterator>

class QSocketNotifier;

/// While it lives, SIGTERM, SIGHUP and SIGINT no longer end the program at
/// once: each arrives on the user-interface thread as received(). A signal
/// handler may do almost nothing, so the one installed here only writes the
/// signal's number into a pipe, which a socket notifier watches. Make it
/// after the QApplication; one at a time. The signals' earlier handling
/// comes back when it goes.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  /// False when the pipe or a handler could not be set up; the signals then
  /// keep their default effect.
  bool isActive() const;

 signals:
  void received(int signalNumber);

 private:
  void readPipe();

  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[std::size(kSignals)] = {};
  bool installed_[std::size(kSignals)] = {};
  QSocketNotifier* notifier_ = nullptr;
};
