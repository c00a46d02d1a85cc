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
