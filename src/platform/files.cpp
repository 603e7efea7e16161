// The parts of the file services that are the same on every system.
#include <cerrno>
#include <cstdint>

#include "platform/files.h"

namespace orvane::platform {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// The steps in which file systems keep times, finest first: NTFS keeps 100
// ns, some network file systems microseconds or milliseconds, exFAT 10 ms,
// many others whole seconds, FAT two seconds.
constexpr std::int64_t kTimeSteps[] = {100, 1'000, 1'000'000, 10'000'000, kSecond, 2 * kSecond};

std::int64_t Nanoseconds(const FileStamp& stamp) {
  return stamp.modifiedSeconds * kSecond + stamp.modifiedNanoseconds;
}

}  // namespace

std::int64_t TimeStepOf(const FileStamp& stamp) {
  const std::int64_t time = Nanoseconds(stamp);
  std::int64_t step = 1;
  for (const std::int64_t coarser : kTimeSteps) {
    if (time % coarser != 0) break;
    step = coarser;
  }
  return step;
}

bool KeptTheTimeOf(const FileStamp& copy, const FileStamp& source) {
  // The copy's file system kept the time as exactly as it can: to its own
  // step, which the copy's time shows, cut or rounded to it.
  const std::int64_t apart = Nanoseconds(copy) - Nanoseconds(source);
  const std::int64_t step = TimeStepOf(copy);
  return apart > -step && apart < step;
}

bool IsDiskFull(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;  // a quota: where the system has them as errors of their own
#endif
  return error == ENOSPC;
}

bool ModifiedAfter(const FileStamp& later, const FileStamp& earlier) {
  if (later.modifiedSeconds != earlier.modifiedSeconds) {
    return later.modifiedSeconds > earlier.modifiedSeconds;
  }
  return later.modifiedNanoseconds > earlier.modifiedNanoseconds;
}

}  // namespace orvane::platform
