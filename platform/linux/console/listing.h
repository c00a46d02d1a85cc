// What the listing stream tells the rest of this host's platform about
// where it goes. Private to the Linux platform; the stream itself is in
// platform/console.h.
#pragma once

// Standard output is the console's terminal.
bool listingSharesConsole();
// The console has left the terminal (it hung up under nohup): the listing
// no longer shares its rows.
void listingLeavesConsole();
