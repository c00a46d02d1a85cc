// vexil: finds the files matching one DOS pattern in a directory and every
// directory below it, listing each in fixed columns.
//
//   app/              the run: this entry, its frame (run.cpp), the argument
//                     split, the stop by key, the program-wide state
//   search/           the recursive walk and the listing line
//   platform/         the host's services, behind dirsearch.h and console.h
//   platform/linux/   those services on Linux, in three parts:
//     search/         the directory search: the walk's levels and their
//                     descriptors, directory reading, and the read-ahead
//                     (worker threads that read directories before the
//                     walk comes to them; the only code that runs off the
//                     main thread, beside the signal thread)
//     console/        the console, keyboard, listing stream and terminal
//                     modes; the main thread, and the signal thread where
//                     it puts the terminal back
//     run/            the run's frame: the command line, signals and the
//                     signal thread, memory, the walk's stack, failures,
//                     the standard descriptors, the checks of thread rules
//   platform/dos/     those services on MS-DOS (vexil.com): DOS and BIOS calls
//   platform/common/  what both hosts compute, written once, freestanding
//
// One run: startPlatform takes the command line; runVexil (app/run.cpp)
// splits the argument and calls walkDirectory (search/walk.cpp), which
// shows each directory on the status line, walks its subdirectories first,
// then lists its own matches (search/listing.cpp); after the walk come the
// notice of a stop by key, the count, and the program's end with the status.
#include "app/run.h"
#include "platform/console.h"

int main(int argc, char** argv)
{
    startPlatform(argc, argv);
    runAndEnd(runVexil);
}
