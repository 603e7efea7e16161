// The line that tells what a run did, as the programs show it at the end.
#pragma once

#include <string>

#include "convert/convert.h"

/// "Converted C of N JPEG files (K not converted), F FITS files written to
/// WHERE" followed by `ending` (such as "; the run was stopped"), without a
/// line break.
std::string SummaryLine(const ConversionSummary& summary, const std::string& where,
                        const std::string& ending = {});

/// The folder a summary names for `fitsPath`: made absolute against the
/// working directory, without "." and ".." parts or a closing '/'; an empty
/// path is the working directory, as the run takes it.
std::string SummaryFolder(const std::string& fitsPath);
