// The line that tells what a run did, as the programs show it at the end.
#pragma once

#include <string>

#include "convert/convert.h"

namespace orvane {

/// The counts in brackets after "Converted C of N JPEG files": "(2 not
/// converted)"; for an update run "(409 up to date)", and when some files
/// were not converted either, "(407 up to date, 2 not converted)". Photos
/// that ended early come before those not converted: "(1 incomplete, 0 not
/// converted)", "(3 up to date, 1 incomplete)".
std::string SummaryCounts(int listed, int converted, int upToDate, bool update, int incomplete = 0);

/// Endings of the summary line that both programs give: a run that a full
/// disk ended, one whose FITS files could not be written, one that an error
/// ended early.
inline constexpr char kEndingDiskFull[] = "; the run ended early: the disk is full";
inline constexpr char kEndingUnwritable[] =
    "; the run ended early: the FITS files cannot be written";
inline constexpr char kEndingEarly[] = "; the run ended early";

/// "Converted C of N JPEG files (K not converted), F FITS files written to
/// WHERE" (the counts as SummaryCounts gives them) followed by `ending`
/// (such as "; the run was stopped"), without a line break.
std::string SummaryLine(const ConversionSummary& summary, const std::string& where,
                        const std::string& ending = {}, bool update = false);

/// The folder a summary names for `fitsPath`: made absolute against the
/// working directory, without "." and ".." parts or a closing '/'; an empty
/// path is the working directory, as the run takes it.
std::string SummaryFolder(const std::string& fitsPath);

}  // namespace orvane
