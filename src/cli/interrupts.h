// Ending a run from outside: Ctrl-C (SIGINT), a closed terminal (SIGHUP) and
// a polite request to stop (SIGTERM, as sent by timeout, a logout or a
// service manager) all end a run the same way.
#pragma once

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
