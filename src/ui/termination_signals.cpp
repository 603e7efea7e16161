#include "ui/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// The pipe's write end for the signal handler, which can reach nothing
// else; -1 while no TerminationSignals lives.
volatile std::sig_atomic_t g_writeEnd = -1;

extern "C" void WriteSignalToPipe(int signalNumber) {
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

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < count; ++i) emit received(numbers[i]);
    }
  });
  g_writeEnd = pipe_[1];
  // Installing a handler fails only for a signal number that does not exist.
  struct sigaction action = {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  g_writeEnd = -1;
  delete notifier_;  // before its pipe is closed
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}
