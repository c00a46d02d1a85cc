// The usage text asked for, on standard output through the listing stream,
// beside the version (version.cpp): where a pager or a file can take it
// (`vexil --help | less`). Every host but DOS, which keeps the usage on the
// screen (platform/dos/cmdline.cpp).
#include "platform/console.h"

void writeHelp(const char* text, unsigned length)
{
    openListing();
    listingWrite(text, length);
    // A refused write ends the run here, as any other does.
    closeListing();
}
