#include "platform/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace orvane::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal of the same kind this soon after the first is the same request:
// `timeout` sends its signal to the program and then to its whole process
// group, so the program receives it twice at once.
constexpr std::int64_t kSameRequestNs = 250'000'000;

std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// When each signal of kSignals first arrived (CLOCK_MONOTONIC, ns; 0: not yet).
std::atomic<std::int64_t> g_firstArrival[std::size(kSignals)];
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "set from a signal handler");

struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)];

// Nanoseconds on the monotonic clock, at least 1 (clock_gettime is safe in a
// signal handler).
std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return ns > 0 ? ns : 1;
}

extern "C" void OnInterruptSignal(int signal) {
  std::size_t slot = 0;
  while (slot < std::size(kSignals) && kSignals[slot] != signal) ++slot;
  if (slot == std::size(kSignals)) return;
  const std::int64_t now = MonotonicNs();
  std::int64_t unset = 0;
  if (g_firstArrival[slot].compare_exchange_strong(unset, now)) {
    int none = 0;
    g_caught.compare_exchange_strong(none, signal);
    return;
  }
  if (now - unset < kSameRequestNs) return;  // the first one again
  // Asked again: end at once, as the signal's default action does. The
  // signal is blocked while its handler runs, so it is delivered on return.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// The pipe's write end for the termination handler, which can reach nothing
// else; -1 while no TerminationRequests lives.
volatile std::sig_atomic_t g_requestPipe = -1;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_beforeTermination[std::size(kTerminationSignals)];

extern "C" void WriteSignalToPipe(int signalNumber) {
  const int savedErrno = errno;
  const int writeEnd = g_requestPipe;
  if (writeEnd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  g_caught.store(0);
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    g_installed[i] = false;
    g_firstArrival[i].store(0);
    if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // A signal ignored from the start stays ignored: nohup ignores SIGHUP,
    // and a shell starts background jobs with SIGINT ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    g_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

InterruptSignals::~InterruptSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
  }
}

int InterruptSignals::Caught() { return g_caught.load(); }

const char* InterruptSignals::NameOf(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void EndBySignal(int signal) {
  std::fflush(nullptr);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // a signal whose default action is not to end
}

TerminationRequests::TerminationRequests(std::function<void(int)> onRequest)
    : onRequest_(std::move(onRequest)) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  // The handler never waits: a full pipe holds a request already.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  try {
    // Byte 0 is no signal: it tells the thread to end.
    thread_ = std::thread([this, readEnd = ends[0]] {
      unsigned char number = 0;
      for (;;) {
        const ssize_t got = ::read(readEnd, &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || number == 0) break;
        onRequest_(number);
      }
      ::close(readEnd);
    });
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  g_requestPipe = ends[1];
  struct sigaction action = {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    ::sigaction(kTerminationSignals[i], &action, &g_beforeTermination[i]);
  }
  active_ = true;
}

TerminationRequests::~TerminationRequests() {
  if (!active_) return;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    ::sigaction(kTerminationSignals[i], &g_beforeTermination[i], nullptr);
  }
  const int writeEnd = g_requestPipe;
  g_requestPipe = -1;
  const unsigned char end = 0;
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &end, 1);
  thread_.join();
  ::close(writeEnd);
}

}  // namespace orvane::platform
