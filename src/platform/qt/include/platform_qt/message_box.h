// Message boxes: modal Qt boxes for the engine's message service and for the
// dialogs' own messages.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/messages.h"

class QMessageBox;
class QWidget;

namespace platform {

/// One box to show.
struct MessageBoxRequest {
  MessageOwner kind = MessageOwner::kNone;  ///< who asked for an owner
  QWidget* owner = nullptr;                 ///< the owning window, or null
  std::string text;
  std::string caption;  ///< the application's name when the asker gave none
  unsigned type = MB_OK;
};

/// Makes the box for a request, not yet shown: one OK button, the error icon
/// for MB_ICONERROR, plain text. A box with an owner is modal to the
/// application; one without owner blocks no window.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request);

/// Shows a box and returns when it is dismissed (IDOK). Must run on the
/// user-interface thread.
int ShowMessageBox(const MessageBoxRequest& request);

/// Replaces the boxes that ShowMessageBox shows: the hook gets each request
/// on the user-interface thread and returns the box's result. For tests; an
/// empty hook restores real boxes. Returns the hook installed before.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

/// While it lives, the engine's messages are shown as message boxes. A
/// message from another thread is handed to the user-interface thread, and
/// that thread waits until the box has been dismissed, so every box holds
/// the work that showed it. Make it after the QApplication.
class QtMessageService {
 public:
  QtMessageService();
  ~QtMessageService();
  QtMessageService(const QtMessageService&) = delete;
  QtMessageService& operator=(const QtMessageService&) = delete;

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
  MessageSink* previous_;
};

}  // namespace platform
