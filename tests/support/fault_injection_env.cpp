/*
 * Builds the environment entries for a process run with the fault injection library preloaded, and
 * the colon-joined strings that name a point, a file and a signal.
 */
#include "support/fault_injection.h"

#include <cstdlib>

std::vector<std::string> FaultInjection(const std::vector<FaultSetting>& settings) {
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The library goes ahead of any inherited preload, as the loader searches in that order; an
  // inherited "b.so" follows after a colon.
  std::vector<std::string> environment = {
      std::string("LD_PRELOAD=") + ORVANE_FAULT_INJECTION_LIBRARY +
          (preload != nullptr && *preload != '\0' ? std::string(":") + preload : ""),
      std::string("ASAN_OPTIONS=") +
          (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
          "verify_asan_link_order=0"};
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

std::string SignalAt(const std::string& point, const std::string& file, const std::string& signal) {
  return point + ":" + file + ":" + signal;
}
