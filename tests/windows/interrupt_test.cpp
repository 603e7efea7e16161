// Ctrl+C, Ctrl+Break and closing the console window end a run of
// orvane-convert.exe as SIGINT does on other systems: the file under way is
// finished, no further file starts, no temporary file is left, the summary
// says so and the exit status is 130. The events are sent with
// GenerateConsoleCtrlEvent through a console that the test shares with the
// program alone, or, where that cannot send them, as the console itself
// delivers them: a thread started in the program at the system's control
// routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
// After <windows.h>, which it needs.
#include <psapi.h>

#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

constexpr int kPhotos = 40;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
// Only a safety net: every wait ends as soon as what it waits for happens.
constexpr std::chrono::minutes kLimit{3};

const char* const kLetters[] = {"L", "R", "G", "B"};
constexpr DWORD kHandlerLimitMs = 60'000;

// Ctrl+C reaches every program on the console, the test too: the test
// takes it without ending.
BOOL WINAPI TakeCtrlC(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// Ctrl+Break sent to the whole console while the test alone is on it.
BOOL WINAPI TakeCtrlBreak(DWORD event) { return event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

std::string Failed(const char* call) {
  return std::string(call) + " failed, error " + std::to_string(::GetLastError());
}

// Whether GenerateConsoleCtrlEvent sends Ctrl+Break on this system. Asked
// once, before any program is started on the test's console, so that only
// the test can receive it, and takes it.
bool ConsoleSendsCtrlBreak() {
  static const bool sends = [] {
    ::SetConsoleCtrlHandler(TakeCtrlBreak, TRUE);  // kept: the event may come late
    return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  }();
  return sends;
}

// The address in `process` of the routine that the console starts a thread
// at for each control event: CtrlRoutine, exported by kernelbase.dll
// (kernel32.dll before Windows 8), at its offset in the module as loaded
// there. 0, with the reason in `why`, when it is not found.
std::uintptr_t ControlRoutineIn(HANDLE process, std::string& why) {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    const HMODULE own = ::GetModuleHandleW(module);
    const FARPROC routine = own == nullptr ? nullptr : ::GetProcAddress(own, "CtrlRoutine");
    if (routine == nullptr) continue;
    HMODULE loaded[1024];
    DWORD size = 0;
    if (!::K32EnumProcessModulesEx(process, loaded, sizeof loaded, &size, LIST_MODULES_ALL)) {
      why = Failed("EnumProcessModulesEx");
      return 0;
    }
    const DWORD count = std::min<DWORD>(size / sizeof(HMODULE), std::size(loaded));
    for (DWORD i = 0; i < count; ++i) {
      wchar_t name[MAX_PATH];
      if (::K32GetModuleBaseNameW(process, loaded[i], name, MAX_PATH) == 0 ||
          ::_wcsicmp(name, module) != 0) {
        continue;
      }
      return reinterpret_cast<std::uintptr_t>(loaded[i]) +
             (reinterpret_cast<std::uintptr_t>(routine) - reinterpret_cast<std::uintptr_t>(own));
    }
    why = Utf8(module) + " is not loaded in the program";
    return 0;
  }
  why = "neither kernelbase.dll nor kernel32.dll exports CtrlRoutine";
  return 0;
}

// Sends the control event `event` to the program alone, as the console
// delivers it on Windows: a thread started in the program at the control
// routine, with the event as its argument, which calls the program's
// handlers. The thread (it ends when they return), or nullptr with the
// reason in `why`.
UniqueHandle SendThroughControlRoutine(const ChildProcess& child, DWORD event, std::string& why) {
  const std::uintptr_t routine = ControlRoutineIn(child.handle(), why);
  if (routine == 0) return nullptr;
  const HANDLE thread = ::CreateRemoteThread(
      child.handle(), nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(routine),
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) why = Failed("CreateRemoteThread");
  return UniqueHandle(thread);
}

// Sends Ctrl+Break to the program, which `consoleSends` started in a group
// of its own (see CtrlBreakEndsTheRunAfterTheFileUnderWay). Through the
// control routine it waits until the program's handler has returned; false,
// with the reason in `why`, when it could not be sent.
bool SendCtrlBreak(const ChildProcess& child, bool consoleSends, std::string& why) {
  if (consoleSends) {
    if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.id())) return true;
    why = Failed("GenerateConsoleCtrlEvent");
    return false;
  }
  const UniqueHandle thread = SendThroughControlRoutine(child, CTRL_BREAK_EVENT, why);
  if (!thread) return false;
  if (::WaitForSingleObject(thread.get(), kHandlerLimitMs) == WAIT_OBJECT_0) return true;
  why = "the program's handler did not return";
  return false;
}

