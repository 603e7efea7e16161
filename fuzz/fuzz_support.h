// Shared pieces of the fuzz targets: a message sink that keeps only what the
// checks need, and a loud stop when a check fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace fuzz {

/// Keeps caption and text of every message instead of printing it.
class QuietSink final : public platform::MessageSink {
 public:
  int Show(const platform::Message& message) override {
    captions.push_back(message.caption);
    texts.push_back(message.text);
    return platform::IDOK;
  }
  void Clear() {
    captions.clear();
    texts.clear();
  }
  std::vector<std::string> captions;
  std::vector<std::string> texts;
};

/// Stops the run with a message when a checked property does not hold; the
/// fuzzer keeps the input that did it.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "check failed: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail) \
  do {                                \
    if (!(condition)) ::fuzz::Fail(#condition, detail); \
  } while (0)

}  // namespace fuzz
