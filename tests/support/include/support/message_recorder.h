// Records the messages the engine shows, in place of message boxes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"

/// Installs itself as the process-wide message sink for its lifetime and
/// keeps every message shown.
class MessageRecorder final : public platform::MessageSink {
 public:
  MessageRecorder();
  ~MessageRecorder() override;
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  int Show(const platform::Message& message) override;

  /// Every message so far, in the order shown.
  std::vector<platform::Message> messages() const;
  /// "caption|text" of every message, in order: handy in expectations.
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  platform::MessageSink* previous_;
  mutable std::mutex mutex_;
  std::vector<platform::Message> messages_;
};
