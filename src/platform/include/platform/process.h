// What identifies this process and the machine it runs on, and the terminal.
#pragma once

#include <cstdio>
#include <string>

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

/// True when `stream` writes to a terminal (a console window).
bool IsTerminal(std::FILE* stream);

}  // namespace orvane::platform