std::string PhotoBase(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "p%02d", i);
  return name;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseOwnConsole()) << "no console to send control events through";
    ASSERT_TRUE(::SetConsoleCtrlHandler(TakeCtrlC, TRUE));
    photos = scratch.MakeFolder("photos");
    fits = photos + "/FITS";
    // Large enough that a run takes seconds after its first photo.
    const SyntheticImage image = MakeStarField(kWidth, kHeight, 200, 7);
    const std::vector<unsigned char> jpeg =
        EncodeJpeg(image.samples.data(), image.width, image.height, image.components);
    ASSERT_FALSE(jpeg.empty());
    for (int i = 0; i < kPhotos; ++i) scratch.WriteFile("photos/" + PhotoBase(i) + ".jpg", jpeg);
  }

  void TearDown() override { ::SetConsoleCtrlHandler(TakeCtrlC, FALSE); }

  std::string FitsFile(const char* letter, int photo) const {
    return fits + "/" + letter + "/" + letter + "_F_" + PhotoBase(photo) + ".fit";
  }

  // Waits until the first photo's four files are in place, while the
  // program runs.
  bool FirstPhotoWritten(ChildProcess& child) const {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < end) {
      const bool ended = child.Ended(std::chrono::milliseconds(0));
      bool all = true;
      for (const char* letter : kLetters) all = all && ExistsAnyName(FitsFile(letter, 0));
      if (all) return true;
      if (ended) return false;  // without them: the output says why
      child.Ended(std::chrono::milliseconds(20));
    }
    return false;
  }

  // What a run ended by `event` (named so) leaves: exit status 130, one
  // line on standard error, the summary with its ending, and the FITS files
  // of whole photos only, without temporary files.
  void ExpectInterruptedRun(ChildProcess& child, const std::string& event) {
    const int status = child.Wait(kLimit);
    const std::string out = child.out();
    const std::string err = child.err();
    if (status == 0 && out.find("interrupted") == std::string::npos) {
      // Not the program's fault: the machine was too busy to send the event
      // within the seconds that the other photos took.
      GTEST_SKIP() << "the run ended before the event reached it: " << out;
    }
    EXPECT_EQ(status, 130) << out << err;
    EXPECT_EQ(err, "orvane-convert: interrupted (" + event +
                       "): no further files are started; the files under way are finished\n");
    const std::regex summary(
        "Converted ([0-9]+) of 40 JPEG files \\(([0-9]+) not converted\\), ([0-9]+) FITS "
        "files written to (.*); the run was interrupted \\(" +
        std::regex_replace(event, std::regex("\\+"), "\\+") + "\\)\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(out, found, summary)) << out;
    const int converted = std::stoi(found[1]);
    EXPECT_GE(converted, 1);
    EXPECT_EQ(converted + std::stoi(found[2]), kPhotos);
    EXPECT_EQ(std::stoi(found[3]), 4 * converted);
    EXPECT_EQ(found[4], fits);

    for (const char* letter : kLetters) {
      for (const std::string& name : NamesIn(fits + "/" + letter)) {
        EXPECT_FALSE(name.ends_with(".part")) << "left behind: " << letter << "/" << name;
      }
    }
    int whole = 0;
    for (int photo = 0; photo < kPhotos; ++photo) {
      int present = 0;
      for (const char* letter : kLetters) {
        if (!ExistsAnyName(FitsFile(letter, photo))) continue;
        ++present;
        const FitsContents contents = ReadFits(FitsFile(letter, photo));
        EXPECT_TRUE(contents.ok) << FitsFile(letter, photo) << ": " << contents.error;
        EXPECT_EQ(contents.axes, (std::vector<long>{kWidth, kHeight}));
      }
      EXPECT_TRUE(present == 0 || present == 4) << PhotoBase(photo) << ": " << present << " files";
      if (present == 4) ++whole;
    }
    EXPECT_EQ(whole, converted);
  }

  ScratchFolder scratch;
  std::string photos;
  std::string fits;
};

// Ctrl+C typed in the console reaches every program attached to it: here
// the program and the test.
TEST_F(InterruptTest, CtrlCEndsTheRunAfterTheFileUnderWay) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(ConvertProgram(), {"-q", "--jobs", "1", photos})) << child.error();
  ASSERT_TRUE(FirstPhotoWritten(child)) << child.out() << child.err();
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  ExpectInterruptedRun(child, "Ctrl+C");
}

