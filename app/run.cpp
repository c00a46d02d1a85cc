// The frame of every run: the usage text (or the version), or the set-up,
// the walk and the summary. Sets up the program-wide state of globals.h
// (the search set-up, the match count) before the walk and reads it after.
#include "app/run.h"

#include "app/globals.h"
#include "app/split.h"
#include "app/stop.h"
#include "platform/console.h"
#include "search/walk.h"

// The usage text: the title line, then the usage line.
static const char USAGE[] = "VEXIL Fast !\r\n"
                            " Usage : VEXIL [ file(s) to find ]\r\n";
static const char FOUND[] = " file(s) found\r\n";

int runVexil()
{
    // Any count but one gets the usage text on the console; a lone argument
    // can ask for it (where the host's users look for it) or for the version.
    if (argumentCount() != 1) {
        consoleWrite(USAGE, sizeof USAGE - 1);
        return 0;
    }
    ArgumentRequest request = argumentRequest(0);
    if (request == REQUEST_USAGE) {
        writeHelp(USAGE, sizeof USAGE - 1);
        return 0;
    }
    if (request == REQUEST_VERSION) {
        writeVersion();
        return 0;
    }
    openListing();
    const char* argument;
    unsigned length;
    argumentText(0, argument, length);
    buildSearchSetup(argument, length);
    hintFilePattern(searchSetup.filePattern.chars, searchSetup.filePattern.length);

    consoleWrite("\r\n", 2);
    matchCount = 0;
    // The walk extends startDir as it goes and gives it back unchanged.
    walkDirectory(searchSetup.startDir);
    reportInterruption();

    // A listing that cannot be written must end the run before the summary.
    passOnListing();
    clearToLineEnd();
    consoleWrite("\r\n", 2);
    consoleWriteNumber(matchCount);
    consoleWrite(FOUND, sizeof FOUND - 1);
    closeListing();
    return 0;
}
