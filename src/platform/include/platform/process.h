// What identifies this process and the machine it runs on, and the terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvane::platform {

/// The machine's name ("" when the system gives none).
std::string HostName();

/// What tells the set of processes that this process sees from another on
/// the same machine (a container's or a sandbox's own process numbers): on
/// Linux its PID namespace; "" where there is no such thing.
std::string ProcessNamespace();

/// This process's number.
long ProcessId();

/// True when no process of number `process` runs on this machine (as far as
/// this process can see).
bool ProcessIsGone(long process);

/// True when `stream` writes to a terminal (a console window) that takes
/// the escape sequences of a progress line ("\r\x1b[K"). On Windows this
/// turns on the console's processing of them where it is off.
bool IsTerminal(std::FILE* stream);

/// The program's arguments in UTF-8: on systems whose arguments are bytes,
/// `argv` as main received it; on Windows read again from the UTF-16
/// command line, so that every name arrives whole whatever the console's
/// code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// While it lives, the UTF-8 text that the program writes to a console
/// window shows as such: on Windows the console's output code page is UTF-8
/// (the earlier one comes back when it goes, or when a signal ends the
/// program); elsewhere terminals take UTF-8 already.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
};

}  // namespace orvane::platform
