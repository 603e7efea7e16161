/*
 * Stands in for message boxes by copying each message under a lock; recorders that overlap must
 * end in reverse order, since each puts back the sink it found.
 */
#include "support/message_recorder.h"

MessageRecorder::MessageRecorder() : previous_(platform::SetMessageSink(this)) {}
MessageRecorder::~MessageRecorder() { platform::SetMessageSink(previous_); }

int MessageRecorder::Show(const platform::Message& message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(message);
  // Answers as if OK had been pressed, so no caller waits for a user.
  return platform::IDOK;
}

std::vector<platform::Message> MessageRecorder::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> MessageRecorder::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const platform::Message& message : messages_) lines.push_back(message.caption + "|" + message.text);
  return lines;
}

void MessageRecorder::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}
