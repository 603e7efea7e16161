// Small helpers for names and texts that every part of the program uses: one
// home each. Paths inside the program are UTF-8 with '/' between folders.
#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

/// `c` lower-cased when it is an ASCII capital; any other byte as it is.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with its ASCII capitals lower-cased; other bytes are left as they are.
std::string AsciiLower(std::string text);

/// True when `text` ends in `suffix`, ASCII letters compared in any case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

/// `text` without the characters of `blanks` at both ends.
std::string_view Trimmed(std::string_view text, std::string_view blanks = " ");

/// The last part of `path`, after its last '/' (all of it when it has none).
std::string_view FileNameOf(std::string_view path);

/// The folder part of `path`, before its last '/'; "." when it has none.
std::string FolderOf(std::string_view path);

}  // namespace orvane::platform
