#include "support/scratch_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/jpeg_encoder.h"

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string ScratchFolder::WriteFile(const std::string& relative,
                                     const std::vector<unsigned char>& bytes) const {
  const std::string full = *this / relative;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string ScratchFolder::WriteText(const std::string& relative, const std::string& text) const {
  return WriteFile(relative, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ScratchFolder::WriteJpeg(const std::string& relative, const SyntheticImage& image,
                                     int quality) const {
  JpegEncodeOptions options;
  options.quality = quality;
  return WriteFile(relative, EncodeJpeg(image.samples.data(), image.width, image.height,
                                        image.components, options));
}

std::string ScratchFolder::MakeFolder(const std::string& relative) const {
  const std::string full = *this / relative;
  fs::create_directories(full);
  return full;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool PermissionsApply() { return ::geteuid() != 0; }
