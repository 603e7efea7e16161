/*
 * Answers questions about the process, its machine and its terminal with direct system calls,
 * keeping no state between calls.
 */
#include "platform/process.h"

#include <unistd.h>
#include <csignal>

#include <cerrno>

namespace orvane::platform {

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string ProcessNamespace() {
  char target[64] = {};
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool ProcessIsGone(long process) {
  // Signal 0 delivers nothing and only checks the target; another user's process fails with EPERM,
  // not ESRCH, and so counts as still there.
  return process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace orvane::platform
