#include "ui/info_boxes.h"

#include "ui/resources.h"

// Without a parent, running the box makes the main window its owner.
CAboutDlg::CAboutDlg() : CDialog(LoadDialogTemplate(IDD_ABOUTBOX)) {}
CAboutDlg::~CAboutDlg() = default;
void CAboutDlg::DoDataExchange(platform::CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

CCopyrightsDlg::CCopyrightsDlg() : CDialog(LoadDialogTemplate(IDD_COPYRIGHTS)) {}
CCopyrightsDlg::~CCopyrightsDlg() = default;
void CCopyrightsDlg::DoDataExchange(platform::CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
