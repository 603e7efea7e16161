/*
 * Runs programs on Windows for the tests and handles files whose names ordinary Win32 paths would
 * refuse or alter. Starting a child gives it one pipe for its output and one for its errors; a
 * thread for each pipe appends what arrives to a text guarded by a shared mutex and signals a
 * condition variable, on which callers wait for expected output. Waiting for the exit also ends
 * the reader threads, so output fetched after a successful wait no longer changes. Texts and paths
 * are UTF-8 at the interface and become wide strings just before the system calls.
 */
#include "support/child_process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "support/process.h"

namespace {

// "\r\n" as "\n": the C runtime writes text streams so.
std::string UnixLines(const std::string& text) {
  // A '\r' without a '\n' after it is kept: "a\r\nb\r" gives "a\nb\r". Callers pass the whole text
  // collected so far, as a pair may be split between two pipe reads.
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

std::string SystemMessage(const char* what, DWORD error) {
  return std::string(what) + " failed, error " + std::to_string(error);
}

// Makes the folders above `path` (an extended-length path).
void MakeFoldersAbove(const std::wstring& path) {
  const std::size_t last = path.rfind(L'\\');
  // "\\?\C:\" is the shortest folder.
  if (last == std::wstring::npos || last <= 7) return;
  const std::wstring folder = path.substr(0, last);
  if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  MakeFoldersAbove(folder);
  ::CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

// Through std::filesystem, as the program converts its names (PathOf).
std::wstring Wide(const std::string& utf8) { return orvane::platform::PathOf(utf8).wstring(); }

std::string Utf8(const std::wstring& wide) {
  const std::u8string utf8 = std::filesystem::path(wide).u8string();
  return std::string(utf8.begin(), utf8.end());
}

// The prefix lifts the MAX_PATH limit and turns off the system's tidying of names, such as
// dropping a trailing dot or space. It also ends the translation of "/" and the resolving of
// relative parts, so slashes are replaced here and the path must be a full one: "C:/a/b" becomes
// "\\?\C:\a\b". A path that already has the prefix is not given a second one.
std::wstring ExtendedPath(const std::string& utf8) {
  std::wstring path = Wide(utf8);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.starts_with(L"\\\\?\\")) return path;
  return L"\\\\?\\" + path;
}

std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Those before the closing quote are doubled too.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string ProgramBesideTests(const std::string& name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A buffer that is too small makes the call return the full buffer size, so only a smaller
    // length proves that the path is whole.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return Utf8(self.substr(0, self.rfind(L'\\') + 1)) + name;
}

std::string ConvertProgram() { return ProgramBesideTests("orvane-convert.exe"); }

bool WriteFileAnyName(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::wstring wide = ExtendedPath(path);
  MakeFoldersAbove(wide);
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  // The handle is closed first, so it is released even after a failed or short write.
  return ::CloseHandle(file) && ok;
}

bool ExistsAnyName(const std::string& path) {
  return ::GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((ExtendedPath(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The system's listing order depends on the file system; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTreeAnyName(const std::string& path) {
  const std::wstring wide = ExtendedPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::DeleteFileW(wide.c_str());
    return;
  }
  // Children go first, because RemoveDirectoryW removes only empty folders.
  for (const std::string& name : NamesIn(path)) RemoveTreeAnyName(path + "/" + name);
  ::RemoveDirectoryW(wide.c_str());
}

bool UseOwnConsole() {
  // The static makes the switch happen once per process; later calls return the first result.
  static const bool made = [] {
    // The C runtime keeps writing to the handles it was started with; the
    // standard handles are kept too, so that the test's own output still
    // goes where the test runner reads it.
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    const bool allocated = ::AllocConsole() != 0;
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    DWORD processes[4];
    // Only a nonzero count matters: with more than four processes the call returns the number
    // needed, which passes as well.
    return allocated &&
           ::GetConsoleProcessList(processes, static_cast<DWORD>(std::size(processes))) != 0;
  }();
  return made;
}

// The reader threads hold pointers into this object, so they must be gone before its members are.
// Ending a child that still runs closes its pipe ends, which lets the readers finish.
ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_, 255);
    ::WaitForSingleObject(process_, 10'000);
    ::CloseHandle(process_);
  }
  StopReaders(std::chrono::seconds(10));
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         DWORD flags, const std::string& folder) {
  std::string line = QuotedArgument(program);
  for (const std::string& arg : args) line += " " + QuotedArgument(arg);
  // CreateProcessW may write into the command line, so it gets a modifiable buffer.
  std::wstring commandLine = Wide(line);

  // The child's ends of the pipes are made inheritable just for it.
  HANDLE childEnds[2] = {};
  for (int i = 0; i < 2; ++i) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) {
      error_ = SystemMessage("CreatePipe", ::GetLastError());
      return false;
    }
    // The read end stays uninheritable. The write end is swapped for an inheritable duplicate and
    // its original closed, leaving one write handle per pipe here.
    readers_[i].pipe = read;
    ::DuplicateHandle(::GetCurrentProcess(), write, ::GetCurrentProcess(), &childEnds[i], 0, TRUE,
                      DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE);
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // A child that reads its standard input meets the end of file at once instead of waiting for the
  // console.
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = childEnds[0];
  startup.hStdError = childEnds[1];
  PROCESS_INFORMATION started{};
  const std::wstring where = Wide(folder);
  const bool ok = ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr,
                                   TRUE, flags | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                   where.empty() ? nullptr : where.c_str(), &startup, &started);
  // Taken before the handles are closed, since those calls may overwrite the last error.
  const DWORD error = ::GetLastError();
  // The readers see the end of a pipe only when no write handle is left, this process's own
  // included.
  for (HANDLE end : childEnds) ::CloseHandle(end);
  if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
  if (!ok) {
    error_ = SystemMessage("CreateProcessW", error);
    return false;
  }
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  id_ = started.dwProcessId;
  for (Reader& reader : readers_) {
    reader.owner = this;
    reader.thread = ::CreateThread(nullptr, 0, &ChildProcess::Read, &reader, 0, nullptr);
  }
  return true;
}

