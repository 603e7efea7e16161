#include <cstdio>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "platform/interrupts.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  const orvane::platform::Utf8Console console;
  // Every argument in UTF-8, whatever the system handed main.
  const std::vector<std::string> arguments = orvane::platform::ProgramArguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  const int status = RunConvertCommand(static_cast<int>(arguments.size()), pointers.data(), stdout,
                                       stderr);
  // Ended by a signal: end by it as well, so that a shell running the
  // program in a loop sees the interrupt and stops too.
  if (status > kExitSignalBase) orvane::platform::EndBySignal(status - kExitSignalBase);
  return status;
}
