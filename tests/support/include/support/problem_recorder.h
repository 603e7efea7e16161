// Records the problems a run reports, as a program would present them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "platform/problem.h"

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

/// The caption a box shows for `problem` in the program "orvane".
std::string CaptionOf(const orvane::Problem& problem);
