// printf for the command's own output, through platform::WriteText so that file names reach a
// Windows console intact.
#ifndef TARNVIK_COMMAND_PRINT_H
#define TARNVIK_COMMAND_PRINT_H

#include <stdio.h>

namespace tarnvik::command {

void Print(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace tarnvik::command

#endif
