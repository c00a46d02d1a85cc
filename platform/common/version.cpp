// The program's name and version on standard output, the same on every host
// that is asked for it (the usage text beside it: help.cpp). The version
// comes from the build (VEXIL_VERSION).
#include "platform/console.h"

void writeVersion()
{
    static const char VERSION[] = "vexil " VEXIL_VERSION;
    openListing();
    listingWrite(VERSION, sizeof VERSION - 1);
    listingLineBreak();
    // A refused write ends the run here, as any other does.
    closeListing();
}
