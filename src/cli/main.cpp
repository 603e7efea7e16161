#include <csignal>
#include <cstdio>

#include "cli/convert_command.h"

int main(int argc, char** argv) {
  const int status = RunConvertCommand(argc, argv, stdout, stderr);
  if (status > kExitSignalBase) {
    // Ended by a signal: end by it as well, so that a shell running the
    // program in a loop sees the interrupt and stops too.
    const int signal = status - kExitSignalBase;
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return status;
}
