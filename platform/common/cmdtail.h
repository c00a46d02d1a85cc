// The division of a command tail into arguments, the same on every host: at
// every byte 0x20 or below, a run of them being one separator, no quoting.
// And the few lone arguments that ask about the program instead of naming
// files.
#pragma once

// Finds the first argument at or after `position` in `tail`; on success
// gives its start and length and moves `position` past it.
bool nextArgument(const char* tail, unsigned length, unsigned& position, unsigned& start,
                  unsigned& argumentLength);

// What a lone argument asks for.
enum ArgumentRequest : unsigned char {
    REQUEST_SEARCH,  // a file pattern, as every argument but the few below
    REQUEST_USAGE,   // the title and usage lines, asked for (writeHelp)
    REQUEST_VERSION, // the program's name and version on standard output
};

// The request an argument makes, exactly as typed: "/?" on every host, and
// with `unixForms` also "-h", "--help" and "--version".
ArgumentRequest requestOf(const char* text, unsigned length, bool unixForms);
