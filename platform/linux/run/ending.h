// The ways a run ends, as one table: a row for each way, a column for each
// act. The main thread's endings all go through endRunAs, which does the
// acts of its row; the signal thread's and the handlers' go through
// actOffMainThread, async-signal-safe. Private to the Linux platform.
//
// Who may end the run: the main thread, the signal thread (a break the main
// thread did not act on in time, an ending signal) and the handlers of the
// faults (in whichever thread faulted; without the signal thread, also of
// the ending signals, which then end as a fault does). The first to claim
// the ending does its acts; the claim is one atomic step on `ender`
// (ending.cpp):
//
//   ender            moved on by                                to
//   nobody           the main thread's claim (CLAIM_FIRST)      main thread
//   nobody           the signal thread's for a break            off the main thread
//                    (CLAIM_IF_FREE)
//   any              an ending signal, a fault (CLAIM_TAKE_OVER) off the main thread
//
// A main thread that finds the ending taken off the main thread waits for
// the process to end from there; the signal thread that finds the main
// thread's claim for a break leaves the ending to it. Every ending claims
// first, before it writes anything, and the main thread's acts look for no
// break, so a break that comes after the claim does not turn one ending
// into another half way (an ending signal or a fault still takes it over,
// as drawn above). The main thread's own acts do when they fail: a write of
// the ending's own that a break cuts short ends as a break in a write, one
// that is refused as a failed write (its reader gone: as a reader gone),
// and memory running out meanwhile as out of memory. A row that comes
// again while its own acts are under way leaves out those before its last
// notice (the console's, the keys' and the listing's), which are what
// failed (ending.cpp).
#pragma once

#include "platform/common/failure_line.h"

#include <stdint.h>

enum Ending {
    END_NORMAL,                 // the program returned its status
    END_BREAK_AT_TEST,          // Ctrl-C noticed at a console write or key take
    END_BREAK_IN_WRITE,         // Ctrl-C cut a write short
    END_BREAK_BY_SIGNAL_THREAD, // Ctrl-C not acted on in time: the main thread is held
    END_FAILED_WRITE,           // a write refused, or standard output not open
    END_READER_GONE,            // the listing's reader went away
    END_NO_MEMORY,              // the heap or the walk's stack ran out
    END_NO_MEMORY_AT_START,     // the same before the console was set up
    END_SIGNAL,                 // a signal from outside that ends a process
    END_FAULT,                  // a fault (or abort) raised by a thread of the run
    ENDING_COUNT
};

// How the ending is claimed, which also says where it is done.
enum Claim : uint8_t {
    CLAIM_FIRST,     // the main thread: claims unless the signal thread has; else waits
    CLAIM_IF_FREE,   // the signal thread: claims only when nobody has
    CLAIM_TAKE_OVER, // the signal thread or a handler: takes it, whoever has it
};
// What becomes of the console text held and not yet passed on.
enum ConsoleAct : uint8_t {
    CONSOLE_LEFT,                 // not touched (off the main thread it is not theirs)
    CONSOLE_PASSED_ON,            // written, the notice held with it
    CONSOLE_DROPPED,              // thrown away: the write it was in was cut short
    CONSOLE_PASSED_ON_OR_DROPPED, // dropped when the console's own write failed
};
enum KeysAct : uint8_t {
    KEYS_KEPT,
    KEYS_DISCARDED, // the keys taken from the terminal and those typed ahead
};
enum Notice : uint8_t {
    NOTICE_NONE,
    NOTICE_BREAK,           // ^C over the status line, through the console
    NOTICE_BREAK_LINE,      // ^C on a clean line, written once, unchecked
    NOTICE_CLEAN_LINE,      // the cursor left at the start of a clean line
    NOTICE_FAILURE,         // "Runtime error NNN at SSSS:OOOO." (failure_line.h)
    NOTICE_NO_MEMORY,       // "Not enough memory" over the status line, through the console
    NOTICE_NO_MEMORY_PLAIN, // the same on standard error, as it stands
};
enum ListingAct : uint8_t {
    LISTING_KEPT,      // not passed on (or already, by the program)
    LISTING_PASSED_ON, // what it holds passed on
    LISTING_PASSED_ON_IF_CONSOLE_FAILED,
    LISTING_PASSED_ON_WHILE_TAKEN, // the same, until a reader takes nothing for a while
};
enum RestoreAct : uint8_t {
    // The main thread's: what the console still holds written once,
    // unchecked; the keys discarded if a break is pending (one cut something
    // short); then leaveRunMode, which waits for a pager that took the
    // terminal to give it back.
    RESTORE_LEAVE,
    // The signal thread's: handBackTerminal, the modes found unless
    // another program has changed them since; when one had (a pager), the
    // signal thread then waits for it to give the terminal back before the
    // ending is done (awaitTerminalBack, signals.cpp).
    RESTORE_HAND_BACK,
    // A fault's handler's: the same by handBackAtFault, which never waits
    // for good for the lock of the modes (the fault may have come while its
    // own thread held it).
    RESTORE_HAND_BACK_AT_FAULT,
};
// A status of the row's own, or one given by the ending.
const int STATUS_GIVEN = -1;  // the program's, or the failed write's code
const int STATUS_SIGNAL = -2; // the process ends by the signal itself

