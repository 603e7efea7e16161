// Requests to end the program from outside: SIGTERM (a logout, `kill`),
// SIGHUP (the terminal or the session went away) and SIGINT (Ctrl-C in the
// terminal that started the program).
#pragma once

#include <QObject>

#include <signal.h>
#include <iterator>

class QSocketNotifier;

/// While it lives, SIGTERM, SIGHUP and SIGINT arrive on the user-interface
/// thread as received() instead of ending the program. A signal handler may
/// do almost nothing: the one installed here writes the signal's number into
/// a pipe, which a socket notifier watches. Make it after the QApplication,
/// one at a time; the signals' earlier handling comes back when it goes.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  /// False when the pipe could not be made: the signals keep their effect.
  bool isActive() const { return notifier_ != nullptr; }

 signals:
  void received(int signalNumber);

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[std::size(kSignals)] = {};
  QSocketNotifier* notifier_ = nullptr;
};
