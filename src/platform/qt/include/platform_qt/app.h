// The application object: one per program, started once by AfxWinMain.
#pragma once

#include <functional>
#include <map>
#include <string>

class QWidget;

namespace platform {

/// Help systems the application may select.
enum class HelpType {
  kWinHelp,   ///< no help system of its own
  kHtmlHelp,  ///< the help command shows the application's help text
};

/// The application. Exactly one exists while the program runs; its
/// constructor makes it the one AfxGetApp returns.
class CWinApp {
 public:
  /// `appName` null: the application is named after the executable file.
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  /// Called once at start-up; returning false ends the program at once
  /// instead of running an event loop.
  virtual bool InitInstance();
  /// Called when the program ends; its result is the exit code.
  virtual int ExitInstance();

  /// Names the root under which settings would be kept. Nothing is stored.
  void SetRegistryKey(const std::string& key);
  const std::string& RegistryKey() const { return registryKey_; }

  /// Selects the HTML help system for the help command.
  void EnableHtmlHelp() { helpType_ = HelpType::kHtmlHelp; }
  HelpType GetHelpType() const { return helpType_; }
  /// The text the help command shows.
  void SetHelpText(std::string text) { helpText_ = std::move(text); }
  const std::string& HelpText() const { return helpText_; }

  /// nCode 1: wait cursor on; -1: off; 0: shown again if on. Calls nest, and
  /// the count never goes below zero, so one turning-off too many does nothing.
  void DoWaitCursor(int nCode);
  int WaitCursorCount() const { return waitCursorCount_; }

  /// Routes a command to the application's handlers; true when one took it.
  virtual bool OnCmdMsg(unsigned id);
  /// The help command: shows the help text in a box over the main window.
  void OnHelp();

  /// The window the application runs in; owner of boxes that have none.
  QWidget* m_pMainWnd = nullptr;
  /// The application's name, shown as caption of boxes that have none.
  std::string m_pszAppName;

 protected:
  /// Declares the handler of command `id`.
  void OnCommand(unsigned id, std::function<void()> handler);

 private:
  std::string registryKey_;
  HelpType helpType_ = HelpType::kWinHelp;
  std::string helpText_;
  int waitCursorCount_ = 0;
  std::map<unsigned, std::function<void()>> commands_;
};

/// The one application object, or null.
CWinApp* AfxGetApp();
/// The application's main window, or null.
QWidget* AfxGetMainWnd();

/// Prepares the common controls; nothing to do with Qt.
void InitCommonControls();
/// Lets dialogs hold embedded component controls; nothing to do with Qt.
void AfxEnableControlContainer();

/// The program's start: sets up Qt, the message boxes and the handling of
/// SIGTERM, SIGHUP and SIGINT (see termination.h), names the application
/// after `argv[0]` unless it has a name, runs InitInstance and, when it
/// returns true, the event loop. Returns the exit code.
int AfxWinMain(int argc, char* argv[]);

/// The executable's file name without its folder and its last extension.
std::string ApplicationNameFromPath(const std::string& executablePath);

}  // namespace platform
