// What identifies this process and the machine it runs on, and the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace orvane::platform {

/// The machine's name ("" when the system gives none).
std::string HostName();

/// This process's number.
long ProcessId();

/// True when no process of number `process` runs on this machine (as far as
/// this process can see).
bool ProcessIsGone(long process);

/// True when `stream` writes to a terminal (a console window).
bool IsTerminal(std::FILE* stream);

}  // namespace orvane::platform
