#include <cstdio>

#include "cli/convert_command.h"
#include "platform/interrupts.h"

int main(int argc, char** argv) {
  const int status = RunConvertCommand(argc, argv, stdout, stderr);
  // Ended by a signal: end by it as well, so that a shell running the
  // program in a loop sees the interrupt and stops too.
  if (status > kExitSignalBase) orvane::platform::EndBySignal(status - kExitSignalBase);
  return status;
}
