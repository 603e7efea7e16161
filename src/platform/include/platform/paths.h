// Paths between the program's form (UTF-8, '/' between folders) and the
// forms of std::filesystem and of the system's users.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::platform {

/// The program's path `utf8` as std::filesystem takes it: read as UTF-8 on
/// every system (from a std::string, Windows' library would read the
/// system's code page).
std::filesystem::path PathOf(std::string_view utf8);

/// `path` in the program's form: UTF-8, '/' between folders.
std::string Utf8PathOf(const std::filesystem::path& path);

/// `utf8` as an absolute path in the program's form, "." and ".." resolved
/// by their names (the current folder put in front of a relative path);
/// every name is kept as it is spelt, a dot or a blank at its end too.
/// `utf8` itself when the current folder is not known.
std::string AbsolutePath(std::string_view utf8);

/// A path as a user of the system writes it, in the program's form: where
/// '\' separates folders as '/' does (Windows), each '\' becomes '/';
/// elsewhere a '\' is a character of a name and stays.
std::string GenericPath(std::string path);

/// The first character of `name` that no file name may hold on this
/// system ('/' everywhere; on Windows also '\', ':', '*', '?', '"', '<',
/// '>', '|' and the control characters), or '\0' when there is none.
char CharacterRefusedInNames(std::string_view name);

}  // namespace orvane::platform
