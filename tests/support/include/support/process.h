// Child processes for tests that end a run from outside.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

/// Starts `program` with `args`, every signal at its default handling and
/// none blocked (whatever the test runner set), standard input from
/// /dev/null and standard output and error into the files `out` and `err`.
/// Returns the process id, or -1 when it could not be started.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out, const std::string& err);

/// Waits for the process to end; its wait status, or -1.
int WaitForProcess(pid_t pid);

/// Waits until a process has opened the named pipe `fifo` for reading and
/// returns the pipe's writing end, in blocking mode (closing it ends the
/// reader's input); -1 after 30 seconds. A photo that is a named pipe holds
/// a run on that file until the test writes it.
int WaitForFifoReader(const std::string& fifo);
