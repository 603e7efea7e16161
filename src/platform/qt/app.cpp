/*
 * Holds the application object and drives the program's run. The CWinApp constructor records the
 * object, and AfxWinMain finds it there, names it, sets up Qt and then calls InitInstance, the
 * event loop and ExitInstance in that order. The object must therefore exist before AfxWinMain is
 * called. Commands reach the application through OnCmdMsg, which looks them up among the handlers
 * that OnCommand stored.
 */
#include "platform_qt/app.h"

#include <QApplication>
#include <QCursor>

#include "platform/messages.h"
#include "platform_qt/dialog.h"
#include "platform_qt/message_box.h"
#include "platform_qt/termination.h"

namespace platform {
namespace {

CWinApp* g_app = nullptr;

// The cursor stays a pointer with a busy sign: while a conversion runs the
// progress window's Cancel button must still be easy to hit.
constexpr Qt::CursorShape kWaitCursor = Qt::BusyCursor;

}  // namespace

CWinApp::CWinApp(const char* appName) {
  if (appName != nullptr) m_pszAppName = appName;
  g_app = this;
}

CWinApp::~CWinApp() {
  // Nested wait cursors share a single Qt override cursor, so one restore is enough whatever the
  // count is.
  if (waitCursorCount_ > 0 && qGuiApp != nullptr) QGuiApplication::restoreOverrideCursor();
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(const std::string& key) { registryKey_ = key; }

void CWinApp::DoWaitCursor(int nCode) {
  const bool haveGui = qGuiApp != nullptr;
  if (nCode > 0) {
    // Only the step from 0 to 1 sets the cursor and only the step back to 0 restores it: on, on,
    // off, off makes one call of each.
    if (waitCursorCount_++ == 0 && haveGui) QGuiApplication::setOverrideCursor(kWaitCursor);
  } else if (nCode < 0) {
    if (waitCursorCount_ == 0) return;
    if (--waitCursorCount_ == 0 && haveGui) QGuiApplication::restoreOverrideCursor();
  } else if (waitCursorCount_ > 0 && haveGui) {
    QGuiApplication::changeOverrideCursor(kWaitCursor);
  }
}

void CWinApp::OnCommand(unsigned id, std::function<void()> handler) {
  commands_[id] = std::move(handler);
}

bool CWinApp::OnCmdMsg(unsigned id) {
  const auto found = commands_.find(id);
  if (found == commands_.end()) return false;
  found->second();
  return true;
}

void CWinApp::OnHelp() {
  MessageBoxRequest request;
  request.kind = MessageOwner::kMainWindow;
  // The round trip through the handle turns a main window that no longer exists into null.
  request.owner = WidgetOf(HandleOf(AfxGetMainWnd()));
  request.text = helpText_.empty() ? std::string("No help is available.") : helpText_;
  request.caption = (m_pszAppName.empty() ? ApplicationName() : m_pszAppName) + " Help";
  request.type = MB_OK;
  ShowMessageBox(request);
}

CWinApp* AfxGetApp() { return g_app; }

QWidget* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

void InitCommonControls() {}

void AfxEnableControlContainer() {}

std::string ApplicationNameFromPath(const std::string& executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place is kept: "/opt/tool.bin" gives "tool", but ".tool" stays ".tool".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

int AfxWinMain(int argc, char* argv[]) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  if (app->m_pszAppName.empty()) {
    app->m_pszAppName = ApplicationNameFromPath(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  }
  SetApplicationName(app->m_pszAppName);
  QApplication::setApplicationName(QString::fromLocal8Bit(app->m_pszAppName));
  QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(app->m_pszAppName));
  QApplication qt(argc, argv);
  // Locals are destroyed in reverse order, so these two go before the QApplication does.
  QtMessageService messages;
  TerminationSignals termination;

  // When InitInstance returns false the loop is skipped, yet ExitInstance still runs and supplies
  // the exit code; the result of exec is not used.
  if (app->InitInstance()) QApplication::exec();
  const int exitCode = app->ExitInstance();
  app->m_pMainWnd = nullptr;
  return exitCode;
}

}  // namespace platform
