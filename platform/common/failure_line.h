// The places of the writes that can fail, and the line that reports a failed
// write, the same on every host. The places are documented for users in
// docs/ERRORS.md.
#pragma once

enum FailPlace : unsigned char {
    PLACE_LISTING_BUFFER, // 0001:0001, the listing buffer passed on
    PLACE_LISTING_LINE,   // 0001:0002, a listing piece or line passed on to a terminal or device
    PLACE_CONSOLE,        // 0002:0001, a console write (cannot fail on the PC's screen)
};

// Room for the longest report, its CR LF included.
constexpr unsigned FAILURE_LINE_MAX = 40;

// "Runtime error NNN at SSSS:OOOO." and CR LF: the code as three digits and
// the place. Returns the length.
unsigned formatFailureLine(int code, FailPlace place, char (&line)[FAILURE_LINE_MAX]);
