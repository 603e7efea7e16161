// What went wrong while converting, as data: the engine hands each problem to
// its caller, and each program presents it in its own way (the command line
// as a line on standard error, the dialog as a box).
#pragma once

#include <string>
#include <string_view>

namespace orvane {

/// Where a problem comes from; the dialog's box is captioned after it.
enum class ProblemKind {
  kProgram,         ///< the converter's own: the box shows the program's name
  kJpegError,       ///< a warning of the JPEG library: "JPEG Error"
  kJpegFatalError,  ///< the JPEG library gave up on the file: "JPEG Fatal Error"
  kFail,            ///< a FITS file could not be written: "Fail"
  kExif,            ///< the photo's EXIF block is broken: "EXIF"
};

/// One problem, for the caller to present.
struct Problem {
  std::string file;   ///< the file it concerns, as listed; empty when none
  ProblemKind kind = ProblemKind::kProgram;
  bool errorSign = false;  ///< a box shows the error sign with it
  std::string text;   ///< what a box says, exactly (it may hold line breaks)
  std::string detail; ///< more for logs: the output file and the system's words
};

/// The caption of a box for `kind`; `program` for ProblemKind::kProgram.
std::string ProblemCaption(ProblemKind kind, std::string_view program);

/// The problem as one line for a log or a terminal:
/// "PROGRAM: FILE: CAPTION: TEXT (DETAIL)" and a line break, the text folded
/// onto one line; without the caption for the program's own problems, and
/// without the file or the detail when there is none.
std::string ProblemLine(const Problem& problem, std::string_view program);

/// Folds a box text onto one line: every run of line breaks becomes one
/// blank, and blanks at both ends are dropped.
std::string FoldLines(std::string_view text);

}  // namespace orvane
