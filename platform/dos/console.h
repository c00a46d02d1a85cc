// What the console does for the end of a run by a break, on DOS. Private to
// the DOS platform; the console's own services are in platform/console.h.
#pragma once

// ^C and a line break on the screen, written over the status line.
void writeBreakNotice();
// Passes on what the listing holds, once and unchecked: the run is ending
// by a break either way.
void passOnListingUnchecked();
