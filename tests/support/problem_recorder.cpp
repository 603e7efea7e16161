/*
 * Collects reported problems under a lock and formats them as "caption|text" lines. DecoderLines
 * builds the same lines straight from a decoded photo's messages, so a test can compare them with
 * what a recorder's Lines returned.
 */
#include "support/problem_recorder.h"

void ProblemRecorder::OnProblem(const orvane::Problem& problem) {
  std::lock_guard lock(mutex_);
  problems_.push_back(problem);
}

std::vector<orvane::Problem> ProblemRecorder::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<std::string> ProblemRecorder::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const orvane::Problem& problem : problems_) {
    lines.push_back(CaptionOf(problem) + "|" + problem.text);
  }
  return lines;
}

void ProblemRecorder::Clear() {
  std::lock_guard lock(mutex_);
  problems_.clear();
}

std::string CaptionOf(const orvane::Problem& problem) {
  const std::string_view label = orvane::ProblemLabel(problem.kind);
  // An empty label marks the program's own problem.
  return label.empty() ? std::string("orvane") : std::string(label);
}

std::vector<std::string> DecoderLines(const std::string& path, const orvane::DecodedPhoto& photo) {
  std::vector<std::string> lines;
  for (const orvane::DecoderMessage& message : photo.messages) {
    // Goes through the same conversion and caption as reported problems, which keeps both texts
    // comparable.
    const orvane::Problem problem = orvane::DecoderProblem(path, message);
    lines.push_back(CaptionOf(problem) + "|" + problem.text);
  }
  return lines;
}
