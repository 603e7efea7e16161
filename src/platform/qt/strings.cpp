#include "platform_qt/strings.h"

#include <map>

namespace platform {
namespace {

// The one message serves both a file that is not there and folders that
// could not be made, so it names both and says what each must allow.
const std::map<unsigned, const char*>& FrameworkStrings() {
  static const std::map<unsigned, const char*> strings = {
      {IDP_FILE_OR_FOLDER_UNUSABLE,
       "Please check the image file and the output folder.\n"
       "\n"
       "Image file: %1\n"
       "Output folder: %2\n"
       "\n"
       "The image file must exist and be readable, and the output folder must be "
       "a place where new folders can be made."},
  };
  return strings;
}

}  // namespace

std::string LoadFrameworkString(unsigned id) {
  const auto& strings = FrameworkStrings();
  const auto found = strings.find(id);
  return found == strings.end() ? std::string() : std::string(found->second);
}

std::string FillInserts(const std::string& pattern, const std::vector<std::string>& inserts) {
  std::string result;
  result.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < inserts.size()) {
        result += inserts[index];
        ++i;
        continue;
      }
    }
    result += pattern[i];
  }
  return result;
}

void AfxFormatString2(std::string& rString, unsigned nIDS, const std::string& s1,
                      const std::string& s2) {
  rString = FillInserts(LoadFrameworkString(nIDS), {s1, s2});
}

}  // namespace platform
