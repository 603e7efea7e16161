/*
 * Turns termination signals into ordinary calls on the user-interface thread. The constructor
 * opens a pipe, watches its read end with a notifier, publishes the write end in a global and only
 * then installs the signal handlers. A signal becomes one byte in the pipe; the event loop later
 * wakes the notifier, which passes each byte to HandleTermination.
 */
#include "platform_qt/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end, for the signal handler; -1 while no watcher lives.
volatile std::sig_atomic_t g_writeEnd = -1;

// User-interface thread only.
TerminationHandler g_handler;
bool g_loopsEnded = false;

extern "C" void WriteSignalToPipe(int signalNumber) {
  // The signal may interrupt code that is about to read errno, and write() can change it.
  const int savedErrno = errno;
  const int writeEnd = g_writeEnd;
  if (writeEnd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

TerminationHandler SetTerminationHandler(TerminationHandler handler) {
  TerminationHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

void HandleTermination(int signalNumber) {
  if (g_handler) {
    // A copy: the handler may install another one while it runs.
    const TerminationHandler handler = g_handler;
    handler(signalNumber);
  } else {
    EndEventLoops();
  }
}

void EndEventLoops() {
  g_loopsEnded = true;
  QCoreApplication::exit(0);
}

bool EventLoopsEnded() { return g_loopsEnded; }

struct TerminationSignals::Impl {
  int pipe[2] = {-1, -1};
  struct sigaction previous[std::size(kSignals)] = {};
  bool installed[std::size(kSignals)] = {};
  std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals() : impl_(std::make_unique<Impl>()) {
  // Non-blocking at both ends: a full pipe can't stall the signal handler, and the read loop below
  // ends with -1 once the pipe is drained instead of hanging the thread.
  if (::pipe2(impl_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    impl_->pipe[0] = impl_->pipe[1] = -1;
    return;
  }
  impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe[0], QSocketNotifier::Read);
  const int readEnd = impl_->pipe[0];
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [readEnd] {
    unsigned char numbers[16];
    ssize_t count = 0;
    // SIGINT (2) then SIGTERM (15) arriving before the loop wakes give count 2 and two calls, in
    // that order.
    while ((count = ::read(readEnd, numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < count; ++i) HandleTermination(numbers[i]);
    }
  });
  g_writeEnd = impl_->pipe[1];

  struct sigaction action = {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  // Slow system calls that a signal interrupts are resumed where possible rather than failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    impl_->installed[i] = ::sigaction(kSignals[i], &action, &impl_->previous[i]) == 0;
  }
}

TerminationSignals::~TerminationSignals() {
  // Teardown runs backwards: the old signal actions return first, and the notifier goes before its
  // descriptor is closed.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (impl_->installed[i]) ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
  }
  g_writeEnd = -1;
  impl_->notifier.reset();
  for (int end : impl_->pipe) {
    if (end >= 0) ::close(end);
  }
}

bool TerminationSignals::Active() const {
  if (impl_->pipe[0] < 0) return false;
  for (bool installed : impl_->installed) {
    if (!installed) return false;
  }
  return true;
}

}  // namespace platform
