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
  std::string subject;  ///< the file the message is about, as listed; may be empty
  std::string detail;   ///< further facts (for a failed write: the output file and why)
};

/// Makes the box for a request, not yet shown: one OK button, the error icon
/// for MB_ICONERROR, plain text. A box with an owner is modal to the
/// application; one without owner blocks no window. A request with a subject
/// gets an informative text naming the file (its name, then its full path)
/// and the detail. The box is wide enough for its caption beside the icon
/// and buttons of a title bar, and for informative lines of up to about 64
/// characters.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request);

/// The informative text of a box about `subject`: "File: NAME", then
/// "Full path: PATH" (made absolute against the working directory), then
/// `detail` when there is one. Empty without a subject.
std::string SubjectText(const std::string& subject, const std::string& detail);

/// Shows a box and returns when it is dismissed (IDOK). Must run on the
/// user-interface thread. A box with an owner comes to the top and takes the
/// keyboard focus.
int ShowMessageBox(const MessageBoxRequest& request);

/// Closes every box that ShowMessageBox is showing now, as if each had been
/// dismissed with OK.
void CloseMessageBoxes();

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

/// While it lives, every box of the engine's messages is owned by `owner`
/// (for example a progress window), whatever owner the message asked for:
/// the box is modal to the application, comes to the top and takes the
/// keyboard. Make and destroy it on the user-interface thread; scopes nest.
class ScopedMessageOwner {
 public:
  explicit ScopedMessageOwner(QWidget* owner);
  ~ScopedMessageOwner();
  ScopedMessageOwner(const ScopedMessageOwner&) = delete;
  ScopedMessageOwner& operator=(const ScopedMessageOwner&) = delete;

 private:
  QWidget* previous_;
};

/// While it lives, the engine's messages wait for no one: each is written as
/// one line to standard error (as the command line writes it) instead of
/// being shown in a box. For a program that has been asked to end while it
/// works. Make and destroy it on the user-interface thread.
class ScopedMessagesToStandardError {
 public:
  ScopedMessagesToStandardError();
  ~ScopedMessagesToStandardError();
  ScopedMessagesToStandardError(const ScopedMessagesToStandardError&) = delete;
  ScopedMessagesToStandardError& operator=(const ScopedMessagesToStandardError&) = delete;

 private:
  bool previous_;
};

}  // namespace platform
