// Hooks for tests that must stop or bend the FITS writer at exact points.
// Nothing in the programs sets them.
#pragma once

#include <string>

namespace convert_testing {

/// Points in the writing of one FITS file.
enum class WritePoint {
  kTemporaryCreated,  ///< the temporary file exists, nothing is written yet
  kHalfTheData,       ///< the header and half of the data are written
  kBeforeRename,      ///< the temporary file is complete and closed
  kAfterRename,       ///< the file has its final name
};

/// Called at each point with the final path of the file being written.
using WriteHook = void (*)(WritePoint point, const std::string& finalPath);

/// Installs a hook for every thread (null removes it).
void SetWriteHook(WriteHook hook);

/// Makes the writer report CFITSIO as not thread-safe, as a library built
/// without thread support would.
void PretendFitsNotThreadSafe(bool pretend);

}  // namespace convert_testing
