// The About and Copyrights boxes: information only, closed with OK.
#pragma once

#include "platform_qt/dialog.h"

/// Product name and version, copyright line and credits (template 100).
class CAboutDlg : public platform::CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(platform::CDataExchange* pDX) override;
};

/// The licence notice (template 129).
class CCopyrightsDlg : public platform::CDialog {
 public:
  CCopyrightsDlg();
  ~CCopyrightsDlg() override;

 protected:
  void DoDataExchange(platform::CDataExchange* pDX) override;
};
