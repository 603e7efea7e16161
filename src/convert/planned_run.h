// A run over a plan made by its caller, and what watching a folder needs of
// a run beyond ConvertFolder's way: photos that are not whole yet handed
// back instead of written, photos left alone left out of the counts.
#pragma once

#include <functional>
#include <vector>

#include "convert/convert.h"

namespace orvane {

/// How a run over a plan goes. The defaults are ConvertFolder's.
struct RunSettings {
  /// With it, a photo that does not decode whole (cut short, no JPEG file
  /// yet, changing while it is read) gets no FITS file, no problem and no
  /// count: it is handed here, with the problems its decode gave in order,
  /// on the run's thread, to be tried again later.
  std::function<void(const PlannedFile& file, std::vector<Problem> problems)> notWhole;
  /// Counts the photos left alone (up to date, or edited by another
  /// program) as up to date; false leaves them out of the summary, listed
  /// count included.
  bool countLeftAlone = true;
  /// Tells the observer of each photo left alone because another program
  /// edited one of its files.
  bool reportEdited = true;
  /// Removes the temporary files of killed runs from the channel folders
  /// first.
  bool removeStale = true;
  /// Tells the observer at the end when files could not be given their
  /// photos' times (TimesNotKeptProblem).
  bool reportTimesNotKept = true;
  /// Gives the memory kept for photos back at the end.
  bool trimMemory = true;
};

/// Converts the files of the plan that `makePlan` gives (PlanConversion for
/// `job`, or a part of it) as ConvertFolder does once it has planned: the
/// edited photos' notices, the stale temporary files, the channel folders
/// made and tried, the files converted on the job's threads, the notices at
/// the end. An exception (from `makePlan` too) ends the run with one problem.
ConversionSummary ConvertPlan(const ConversionJob& job,
                              const std::function<ConversionPlan()>& makePlan,
                              ConversionObserver* observer, const RunSettings& settings);

/// The notice of a run whose FITS files of summary.timesNotKept photos could
/// not be given their photos' times.
Problem TimesNotKeptProblem(const ConversionJob& job, const ConversionSummary& summary);

}  // namespace orvane
