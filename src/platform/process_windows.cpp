// The process, the machine and the console on Windows.
#include "platform/process.h"

#include <io.h>

#include <atomic>
#include <iterator>

#include "windows_support.h"  // windows.h, which shellapi.h needs before it
#include <shellapi.h>

namespace orvane::platform {
namespace {

// The console's output code page before Utf8Console set UTF-8; 0: unchanged.
std::atomic<UINT> g_earlierCodePage{0};

}  // namespace

std::string HostName() {
  wchar_t name[256] = {};
  DWORD length = static_cast<DWORD>(std::size(name));
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return {};
  return windows::Utf8(std::wstring_view(name, length));
}

// Every process of the machine is visible by its number (another user's
// too, if not to be opened): there is no set of processes of one's own.
std::string ProcessNamespace() { return {}; }

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool ProcessIsGone(long process) {
  if (process <= 0) return false;
  const HANDLE handle =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) {
    // No such process; one that may not be opened (another user's) runs.
    return ::GetLastError() == ERROR_INVALID_PARAMETER;
  }
  DWORD code = 0;
  const bool ended = ::GetExitCodeProcess(handle, &code) && code != STILL_ACTIVE;
  ::CloseHandle(handle);
  return ended;
}

bool IsTerminal(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  // A console (the NUL device is a character device too, but no console).
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // The console of Windows 10 and later redraws a line with escape
  // sequences once asked to; an older one would print them.
  return ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT |
                                      ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(windows::Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

Utf8Console::Utf8Console() {
  const UINT earlier = ::GetConsoleOutputCP();
  // 0: no console (output to a file or a pipe is left alone).
  if (earlier != 0 && earlier != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    g_earlierCodePage.store(earlier);
  }
}

Utf8Console::~Utf8Console() { windows::RestoreConsoleCodePage(); }

namespace windows {

void RestoreConsoleCodePage() {
  const UINT earlier = g_earlierCodePage.exchange(0);
  if (earlier != 0) ::SetConsoleOutputCP(earlier);
}

}  // namespace windows

}  // namespace orvane::platform
