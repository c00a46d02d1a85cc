// vexil: finds the files matching one DOS pattern in a directory and every
// directory below it, listing each in fixed columns.
//
//   app/              the run: this entry, its frame (run.cpp), the argument
//                     split, the stop by key, the program-wide state
//   search/           the recursive walk and the listing line
//   platform/         the host's services, behind dirsearch.h and console.h
//   platform/linux/   those services on Linux: system calls, the terminal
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
