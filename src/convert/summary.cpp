/*
 * Adds up the counts of several runs and words the closing line from such a sum: SummaryLine takes
 * its bracketed part from SummaryCounts, while SummaryFolder makes a folder name fit for its
 * `where`.
 */
#include "convert/summary.h"

#include "platform/paths.h"

namespace orvane {

void ConversionSummary::Add(const ConversionSummary& run) {
  listed += run.listed;
  converted += run.converted;
  incomplete += run.incomplete;
  failed += run.failed;
  skipped += run.skipped;
  sameOutput += run.sameOutput;
  passedOver += run.passedOver;
  notStarted += run.notStarted;
  upToDate += run.upToDate;
  fitsWritten += run.fitsWritten;
  withoutUtcOffset += run.withoutUtcOffset;
  // Must come before the count below grows: the error kept is that of the first run with times not
  // kept, and later runs leave it alone.
  if (timesNotKept == 0) timeError = run.timeError;
  timesNotKept += run.timesNotKept;
  unreadable = unreadable || run.unreadable;
  stopped = stopped || run.stopped;
  diskFull = diskFull || run.diskFull;
  outputUnwritable = outputUnwritable || run.outputUnwritable;
  interrupted = interrupted || run.interrupted;
}

std::string SummaryCounts(int listed, int converted, int upToDate, bool update, int incomplete) {
  // What the other counts leave over: 10 listed, 5 converted, 3 up to date and 1 incomplete give
  // 1.
  const int notConverted = listed - converted - upToDate - incomplete;
  std::string text = "(";
  if (update) text += std::to_string(upToDate) + " up to date, ";
  if (incomplete > 0) text += std::to_string(incomplete) + " incomplete, ";
  if (!update || notConverted > 0) text += std::to_string(notConverted) + " not converted, ";
  // Each part ends in ", " and at least one is always added, so this cuts just the last separator.
  text.resize(text.size() - 2);
  return text + ")";
}

std::string SummaryLine(const ConversionSummary& summary, const std::string& where,
                        const std::string& ending, bool update) {
  return "Converted " + std::to_string(summary.converted) + " of " +
         std::to_string(summary.listed) + " JPEG files " +
         SummaryCounts(summary.listed, summary.converted, summary.upToDate, update,
                       summary.incomplete) +
         ", " + std::to_string(summary.fitsWritten) + " FITS files written to " + where + ending;
}

std::string SummaryFolder(const std::string& fitsPath) {
  std::string folder = platform::AbsolutePath(fitsPath.empty() ? std::string(".") : fitsPath);
  // The size check keeps the root "/" whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace orvane
