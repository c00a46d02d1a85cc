// The command line as DOS gives it: the shell's arguments joined into one
// command tail and divided again at every byte 0x20 or below. The main
// thread's: taken at start, read by the program.
#pragma once

#include <stddef.h>
#include <string>
#include <vector>

struct ArgumentSpan {
    size_t start, length;
};

// The arguments of a command tail, in order; a run of separators is one.
std::vector<ArgumentSpan> splitCommandTail(const std::string& tail);

// Joins argv[1..] with single spaces into the command tail.
std::string joinArguments(int argc, char** argv);
void takeCommandLine(int argc, char** argv);
