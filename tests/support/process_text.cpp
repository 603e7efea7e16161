// The parts of the process helpers that are the same on every system.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/process.h"

// A quote cannot be escaped inside single quotes, so each one closes the string, adds \' and
// reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForFile(const std::string& path, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::error_code ec;
  while (!std::filesystem::exists(path, ec)) {
    // One last look after the deadline catches a file that appeared during the final sleep. An
    // error in exists counts as "not there yet".
    if (std::chrono::steady_clock::now() >= limit) return std::filesystem::exists(path, ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
