// Records the problems a run reports, as a program would present them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/problem.h"

/// An observer of runs that keeps every problem reported. Derive from it to
/// watch a run in other ways as well.
class ProblemRecorder : public orvane::ConversionObserver {
 public:
  void OnProblem(const orvane::Problem& problem) override;

  /// Every problem so far, in the order reported.
  std::vector<orvane::Problem> problems() const;
  /// "caption|text" of every problem, in order (the program's own problems
  /// captioned "orvane"): handy in expectations.
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<orvane::Problem> problems_;
};

/// The label of `problem`'s kind, or "orvane" for the program's own
/// problems, as the dialog captions their boxes.
std::string CaptionOf(const orvane::Problem& problem);

/// "caption|text" of each problem that a run reports for the decoder's
/// messages about the photo at `path`, in order.
std::vector<std::string> DecoderLines(const std::string& path, const orvane::DecodedPhoto& photo);