DWORD WINAPI ChildProcess::Read(void* context) {
  auto& reader = *static_cast<Reader*>(context);
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    // The blocking read happens outside the lock, so a silent child does not hold up out(), err()
    // or the other reader. It fails when the last write handle closes or StopReaders cancels it.
    const bool ok = ::ReadFile(reader.pipe, buffer, sizeof buffer, &got, nullptr);
    std::lock_guard lock(reader.owner->mutex_);
    if (!ok || got == 0) {
      reader.ended = true;
      reader.owner->changed_.notify_all();
      return 0;
    }
    reader.text.append(buffer, got);
    reader.owner->changed_.notify_all();
  }
}

// Returns early once both pipes have ended, as no more can come; the second call of `seen` then
// tells a match from a mere end. `seen` runs with the mutex held, so it should use just the two
// texts it is given.
bool ChildProcess::WaitForOutput(
    const std::function<bool(const std::string&, const std::string&)>& seen,
    std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return seen(UnixLines(readers_[0].text), UnixLines(readers_[1].text)) ||
           (readers_[0].ended && readers_[1].ended);
  }) && seen(UnixLines(readers_[0].text), UnixLines(readers_[1].text));
}

bool ChildProcess::Ended(std::chrono::milliseconds wait) const {
  return process_ == nullptr ||
         ::WaitForSingleObject(process_, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

// Gives -1 for a child that never started or outlasts the limit; the latter keeps running until
// the destructor ends it. Large exit codes turn negative: 0xC0000005 becomes -1073741819.
int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (process_ == nullptr) return -1;
  if (::WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  // The output ends when the last handle to the pipes' other ends goes,
  // which a process that inherited them may keep a while.
  StopReaders(std::chrono::seconds(30));
  return static_cast<int>(code);
}

// The limit applies to each reader in turn. One still blocked after it has its read cancelled, and
// the text gathered so far is kept. Cleared handles let the destructor call this again after Wait.
void ChildProcess::StopReaders(std::chrono::milliseconds limit) {
  for (Reader& reader : readers_) {
    if (reader.thread == nullptr) continue;
    if (::WaitForSingleObject(reader.thread, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      ::CancelSynchronousIo(reader.thread);
      ::WaitForSingleObject(reader.thread, INFINITE);
    }
    ::CloseHandle(reader.thread);
    reader.thread = nullptr;
    ::CloseHandle(reader.pipe);
    reader.pipe = nullptr;
  }
}

std::string ChildProcess::out() const {
  std::lock_guard lock(mutex_);
  return UnixLines(readers_[0].text);
}

std::string ChildProcess::err() const {
  std::lock_guard lock(mutex_);
  return UnixLines(readers_[1].text);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder) {
  ProgramResult result;
  ChildProcess child;
  if (!child.Start(program, args, 0, folder)) {
    result.err = child.error();
    return result;
  }
  // Wait comes before the texts are fetched, because it lets the readers drain the pipes.
  result.status = child.Wait();
  result.out = child.out();
  result.err = child.err();
  return result;
}

CommandResult RunProgramIn(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::string& logs) {
  // A name without a slash or backslash means a program in the folder of the test executable;
  // others are used as given.
  const bool bare = program.find_first_of("/\\") == std::string::npos;
  const ProgramResult run = RunProgram(bare ? ProgramBesideTests(program) : program, args, folder);
  for (const auto& [name, text] : {std::pair{"/out", &run.out}, std::pair{"/err", &run.err}}) {
    // Binary mode keeps "\n" from being written as "\r\n", so the logs match the returned texts.
    std::ofstream(std::filesystem::path(ExtendedPath(logs + name)), std::ios::binary) << *text;
  }
  return {run.status, run.out, run.err};
}
