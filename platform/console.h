// The console, the keyboard, the listing stream on standard output, the
// command line and the end of the program: everything the program says to
// and hears from the person at the screen.
#pragma once

#include "platform/common/cmdtail.h"

#include <stdint.h>

// Takes the process's start-up arguments and prepares the console. Called
// once, first thing.
void startPlatform(int argc, char** argv);

// The command line divided into arguments at every byte 0x20 or below.
int argumentCount();
// Argument `index` (0 is the first argument, not the program name).
void argumentText(int index, const char*& text, unsigned& length);
// What argument `index` asks for: a search, or, in a form this host knows
// (requestOf), the usage text or the version.
ArgumentRequest argumentRequest(int index);
// "vexil", the version and a line break on standard output, through the
// listing stream, which it opens and closes.
void writeVersion();
// The title and usage lines (`text`, line breaks included) that a lone
// argument asked for: where this host's users look for them. On Linux that
// is standard output, through the listing stream, so that they can be paged
// (`vexil --help | less`); on DOS the screen, as for no argument.
void writeHelp(const char* text, unsigned length);

// The program's own texts; CR, LF, BS and BEL act on the screen.
void consoleWrite(const char* text, unsigned length);
// Text from outside (directory texts, names): never drives the terminal, and
// is shortened to fit the line when wider than the screen.
void consoleWriteName(const char* text, unsigned length);
void consoleWriteNumber(int64_t value);
void clearToLineEnd();

bool keyWaiting();
// Whether the walk tests for a key at all: a benchmark build defines
// VEXIL_NO_KEY_TEST to measure what the test costs.
#ifdef VEXIL_NO_KEY_TEST
constexpr bool KEY_TEST = false;
#else
constexpr bool KEY_TEST = true;
#endif
// One keystroke's character; a key without one gives 0, then its scan code.
uint8_t takeKey();

// Starts the listing stream: finds out where standard output goes.
void openListing();
void listingWrite(const char* text, unsigned length);
// Text from outside, right-aligned in `width` terminal columns (0: none).
void listingWriteName(const char* text, unsigned length, unsigned width);
// Decimal, right-aligned in `width` columns and filled with spaces.
void listingWriteNumber(uint64_t value, unsigned width);
void listingLineBreak();
// Passes on whatever the listing holds, so that a failed write shows before
// anything that follows it on the console.
void passOnListing();
// Ends the listing stream: passes on what it still holds. Standard output
// stays open until the program ends, for the report of a console write
// that fails after this.
void closeListing();

[[noreturn]] void endProgram(int status);

// Runs `program` on a stack deep enough for any walk, then ends the program
// with the status it returns.
[[noreturn]] void runAndEnd(int (*program)());
