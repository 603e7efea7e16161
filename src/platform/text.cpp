/*
 * Byte-wise text helpers for names and paths: letter case is folded one char at a time, and '/' is
 * the one folder separator. The string_view results point into the caller's text and must not
 * outlive it.
 */
#include "platform/text.h"

namespace orvane::platform {

std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // Without this check the subtraction below would wrap around for a suffix longer than the text.
  if (text.size() < suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (AsciiLower(end[i]) != AsciiLower(suffix[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

}  // namespace orvane::platform
