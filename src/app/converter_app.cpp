/*
 * Registers the help command in the constructor, then runs the whole program inside InitInstance
 * as one modal dialog on the stack, to which the main-window pointer refers only while it runs.
 */
#include "app/converter_app.h"

#include "platform_qt/dialog.h"
#include "ui/converter_dlg.h"
#include "ui/resources.h"

CConverterApp::CConverterApp() {
  EnableHtmlHelp();
  SetHelpText(LoadResourceString(IDS_HELP_TEXT));
  OnCommand(platform::ID_HELP, [this] { OnHelp(); });
}

CConverterApp::~CConverterApp() = default;

bool CConverterApp::InitInstance() {
  platform::InitCommonControls();
  CWinApp::InitInstance();
  platform::AfxEnableControlContainer();
  SetRegistryKey(kSettingsRoot);

  CConverterDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;  // the dialog ends with this function
  return false;
}