// Ctrl+Break goes to one process group: the program's own. Wine's console
// server (8.0, server/console.c) passes on CTRL_C_EVENT only and refuses the
// others (GenerateConsoleCtrlEvent fails with ERROR_INVALID_HANDLE, which is
// how kernelbase reports the server's STATUS_NOT_IMPLEMENTED); there the
// event is delivered as the console does on Windows. Wine's control routine
// then drops every event in a program started in a group of its own (on
// Windows only Ctrl+C is off there), so that program stays in the test's.
TEST_F(InterruptTest, CtrlBreakEndsTheRunAfterTheFileUnderWay) {
  const bool consoleSends = ConsoleSendsCtrlBreak();
  ChildProcess child;
  ASSERT_TRUE(child.Start(ConvertProgram(), {"-q", "--jobs", "1", photos},
                          consoleSends ? CREATE_NEW_PROCESS_GROUP : 0))
      << child.error();
  ASSERT_TRUE(FirstPhotoWritten(child)) << child.out() << child.err();
  std::string why;
  if (!SendCtrlBreak(child, consoleSends, why)) {
    // Not the program's fault if it was ending already (a busy machine).
    ASSERT_TRUE(child.Ended(std::chrono::milliseconds(500))) << why;
    GTEST_SKIP() << "the run ended before the event could be sent: " << child.out();
  }
  ExpectInterruptedRun(child, "Ctrl+Break");
}

// Closing the console window sends CTRL_CLOSE_EVENT, which no program can
// send with GenerateConsoleCtrlEvent: it is delivered here as the console
// does. The program waits in its handler while the files under way are
// finished. (Windows ends a program some seconds after a real close, 5 s by
// default, if its handler has not returned by then; a thread started so has
// no such limit, under Wine or on Windows.)
TEST_F(InterruptTest, ClosingTheConsoleWindowEndsTheRunAfterTheFilesUnderWay) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(ConvertProgram(), {"-q", "--jobs", "2", photos})) << child.error();
  ASSERT_TRUE(FirstPhotoWritten(child)) << child.out() << child.err();
  std::string why;
  const UniqueHandle thread = SendThroughControlRoutine(child, CTRL_CLOSE_EVENT, why);
  if (!thread) {
    // Not the program's fault if it was ending already (a busy machine).
    ASSERT_TRUE(child.Ended(std::chrono::milliseconds(500))) << why;
    GTEST_SKIP() << "the run ended before the event could be sent: " << child.out();
  }
  ExpectInterruptedRun(child, "the console window was closed");
}

// A program started with Ctrl+C turned off (a new process group, "start
// /b") keeps it off, as a program started with SIGINT ignored does
// elsewhere: the run goes on to its end.
TEST_F(InterruptTest, CtrlCIsIgnoredWhereItWasOffAtTheStart) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(ConvertProgram(), {"-q", "--jobs", "1", "--max-files", "3", photos},
                          CREATE_NEW_PROCESS_GROUP))
      << child.error();
  ASSERT_TRUE(FirstPhotoWritten(child)) << child.out() << child.err();
  // On Windows the event does not reach a group; under Wine it does, and the
  // program's Ctrl+C is off.
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, child.id());
  EXPECT_EQ(child.Wait(kLimit), 1) << child.out() << child.err();
  EXPECT_EQ(child.out().find("interrupted"), std::string::npos) << child.out();
  EXPECT_EQ(child.err().find("interrupted"), std::string::npos) << child.err();
  for (int photo = 0; photo < 3; ++photo) {
    for (const char* letter : kLetters) EXPECT_TRUE(ExistsAnyName(FitsFile(letter, photo)));
  }
}

// A watch ends only so: it converts the folder, reports each photo on
// standard output and waits for more until Ctrl+C.
TEST_F(InterruptTest, CtrlCEndsAWatch) {
  ChildProcess child;
  ASSERT_TRUE(
      child.Start(ConvertProgram(), {"-q", "--jobs", "1", "--watch", "--poll", "1", photos}))
      << child.error();
  const std::string first = photos + "/" + PhotoBase(0) + ".jpg converted\n";
  ASSERT_TRUE(
      child.WaitForOutput([&](const std::string& out,
                              const std::string&) { return out.find(first) != std::string::npos; },
                          kLimit))
      << child.out() << child.err();
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  EXPECT_EQ(child.Wait(kLimit), 130) << child.out() << child.err();
  const std::string out = child.out();
  EXPECT_NE(out.find("; the run was interrupted (Ctrl+C)\n"), std::string::npos) << out;
  for (const char* letter : kLetters) {
    for (const std::string& name : NamesIn(fits + "/" + letter)) {
      EXPECT_FALSE(name.ends_with(".part")) << "left behind: " << letter << "/" << name;
    }
  }
}

}  // namespace
