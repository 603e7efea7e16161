#include "interrupts.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iterator>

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
