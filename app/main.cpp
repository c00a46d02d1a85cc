// vexil: finds the files matching one DOS pattern in a directory and every
// directory below it, listing each in fixed columns.
//
//   app/              the run: this entry, its frame (run.cpp), the argument
//                     split, the stop by key, the program-wide state
//   search/           the recursive walk and the listing line
//   platform/         the host's services, behind dirsearch.h and console.h
//   platform/linux/   those services on Linux, in three parts (each folder's
//                     README.md: its files, its threads, what each touches):
//     search/         the directory search: the walk's levels and their
//                     descriptors, directory reading, and the read-ahead
//                     (worker threads that read directories before the
//                     walk comes to them and hand each reading back whole)
//     console/        the console, the listing stream, the keyboard and
//                     the terminal's modes; the main thread's, but for the
//                     modes put back and the last line, which the signal
//                     thread and the handlers may write
//     run/            the run's frame: start, the command line, the signal
//                     thread, memory, the walk's stack, checked writes,
//                     the standard descriptors, and the table of the ways
//                     a run ends (ending.h), which the main thread's one
//                     ending routine follows
//   platform/dos/     those services on MS-DOS (vexil.com): DOS and BIOS calls
//   platform/windows/ those services on the Windows console (vexil.exe): find
//                     first and find next on the wide API, the console's own
//                     calls and input events, one thread
//   platform/common/  what the hosts compute alike, written once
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
