#include <cstdio>

#include "cli/convert_command.h"

int main(int argc, char** argv) { return RunConvertCommand(argc, argv, stdout, stderr); }
