// Requests to end the program from outside: SIGTERM (a logout, `kill`),
// SIGHUP (the terminal or the session went away) and SIGINT (Ctrl-C in the
// terminal that started the program).
//
// A signal handler may do almost nothing, so the one installed here only
// writes the signal's number into a pipe. The user-interface thread watches
// the pipe and calls the termination handler in place, where the program
// may finish what it is doing (for example let the files under way be
// written) before it ends.
#pragma once

#include <functional>
#include <memory>

namespace platform {

/// What a termination request does; gets the signal's number.
using TerminationHandler = std::function<void(int signalNumber)>;

/// Installs the handler of termination requests and returns the one
/// installed before. An empty handler restores the default: EndEventLoops.
/// User-interface thread only.
TerminationHandler SetTerminationHandler(TerminationHandler handler);

/// Passes a termination request to the handler in place (or the default).
void HandleTermination(int signalNumber);

/// The default handling: every event loop of the user-interface thread ends,
/// and every later one ends at once, so that each modal dialog returns and
/// the program runs to its end.
void EndEventLoops();
/// True once EndEventLoops has run: the program is ending and starts no work.
bool EventLoopsEnded();

/// While it lives, SIGTERM, SIGHUP and SIGINT no longer end the program at
/// once: each arrives on the user-interface thread as a call of
/// HandleTermination. Make it after the QApplication; one at a time.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  /// False when the pipe or a handler could not be set up; the signals then
  /// keep their default effect.
  bool Active() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
