// Ending a run from outside: Ctrl-C (SIGINT), a closed terminal (SIGHUP) and
// a polite request to stop (SIGTERM, as sent by timeout, a logout or a
// service manager) all end a run the same way.
#pragma once

#include <functional>
#include <thread>

namespace orvane::platform {

/// Catches SIGINT, SIGTERM and SIGHUP while it lives. The first of them is
/// only noted: the run starts no further file and finishes the ones under
/// way. A second one of the same kind ends the program at once, unless it
/// comes within a quarter of a second of the first (`timeout` sends its
/// signal twice at once: to the program and to its process group). A signal
/// that was ignored when the program started (nohup, a background job) is
/// left ignored.
class InterruptSignals {
 public:
  InterruptSignals();
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  /// The number of the first signal caught, or 0.
  static int Caught();
  /// "SIGINT", "SIGTERM" or "SIGHUP" for those numbers.
  static const char* NameOf(int signal);
};

/// Ends the process as the default action of `signal` does (a run that the
/// signal ended ends the program by it too, so that a shell running it in a
/// loop sees the interrupt); output streams are flushed first.
[[noreturn]] void EndBySignal(int signal);

/// While it lives, SIGTERM, SIGHUP and SIGINT do not end the program: each
/// one calls `onRequest` with its number, on a thread of its own (a signal
/// handler may do almost nothing, so the handler only hands the number to
/// that thread). One at a time; the signals' earlier handling comes back
/// when it goes.
class TerminationRequests {
 public:
  explicit TerminationRequests(std::function<void(int)> onRequest);
  ~TerminationRequests();
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

  /// False when the requests could not be caught: the signals keep their effect.
  bool active() const { return active_; }

 private:
  std::function<void(int)> onRequest_;
  bool active_ = false;
  std::thread thread_;
};

}  // namespace orvane::platform
