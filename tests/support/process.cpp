/*
 * Starts child processes in two ways. StartProcess spawns a program directly and returns at once,
 * leaving the caller to collect it with WaitForProcess. RunProgramIn builds a quoted command line
 * and hands it to RunShellCommand, which blocks until the end and reads the output back from the
 * log files.
 */
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out, const std::string& err) {
  return StartProcess(program, args, out, err, {});
}

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& out, const std::string& err,
                   const std::vector<std::string>& environment) {
  // The test's variables, less those that `environment` sets, then those.
  std::vector<char*> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // The comparison includes the '=', so setting "A=1" replaces "A=0" but leaves "AB=2" alone. An
    // entry without '=' replaces nothing.
    const bool replaced =
        std::any_of(environment.begin(), environment.end(), [&](const std::string& set) {
          const std::size_t name = set.find('=');
          return name != std::string::npos && variable.size() > name &&
                 variable.compare(0, name + 1, set, 0, name + 1) == 0;
        });
    if (!replaced) variables.push_back(*entry);
  }
  // The pointers borrow the strings of `environment`, which must stay unchanged until posix_spawn
  // returns.
  for (const std::string& set : environment) variables.push_back(const_cast<char*>(set.c_str()));
  variables.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  // Ignored signals and the blocked mask are both inherited across exec, so each needs its own
  // reset.
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags posix_spawn disregards the two signal sets.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // By convention argv[0] is the program itself. posix_spawn does not search PATH, so `program`
  // must be a usable path.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), variables.data()) !=
      0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

int WaitForProcess(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, 0);
    if (ended == pid) return status;
    // A signal handled by the test itself can interrupt the wait; the child is still there, so
    // wait again.
    if (ended < 0 && errno == EINTR) continue;
    return -1;
  }
}


CommandResult RunShellCommand(const std::string& command, const std::string& logs) {
  const std::string out = logs + "/out";
  const std::string err = logs + "/err";
  // The parentheses make the redirections cover the whole of `command`, even when it joins several
  // commands with && or ;.
  const std::string line =
      "( " + command + " ) >" + ShellQuoted(out) + " 2>" + ShellQuoted(err) + " </dev/null";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileText(out), ReadFileText(err)};
}

CommandResult RunProgramIn(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::string& logs) {
  // A failed cd stops the line before the program runs. The log files are opened before the cd, so
  // a relative `logs` counts from the caller's folder, not from `folder`.
  std::string command = "cd " + ShellQuoted(folder) + " && exec " + ShellQuoted(program);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  return RunShellCommand(command, logs);
}

bool RunWherePermissionsApply(const std::string& folder, std::string& prefix, std::string& why) {
  prefix.clear();
  if (::geteuid() != 0) return true;
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    why = "running as root without setpriv (Debian package util-linux)";
    return false;
  }
  // Ownership must change before the tests run as nobody, or that user could not write in a folder
  // root made.
  if (std::system(
          ("chown -R nobody " + ShellQuoted(folder) + " && chmod 755 " + ShellQuoted(folder))
              .c_str()) != 0) {
    why = "cannot give " + folder + " to nobody";
    return false;
  }
  // Dropping the supplementary groups matters too, as root's groups could still grant access. The
  // trailing blank lets a command follow directly.
  prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  return true;
}
