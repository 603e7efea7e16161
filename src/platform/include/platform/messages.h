// Message boxes for the conversion engine.
//
// The engine shows its messages through a few kinds of box: one owned by a
// given window (or by none), one owned by whichever window is active when it
// is shown, and one owned by the application's main window with the
// application's name as caption. Each message carries the file it is about.
// Where the messages end up, and which window owns a box, is decided by the
// program's sink: the command line prints them, the tests record them and
// the dialog shows real modal boxes. Showing a box returns when the user has
// dismissed it.
#pragma once

#include <string>

namespace platform {

/// Opaque window handle; null means "no window".
using WindowHandle = void*;

/// Box types: one OK button, optionally with the error icon.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_ICONERROR = 0x0010;

/// Result of a dismissed box.
inline constexpr int IDOK = 1;

/// Who owns a box.
enum class MessageOwner {
  kNone,          ///< no owner window; disables no window
  kWindow,        ///< the window passed as owner
  kActiveWindow,  ///< the window active when the box is shown (the sink decides)
  kMainWindow,    ///< the application's main window (application box)
};

/// One message as the engine shows it.
struct Message {
  MessageOwner owner = MessageOwner::kNone;
  WindowHandle window = nullptr;  ///< owner window when owner is kWindow
  std::string text;               ///< the box text, exactly as built
  std::string caption;            ///< caption; the application's name if none was given
  unsigned type = MB_OK;
  std::string subject;            ///< file being worked on when shown, may be empty
  std::string detail;             ///< extra facts for logs (not part of the box text)
};

/// Receives every message. Implementations decide how to present it.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  /// Shows `message`; returns when it has been dismissed.
  virtual int Show(const Message& message) = 0;
};

/// Installs the process-wide sink; null restores the default (standard error).
/// Returns the sink that was installed before.
MessageSink* SetMessageSink(MessageSink* sink);

/// Installs a sink for the calling thread only, taking precedence over the
/// process-wide one; null removes it. Returns the thread's previous sink.
MessageSink* SetThreadMessageSink(MessageSink* sink);

/// Names the file the calling thread is working on; messages shown while the
/// scope lives carry it as their subject.
class ScopedMessageSubject {
 public:
  explicit ScopedMessageSubject(std::string subject);
  ~ScopedMessageSubject();
  ScopedMessageSubject(const ScopedMessageSubject&) = delete;
  ScopedMessageSubject& operator=(const ScopedMessageSubject&) = delete;

 private:
  std::string previous_;
};

/// Adds a detail line to the next messages shown on this thread while the
/// scope lives (for example the output path of a failing FITS call).
class ScopedMessageDetail {
 public:
  explicit ScopedMessageDetail(std::string detail);
  ~ScopedMessageDetail();
  ScopedMessageDetail(const ScopedMessageDetail&) = delete;
  ScopedMessageDetail& operator=(const ScopedMessageDetail&) = delete;

 private:
  std::string previous_;
};

/// Sets the application's name, used as caption of boxes without one.
void SetApplicationName(std::string name);
/// The application's name ("orvane" unless set).
std::string ApplicationName();

/// A modal box with one OK button, owned by `owner` (or by none when null).
int MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                unsigned type);

/// A modal box with one OK button, owned by the window that is active when
/// it is shown.
int ActiveWindowMessageBox(const std::string& text, const std::string& caption, unsigned type);

/// A modal box owned by the main window, with the application's name as caption.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

/// Shows a message built elsewhere (for example recorded on another thread)
/// through the calling thread's sink, keeping its subject and detail.
int ShowMessage(const Message& message);

/// The line written for a message that is not shown in a box:
/// "APP: SUBJECT: CAPTION: TEXT (DETAIL)" and a line break, the text folded
/// into one line; without the caption when it is the application's name, and
/// without the subject or detail when there is none.
std::string MessageLine(const Message& message);

/// Folds a box text into one line: every run of line breaks becomes one
/// blank, and blanks at both ends are dropped.
std::string FoldLines(const std::string& text);

}  // namespace platform
