// vexil: finds the files matching one DOS pattern in a directory and every
// directory below it, listing each in fixed columns.
//
// Map of the program:
//   app/main.cpp       the entry: starts the platform, runs, ends
//   app/run.cpp        the frame of a run: usage, set-up, walk, summary
//   app/split.cpp      the argument split into start directory and pattern
//   app/stop.cpp       the end of a walk stopped by a key
//   app/globals.cpp    the program-wide state
//   search/walk.cpp    the recursive walk with its status line
//   search/listing.cpp the listing line
//   platform/          the host's services: dirsearch.h (directory search,
//                      date and time) and console.h (console, keyboard,
//                      listing stream, command line, program end), with one
//                      implementation per host (platform/linux/)
#include "app/run.h"
#include "platform/console.h"

int main(int argc, char** argv)
{
    startPlatform(argc, argv);
    runAndEnd(runVexil);
}
