#include "convert/output_paths.h"

namespace orvane {
namespace {

constexpr const char* kChannelParts[] = {"/R/R_", "/G/G_", "/B/B_", "/L/L_"};

bool EndsWithJpg(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

}  // namespace

std::string ChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel) {
  if (fitsPath.empty()) fitsPath.assign(1, '.');  // the current folder, not the file-system root
  // The base name is outName without its own final ".jpg"; the prefix in
  // front of it is never searched.
  if (EndsWithJpg(outName)) outName.resize(outName.size() - 4);
  std::string path = std::move(fitsPath);
  path += kChannelParts[channel & 3U];
  path += outName;
  path += ".fit";
  return path;
}

std::string TemporaryFitsPath(const std::string& channelPath) {
  const std::size_t slash = channelPath.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return channelPath.substr(0, name) + "." + channelPath.substr(name) + ".part";
}

std::string OutputFileName(const std::string& prefix, const std::string& name) {
  const std::string path = ChannelFitsPath(std::string(), prefix + name, kRed);
  return path.substr(path.rfind('/') + 1 + 2);  // after "R_"
}

}  // namespace orvane
