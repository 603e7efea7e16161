/*
 * Builds the log line of a Problem: ProblemLine puts the program, the file and the label from
 * ProblemLabel before the text, which it passes through FoldLines; the detail is appended as it
 * is.
 */
#include "convert/problem.h"

namespace orvane {

std::string_view ProblemLabel(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kJpegWarning:
      return "JPEG Error";
    case ProblemKind::kJpegFatalError:
      return "JPEG Fatal Error";
    case ProblemKind::kWriteFailed:
      return "Fail";
    case ProblemKind::kExif:
      return "EXIF";
    case ProblemKind::kProgram:
      break;
  }
  return {};
}

std::string ProblemLine(const Problem& problem, std::string_view program) {
  std::string line(program);
  line += ": ";
  if (!problem.file.empty()) line += problem.file + ": ";
  // The program's own problems need no label here: the line starts with
  // its name already.
  if (const std::string_view label = ProblemLabel(problem.kind); !label.empty()) {
    line += label;
    line += ": ";
  }
  line += FoldLines(problem.text);
  if (!problem.detail.empty()) line += " (" + problem.detail + ")";
  line += '\n';
  return line;
}

std::string FoldLines(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  bool inBreak = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      // A break is only noted here and becomes a blank once another character follows, so
      // "a\r\n\nb" gives "a b" and breaks at either end leave nothing.
      inBreak = true;
      continue;
    }
    if (inBreak && !folded.empty() && folded.back() != ' ') folded += ' ';
    inBreak = false;
    folded += c;
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  const std::size_t start = folded.find_first_not_of(' ');
  // A text of blanks alone is already empty here, so the search finds nothing.
  return start == std::string::npos ? std::string() : folded.substr(start);
}

}  // namespace orvane
