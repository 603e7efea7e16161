// Ending a run from the console on Windows: Ctrl+C, Ctrl+Break and closing
// the console window (or logging off) arrive as console control events, each
// on a thread that the system starts for it. They end a run as SIGINT does
// elsewhere: the first is noted, a second of the same kind ends the program
// at once, and the exit status is 128 + SIGINT, 130.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/interrupts.h"
#include "windows_support.h"

namespace orvane::platform {
namespace {

// The events, in the order of their slots.
constexpr DWORD kEvents[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT};

// An event of the same kind this soon after the first is the same request.
constexpr std::int64_t kSameRequestNs = 250'000'000;

// The handler is installed once and stays: removing a handler waits for the
// lock of the handler list, which Wine holds while the handlers run, and the
// handler of a closing console does not return. It does nothing while no
// InterruptSignals lives.
std::atomic<bool> g_active{false};
std::atomic<int> g_caught{0};
std::atomic<int> g_caughtSlot{-1};  // the event that came first, by slot
std::atomic<std::int64_t> g_firstArrival[std::size(kEvents)];

std::int64_t MonotonicNs() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  const auto ns = static_cast<std::int64_t>(static_cast<long double>(count.QuadPart) * 1e9L /
                                            static_cast<long double>(frequency.QuadPart));
  return ns > 0 ? ns : 1;
}

// The slot of a control event; logging off and shutting down count as the
// window closing.
int SlotOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return 0;
    case CTRL_BREAK_EVENT:
      return 1;
    default:
      return 2;
  }
}

// Windows ends the process as soon as the handler of a closing console
// returns, or some seconds after it was called: the handler waits there
// for the program to end, so that the files under way can be finished.
[[noreturn]] void WaitForTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!g_active.load()) return FALSE;  // as if none were installed
  const int slot = SlotOf(event);
  const std::int64_t now = MonotonicNs();
  std::int64_t unset = 0;
  if (g_firstArrival[slot].compare_exchange_strong(unset, now)) {
    int none = 0;
    if (g_caught.compare_exchange_strong(none, SIGINT)) g_caughtSlot.store(slot);
    if (slot == 2) WaitForTheEnd();
    return TRUE;
  }
  if (now - unset < kSameRequestNs) return TRUE;  // the first one again
  // Asked again: end at once.
  windows::RestoreConsoleCodePage();
  ::TerminateProcess(::GetCurrentProcess(), 128 + SIGINT);
  return TRUE;
}

// The one TerminationRequests that lives, and what it calls.
std::mutex g_requestMutex;
std::function<void(int)>* g_onRequest = nullptr;

BOOL WINAPI HandOnConsoleEvent(DWORD event) {
  {
    std::lock_guard lock(g_requestMutex);
    if (g_onRequest == nullptr) return FALSE;  // as if none were installed
    (*g_onRequest)(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM);
  }
  if (SlotOf(event) == 2) WaitForTheEnd();
  return TRUE;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  g_caught.store(0);
  g_caughtSlot.store(-1);
  for (auto& arrival : g_firstArrival) arrival.store(0);
  // A program started with Ctrl+C ignored (CREATE_NEW_PROCESS_GROUP, or
  // "start /b") keeps ignoring it: the system does not call the handler then.
  static const bool installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  static_cast<void>(installed);
  g_active.store(true);
}

InterruptSignals::~InterruptSignals() { g_active.store(false); }

int InterruptSignals::Caught() { return g_caught.load(); }

const char* InterruptSignals::NameOf(int signal) {
  if (signal == SIGTERM) return "SIGTERM";
  if (signal != SIGINT) return "a signal";
  switch (g_caughtSlot.load()) {
    case 1:
      return "Ctrl+Break";
    case 2:
      return "the console window was closed";
    default:
      return "Ctrl+C";
  }
}

void EndBySignal(int signal) {
  std::fflush(nullptr);
  windows::RestoreConsoleCodePage();
  std::_Exit(128 + signal);
}

TerminationRequests::TerminationRequests(std::function<void(int)> onRequest)
    : onRequest_(std::move(onRequest)) {
  {
    std::lock_guard lock(g_requestMutex);
    g_onRequest = &onRequest_;
  }
  active_ = ::SetConsoleCtrlHandler(HandOnConsoleEvent, TRUE) != 0;
  if (!active_) {
    std::lock_guard lock(g_requestMutex);
    g_onRequest = nullptr;
  }
}

TerminationRequests::~TerminationRequests() {
  if (!active_) return;
  ::SetConsoleCtrlHandler(HandOnConsoleEvent, FALSE);
  std::lock_guard lock(g_requestMutex);
  g_onRequest = nullptr;
}

}  // namespace orvane::platform
