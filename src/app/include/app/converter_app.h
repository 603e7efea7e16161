// The dialog program's application object.
#pragma once

#include "platform_qt/app.h"

/// Runs the conversion dialog as the main window; the program ends when it
/// closes.
class CConverterApp : public platform::CWinApp {
 public:
  CConverterApp();
  ~CConverterApp() override;

  /// Runs the dialog and returns false, so that no event loop follows.
  bool InitInstance() override;
};

/// The settings root the application names; nothing is stored under it.
inline constexpr const char* kSettingsRoot = "Local AppWizard-Generated Applications";
