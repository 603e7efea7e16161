// The framework's own strings and the filling in of inserts.
#pragma once

#include <string>
#include <vector>

namespace platform {

/// The framework's message for a file or folder that cannot be used:
/// "%1" is the file named by the user, "%2" the folder the work goes to.
inline constexpr unsigned IDP_FILE_OR_FOLDER_UNUSABLE = 61446;

/// A string of the framework's table; empty when it has none of that number.
std::string LoadFrameworkString(unsigned id);

/// Puts inserts[0] for every "%1", inserts[1] for "%2", and so on up to "%9",
/// in one pass, so that markers inside an insert stay as they are. A marker
/// without an insert is left as it is.
std::string FillInserts(const std::string& pattern, const std::vector<std::string>& inserts);

/// Loads framework string `nIDS` and puts `s1` for "%1" and `s2` for "%2".
void AfxFormatString2(std::string& rString, unsigned nIDS, const std::string& s1,
                      const std::string& s2);

}  // namespace platform
