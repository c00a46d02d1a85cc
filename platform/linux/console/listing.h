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

// Standard output is a pipe whose readers, programs of the run's own
// pipeline, may show what they read on the console's terminal (`| cat`,
// `| grep`): before the program's own text goes there, they are let show
// all of it. The pipe is let empty, then left (standard output replaced), so
// that a reader that holds lines back until the end shows them too, and the
// wait ends once every reader has gone or waits elsewhere than in a write
// on the terminal (`console`), and that has taken what was queued. A few
// seconds at most, never for a reader that is stopped or takes nothing for
// a while. Once the listing has gone into the pipe, and it holds no more.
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
