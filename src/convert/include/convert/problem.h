// What went wrong while converting, as data: the engine hands each problem to
// its caller, and each program presents it in its own way (the command line
// as a line on standard error, the dialog as a box whose caption and icon it
// chooses).
#pragma once

#include <string>
#include <string_view>

namespace orvane {

/// Where a problem comes from.
enum class ProblemKind {
  kProgram,         ///< the converter's own finding
  kJpegWarning,     ///< the JPEG library warned about the file and went on
  kJpegFatalError,  ///< the JPEG library gave up on the file
  kWriteFailed,     ///< a FITS file could not be written
  kExif,            ///< the photo's EXIF block could not be read (in part or at all)
};

/// How bad it is: something lost or refused, or a notice.
enum class Severity { kNotice, kError };

/// One problem, for the caller to present.
struct Problem {
  std::string file;  ///< the file it concerns, as listed; empty when none
  ProblemKind kind = ProblemKind::kProgram;
  Severity severity = Severity::kNotice;
  std::string text;    ///< what happened, exactly (it may hold line breaks)
  std::string detail;  ///< more for logs: the output file and the system's words
};

/// The label that messages put before a problem's text to say where it comes
/// from: "JPEG Error", "JPEG Fatal Error", "Fail" (a FITS file not written),
/// "EXIF"; empty for the program's own problems.
std::string_view ProblemLabel(ProblemKind kind);

/// The problem as one line for a log or a terminal:
/// "PROGRAM: FILE: LABEL: TEXT (DETAIL)" and a line break, the text folded
/// onto one line; without the label for the program's own problems, and
/// without the file or the detail when there is none.
std::string ProblemLine(const Problem& problem, std::string_view program);

/// Folds a text onto one line: every run of line breaks becomes one blank,
/// and blanks at both ends are dropped.
std::string FoldLines(std::string_view text);

}  // namespace orvane
