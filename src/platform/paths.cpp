#include "platform/paths.h"

#include <algorithm>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// Windows: '\' separates folders, and names are kept from the characters
// that its file systems and its command lines reserve.
constexpr bool kBackslashSeparates = fs::path::preferred_separator == L'\\';

}  // namespace

fs::path PathOf(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8PathOf(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string AbsolutePath(std::string_view utf8) {
  // Not std::filesystem::absolute: on Windows it would take a dot or a
  // blank off the end of a name, as the system's GetFullPathNameW does.
  fs::path path = PathOf(utf8);
  if (!path.is_absolute()) {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) return std::string(utf8);
    path = current / path;
  }
  return Utf8PathOf(path.lexically_normal());
}

std::string GenericPath(std::string path) {
  if constexpr (kBackslashSeparates) std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

char CharacterRefusedInNames(std::string_view name) {
  for (const char c : name) {
    if (c == '/') return c;
    if constexpr (kBackslashSeparates) {
      if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\:*?\"<>|").find(c) !=
                                                       std::string_view::npos) {
        return c;
      }
    }
  }
  return '\0';
}

}  // namespace orvane::platform
