// What the listing stream tells the rest of this host's platform about
// where it goes. Private to the Linux platform; the stream itself is in
// platform/console.h. The main thread's alone.
#pragma once

// Standard output is the console's terminal.
bool listingSharesConsole();
// The console has left the terminal (it hung up under nohup): the listing
// no longer shares its rows.
void listingLeavesConsole();

// On a terminal: passes on the whole lines held, before anything else
// reaches the terminal (the console's texts, status lines and clearings, a
// wait that may last); and the same once they have been held long enough.
void passOnHeldListing();
void passOnListingWhenDue();
// Whole lines are held.
bool listingHoldsLines();

// As passOnListing, for a run that a person stopped: into a pipe, only while
// its reader takes it. A reader that has taken nothing for READER_STUCK_MS
// keeps the run no longer; what is left is not passed on.
constexpr int READER_STUCK_MS = 1000;
void passOnListingWhileTaken();

// Standard output is a pipe whose reader may show what it reads on the
// console's terminal (`| cat`, `| grep`): before the program's own text
// goes there, the reader is let show what the pipe held, until the pipe is
// empty, the terminal (`console`) has taken what was queued and every
// reader waits for more; a few seconds at most, never for a reader that is
// stopped or takes nothing for a while. Once for each batch of listing.
void letReaderShowListing(int console);
// A pager has the terminal: what the listing holds goes to it, then the
// pipe is left (standard output replaced), so that it sees the end. False
// when nothing has gone into the pipe (the run has not listed yet).
bool endListingForPager();
// Standard output was a pipe at start; who else holds that pipe to read it.
bool listingInPipe();
enum ReaderOfPipe {
    READER_NONE,      // nobody: the reader has gone
    READER_ELSEWHERE, // processes outside the run's group alone
    READER_IN_GROUP,  // a program of the run's own pipeline
};
ReaderOfPipe listingReader();
