// The command line: orvane-convert [options] SOURCE.
#pragma once

#include <cstdio>

/// Exit statuses of the command.
inline constexpr int kExitAllConverted = 0;  ///< every listed JPEG file became its four files
inline constexpr int kExitSomeFailed = 1;    ///< a file or channel failed or was passed over
inline constexpr int kExitUsage = 2;         ///< bad options, SOURCE missing or not found
/// A run ended by SIGINT, SIGTERM or SIGHUP exits with 128 + the signal's number.
inline constexpr int kExitSignalBase = 128;

/// Runs the command with `argv`; messages and progress go to `err`, the
/// summary line to `out`. Returns the exit status.
int RunConvertCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
