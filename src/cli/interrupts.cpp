#include "interrupts.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)];

extern "C" void OnInterruptSignal(int signal) {
  int none = 0;
  g_caught.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptSignals::InterruptSignals() {
  g_caught.store(0);
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: a second signal of the same kind takes its default action.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    g_installed[i] = false;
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
