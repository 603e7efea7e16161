// Programs started as child processes on Windows: CreateProcessW with a
// command line quoted by the rules that CommandLineToArgvW reads, standard
// output and standard error read through pipes (as UTF-8, line ends made
// "\n"), standard input the NUL device; and the files of the tests in
// extended-length paths, so that any name can be made and held open.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// `utf8` in UTF-16, and back.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

/// The path `utf8` ('/' or '\' between names, absolute) as "\\?\C:\...":
/// every name as spelt ("con.jpg", "a.", "b "), any length.
std::wstring ExtendedPath(const std::string& utf8);

/// `argument` as CommandLineToArgvW reads it back: quoted when empty or
/// holding blanks or quotes, backslashes before a quote doubled.
std::string QuotedArgument(const std::string& argument);

/// The program `name` in the folder of the test program, where the build
/// puts every program.
std::string ProgramBesideTests(const std::string& name);

/// orvane-convert.exe, which is built into the folder of the test program.
std::string ConvertProgram();

/// Writes `bytes` to `path` through an extended-length path (folders above
/// it are made); false when it cannot.
bool WriteFileAnyName(const std::string& path, const std::vector<unsigned char>& bytes);

/// True when a file or folder exists at `path` (an extended-length path).
bool ExistsAnyName(const std::string& path);

/// Removes the folder `path` and all in it through extended-length paths
/// (std::filesystem would take "con.jpg" for the console, and "a." for "a").
void RemoveTreeAnyName(const std::string& path);

/// The names in the folder `path`, sorted, without "." and "..".
std::vector<std::string> NamesIn(const std::string& path);

/// Gives the test process a console of its own (once), which the programs
/// it starts share: console control events sent through it reach them and
/// the test, never the test runner or other programs on the console the
/// test was started in. (Wine gives a program started without a terminal
/// no console, only a stand-in that takes no events.) True when it has one.
bool UseOwnConsole();

/// A program running as a child process; ended (TerminateProcess) if it is
/// still running when this goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Starts `program` (UTF-8) with `args`, with the creation flags `flags`
  /// (CREATE_NEW_PROCESS_GROUP, ...), in the folder `folder` (the test's
  /// own when empty). False, with error(), when it could not be started.
  bool Start(const std::string& program, const std::vector<std::string>& args, DWORD flags = 0,
             const std::string& folder = {});

  DWORD id() const { return id_; }
  /// The process (all access); nullptr until started.
  HANDLE handle() const { return process_; }
  const std::string& error() const { return error_; }

  /// Waits until `seen(out, err)` holds for the output so far; false when the
  /// program ended or `limit` passed without it.
  bool WaitForOutput(const std::function<bool(const std::string&, const std::string&)>& seen,
                     std::chrono::milliseconds limit);

  /// True when the program has ended, or ends within `wait`.
  bool Ended(std::chrono::milliseconds wait) const;

  /// Waits for the program to end and for the end of its output; its exit
  /// status, or -1 when it has not ended within `limit`.
  int Wait(std::chrono::milliseconds limit = std::chrono::minutes(5));

  /// Its standard output and standard error so far.
  std::string out() const;
  std::string err() const;

 private:
  struct Reader {
    ChildProcess* owner = nullptr;
    HANDLE pipe = nullptr;
    HANDLE thread = nullptr;
    std::string text;
    bool ended = false;
  };
  static DWORD WINAPI Read(void* reader);
  void StopReaders(std::chrono::milliseconds limit);

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  std::string error_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Reader readers_[2];  // standard output, standard error
};

/// How a program ended and what it wrote.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `program` with `args` to its end (at most five minutes).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder = {});
