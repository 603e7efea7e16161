// Requests to end the program from outside: SIGTERM (a logout, `kill`),
// SIGHUP (the terminal or the session went away) and SIGINT (Ctrl-C in the
// terminal that started the program).
#pragma once

#include <QObject>

#include <memory>

namespace orvane::platform {
class TerminationRequests;
}

/// While it lives, SIGTERM, SIGHUP and SIGINT arrive on the user-interface
/// thread as received() instead of ending the program. Make it after the
/// QApplication, one at a time; the signals' earlier handling comes back
/// when it goes.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  /// False when the requests could not be caught: the signals keep their effect.
  bool isActive() const;

 signals:
  void received(int signalNumber);

 private:
  std::unique_ptr<orvane::platform::TerminationRequests> requests_;
};
