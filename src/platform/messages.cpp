/*
 * Turns message box calls into Message records and hands each to one sink: the calling thread's
 * own if set, else the process-wide one, else a line on standard error. The box functions go
 * through Deliver, which adds the caption and the thread's current subject and detail. The subject
 * and detail are thread-local, so threads working on different files don't mix them up.
 */
#include "platform/messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Writes each message as one line on standard error.
class StderrSink final : public MessageSink {
 public:
  int Show(const Message& message) override {
    std::fputs(MessageLine(message).c_str(), stderr);
    return IDOK;
  }
};

StderrSink g_stderrSink;
std::atomic<MessageSink*> g_sink{nullptr};
thread_local MessageSink* t_sink = nullptr;
thread_local std::string t_subject;
thread_local std::string t_detail;

std::mutex g_nameMutex;
std::string g_applicationName = "orvane";

// Sinks are held as bare pointers and never deleted here, so a sink must outlive its registration
// and any Show call under way.
MessageSink* CurrentSink() {
  MessageSink* sink = t_sink != nullptr ? t_sink : g_sink.load();
  return sink != nullptr ? sink : &g_stderrSink;
}

// An empty caption becomes the application's name, which MessageLine then leaves out. Subject and
// detail are overwritten with the thread's values.
int Deliver(Message message) {
  if (message.caption.empty()) message.caption = ApplicationName();
  message.subject = t_subject;
  message.detail = t_detail;
  return CurrentSink()->Show(message);
}

}  // namespace

// Returns the sink it replaces, so a caller can put it back; null brings back the standard error
// fallback.
MessageSink* SetMessageSink(MessageSink* sink) { return g_sink.exchange(sink); }

MessageSink* SetThreadMessageSink(MessageSink* sink) {
  MessageSink* previous = t_sink;
  t_sink = sink;
  return previous;
}

// Scopes nest by saving the outer value and restoring it at the end, so they must end in reverse
// order on the thread that began them.
ScopedMessageSubject::ScopedMessageSubject(std::string subject) : previous_(std::move(t_subject)) {
  t_subject = std::move(subject);
}
ScopedMessageSubject::~ScopedMessageSubject() { t_subject = std::move(previous_); }

ScopedMessageDetail::ScopedMessageDetail(std::string detail) : previous_(std::move(t_detail)) {
  t_detail = std::move(detail);
}
ScopedMessageDetail::~ScopedMessageDetail() { t_detail = std::move(previous_); }

void SetApplicationName(std::string name) {
  std::lock_guard lock(g_nameMutex);
  g_applicationName = std::move(name);
}

// Returns a copy made under the lock, so a later SetApplicationName cannot change it in the
// caller's hands.
std::string ApplicationName() {
  std::lock_guard lock(g_nameMutex);
  return g_applicationName;
}

int MessageBoxA(WindowHandle owner, const std::string& text, const std::string& caption,
                unsigned type) {
  Message message;
  message.owner = owner != nullptr ? MessageOwner::kWindow : MessageOwner::kNone;
  message.window = owner;
  message.text = text;
  message.caption = caption;
  message.type = type;
  return Deliver(std::move(message));
}

int ActiveWindowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  Message message;
  message.owner = MessageOwner::kActiveWindow;
  message.text = text;
  message.caption = caption;
  message.type = type;
  return Deliver(std::move(message));
}

int AfxMessageBox(const std::string& text, unsigned type) {
  Message message;
  message.owner = MessageOwner::kMainWindow;
  message.text = text;
  message.type = type;
  return Deliver(std::move(message));
}

// Skips Deliver: caption, subject and detail reach the sink just as the caller filled them.
int ShowMessage(const Message& message) { return CurrentSink()->Show(message); }

std::string MessageLine(const Message& message) {
  const std::string application = ApplicationName();
  std::string line = application + ": ";
  if (!message.subject.empty()) line += message.subject + ": ";
  // A box captioned with the program's own name needs no caption here: the
  // line starts with that name already.
  if (message.caption != application) line += message.caption + ": ";
  line += FoldLines(message.text);
  if (!message.detail.empty()) line += " (" + message.detail + ")";
  line += '\n';
  return line;
}

// A break is only noted when met, and its blank is added before the next ordinary character, so
// "A\r\n\r\nB\n" gives "A B".
std::string FoldLines(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  bool inBreak = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      inBreak = true;
      continue;
    }
    if (inBreak && !folded.empty() && folded.back() != ' ') folded += ' ';
    inBreak = false;
    folded += c;
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  size_t start = folded.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : folded.substr(start);
}

}  // namespace platform