struct EndingRow {
    const char* label;
    Claim claim;
    ConsoleAct console;
    KeysAct keys;
    Notice notice;
    ListingAct listing;
    RestoreAct restore;
    int status;
};

// The acts come in the order of the columns, but for two that must follow
// others: on the main thread a plain notice (NOTICE_BREAK_LINE,
// NOTICE_CLEAN_LINE, NOTICE_FAILURE, NOTICE_NO_MEMORY_PLAIN) is written after
// the console and the listing have passed on what they held, so that it is
// the last text; off the main thread the terminal is handed back first,
// before a write that may block on it.
// clang-format off
inline constexpr EndingRow ENDINGS[ENDING_COUNT] = {
//  label                         claim            console                       keys            notice                  listing                              restore                     status
    {"normal end",                 CLAIM_FIRST,     CONSOLE_PASSED_ON,            KEYS_KEPT,      NOTICE_NONE,            LISTING_KEPT,                        RESTORE_LEAVE,              STATUS_GIVEN},
    {"break at a test",            CLAIM_FIRST,     CONSOLE_PASSED_ON,            KEYS_DISCARDED, NOTICE_BREAK,           LISTING_PASSED_ON_WHILE_TAKEN,       RESTORE_LEAVE,              255},
    {"break in a write",           CLAIM_FIRST,     CONSOLE_DROPPED,              KEYS_DISCARDED, NOTICE_BREAK_LINE,      LISTING_KEPT,                        RESTORE_LEAVE,              255},
    {"break by the signal thread", CLAIM_IF_FREE,   CONSOLE_LEFT,                 KEYS_DISCARDED, NOTICE_BREAK_LINE,      LISTING_KEPT,                        RESTORE_HAND_BACK,          255},
    {"failed write",               CLAIM_FIRST,     CONSOLE_PASSED_ON_OR_DROPPED, KEYS_KEPT,      NOTICE_FAILURE,         LISTING_PASSED_ON_IF_CONSOLE_FAILED, RESTORE_LEAVE,              STATUS_GIVEN},
    {"reader gone",                CLAIM_FIRST,     CONSOLE_PASSED_ON,            KEYS_KEPT,      NOTICE_CLEAN_LINE,      LISTING_KEPT,                        RESTORE_LEAVE,              101},
    {"out of memory",              CLAIM_FIRST,     CONSOLE_PASSED_ON,            KEYS_KEPT,      NOTICE_NO_MEMORY,       LISTING_PASSED_ON,                   RESTORE_LEAVE,              8},
    {"out of memory at start",     CLAIM_FIRST,     CONSOLE_LEFT,                 KEYS_KEPT,      NOTICE_NO_MEMORY_PLAIN, LISTING_KEPT,                        RESTORE_LEAVE,              8},
    {"ending signal",              CLAIM_TAKE_OVER, CONSOLE_LEFT,                 KEYS_KEPT,      NOTICE_CLEAN_LINE,      LISTING_KEPT,                        RESTORE_HAND_BACK,          STATUS_SIGNAL},
    {"fault",                      CLAIM_TAKE_OVER, CONSOLE_LEFT,                 KEYS_KEPT,      NOTICE_NONE,            LISTING_KEPT,                        RESTORE_HAND_BACK_AT_FAULT, STATUS_SIGNAL},
};
// clang-format on

// Ends the run on the main thread by the acts of `ending`'s row; `status`
// and `place` for the rows that take them (STATUS_GIVEN, NOTICE_FAILURE).
[[noreturn]] void endRunAs(Ending ending, int status = 0, FailPlace place = PLACE_CONSOLE);

// The acts of `ending`'s row off the main thread (the signal thread, a
// handler), but for its status, which the caller gives; false when the
// claim found the ending taken and nothing was done. Async-signal-safe.
bool actOffMainThread(Ending ending);

// The main thread takes the end of the run before it writes its last texts,
// and holds the terminal (holdTerminal). When the signal thread already
// ends the run, this does not return: the process ends from there.
void claimEnding();
