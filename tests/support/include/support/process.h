// Child processes: programs run to their end on every system; on POSIX
// systems also programs run through the shell, and runs ended from outside.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <vector>

/// How a command line ended (its exit status, -1 when it did not exit) and
/// what it wrote to standard output and standard error.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `program` with `args` in the folder `folder`, standard input empty,
/// standard output and standard error into the files "out" and "err" of the
/// folder `logs`, and returns how it ended and what it wrote (on Windows
/// with line ends "\n"). On Windows a `program` without a folder is the one
/// beside the test program.
CommandResult RunProgramIn(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::string& logs);

/// Waits until the file `path` exists; false after `seconds`.
bool WaitForFile(const std::string& path, int seconds = 30);

/// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

/// `text` quoted for the shell: in single quotes, each ' written as '\''.
std::string ShellQuoted(const std::string& text);

#ifndef _WIN32

/// Starts `program` with `args`, every signal at its default handling and
/// none blocked (whatever the test runner set), standard input from
/// /dev/null and standard output and error into the files `out` and `err`.
/// Returns the process id, or -1 when it could not be started.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out, const std::string& err);

/// The same with `environment`, entries "NAME=VALUE" that are added to the
/// test's own environment or take the place of its variables of those names.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out, const std::string& err,
                   const std::vector<std::string>& environment);

/// Waits for the process to end; its wait status, or -1.
int WaitForProcess(pid_t pid);

/// Runs the shell command line `command` with standard input from /dev/null
/// and standard output and error into the files "out" and "err" of the
/// folder `logs`.
CommandResult RunShellCommand(const std::string& command, const std::string& logs);

/// What a shell command line puts before a program so that file permissions
/// apply to it: nothing for a user they apply to; for root, `setpriv` running
/// it as nobody, after `folder` (and all below it) is given to nobody. False,
/// with `why`, when root has no setpriv.
bool RunWherePermissionsApply(const std::string& folder, std::string& prefix, std::string& why);

#endif  // _WIN32
