// Child processes run under the fault-injection library (fault_injection.c
// beside this folder): signals at exact points of writing a FITS file,
// threads held as they open a photo, calls that fail with a chosen errno,
// CFITSIO without thread support. Its variables are listed at the top of
// that file.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// One variable of the library and its value, e.g. {"ORVANE_FAULT_HOLD", "held_"}.
using FaultSetting = std::pair<std::string, std::string>;

/// The environment ("NAME=VALUE" entries, for StartProcess) that loads the
/// library into the started program with `settings`: LD_PRELOAD names the
/// library first, and ASAN_OPTIONS, as the test has it, gains
/// verify_asan_link_order=0, without which a program built with
/// AddressSanitizer refuses to start with another library ahead of the
/// sanitizer's runtime (other programs ignore the variable).
std::vector<std::string> FaultInjection(const std::vector<FaultSetting>& settings);

/// "POINT:FILE:SIGNAL" for ORVANE_FAULT_SIGNAL.
std::string SignalAt(const std::string& point, const std::string& file, const std::string& signal);
