// The command line: orvane-convert [options] SOURCE...
#pragma once

#include <cstdio>

/// Exit statuses of the command; with several SOURCE arguments, the worst
/// of their runs.
/// Every listed JPEG file became its four files (or, with --update, was up to date).
inline constexpr int kExitAllConverted = 0;
/// A file or channel failed or was passed over, or one of several SOURCEs was skipped.
inline constexpr int kExitSomeFailed = 1;
/// Bad options, a single SOURCE missing, or two SOURCEs whose trees would be one.
inline constexpr int kExitUsage = 2;
/// A run ended by SIGINT, SIGTERM or SIGHUP exits with 128 + the signal's number.
inline constexpr int kExitSignalBase = 128;

/// Runs the command with `argv`; messages and progress go to `err`, the
/// summary lines to `out`. Returns the exit status.
int RunConvertCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
