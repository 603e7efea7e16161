/*
 * Runs djpeg through a shell pipe, gathers its whole output in memory and parses it as a PNM
 * header followed by samples. A failed decode comes back as an error text with ok left false,
 * whereas a directory change that fails throws. The directory guard acts on the whole process, so
 * relative paths used anywhere during its lifetime resolve against the new folder.
 */
#include "test_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// Reads one header number of a PNM file, skipping blanks and comments.
bool ReadNumber(const std::vector<unsigned char>& bytes, std::size_t& pos, int& value) {
  while (pos < bytes.size()) {
    if (bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
    } else if (std::isspace(bytes[pos]) != 0) {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= bytes.size() || std::isdigit(bytes[pos]) == 0) return false;
  value = 0;
  while (pos < bytes.size() && std::isdigit(bytes[pos]) != 0)
    value = value * 10 + (bytes[pos++] - '0');
  // pos is left on the byte right after the last digit, which lets the caller step over exactly
  // one blank before the samples.
  return true;
}

// Makes text one literal shell word. A single quote cannot be escaped inside single quotes, so
// each one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

ReferenceImage DecodeWithDjpeg(const std::string& path) {
  ReferenceImage image;
  const std::string command = "djpeg -ppm " + Quoted(path) + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    image.error = "cannot run djpeg";
    return image;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // release() keeps the deleter from closing the pipe a second time. A missing djpeg shows up here
  // rather than at popen, because the shell itself starts and then exits with a nonzero status.
  const int status = ::pclose(pipe.release());
  if (status != 0 || bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
    image.error = "djpeg gave no PNM output for " + path + " (is libjpeg-turbo-progs installed?)";
    return image;
  }
  const int channels = bytes[1] == '6' ? 3 : 1;
  std::size_t pos = 2;
  int maxValue = 0;
  if (!ReadNumber(bytes, pos, image.width) || !ReadNumber(bytes, pos, image.height) ||
      !ReadNumber(bytes, pos, maxValue) || maxValue != 255) {
    image.error = "unexpected PNM header from djpeg";
    return image;
  }
  ++pos;  // the single blank after the maximum value
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  // An exact match keeps every index of the copy loop below inside bytes.
  if (bytes.size() - pos != pixels * channels) {
    image.error = "PNM data of unexpected length from djpeg";
    return image;
  }
  image.rgb.resize(pixels * 3);
  for (std::size_t k = 0; k < pixels; ++k) {
    for (int c = 0; c < 3; ++c) {
      image.rgb[k * 3 + c] = bytes[pos + k * channels + (channels == 3 ? c : 0)];
    }
  }
  image.ok = true;
  return image;
}

CurrentDirectoryGuard::CurrentDirectoryGuard(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  // A throwing constructor means the destructor won't run, which fits: the directory has not
  // changed.
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  if (ec) throw std::runtime_error("cannot change to " + folder);
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  // The error_code form is used because an exception leaving a destructor would end the program.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  if (ec) std::perror("chdir back");
}

std::vector<std::string> SortedEntryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no specified order; this is plain byte order, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps past the line feed, so "a\n" gives one line and "a\n\nb" gives three, the middle one
    // empty.
    start = end + 1;
  }
  return lines;
}
