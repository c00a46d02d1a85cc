// The listing's writer on the console's own terminal: a thread that passes
// on the whole lines the listing hands it, through a descriptor of its own
// (a separate, non-blocking open of the same terminal), so that the walk
// goes on while the terminal takes them in. Private to the Linux platform.
//
// Threads: the main thread hands batches over, waits for them and lets the
// writer go on after a stop (listing.cpp); the writer thread writes them and
// touches nothing else but the console's row state (console.h), which it
// sets once a batch is written (until then the row counts as cut short); any thread or handler may hold the writer
// (holdListingWriter: the endings' last line, Ctrl-Z).
//
// The batch, one at a time:
//
//   state    moved on by                                  to
//   IDLE     the main thread, the batch filled            BUSY
//   BUSY     the writer, every byte written               IDLE
//   BUSY     the writer, a write refused (its error kept) FAILED
//
// each by a release store that the other side reads with acquire, and a
// futex wake of whoever waits on it: the batch's bytes, and the row state,
// are the main thread's in IDLE and FAILED and the writer's in BUSY. FAILED
// is left only by the run's end.
//
// Holding: `held` and `inWrite` (sequentially consistent atomics, Dekker's
// pattern). The writer sets inWrite, then looks at held, and writes only if
// it is clear; a holder sets held, then waits while inWrite is set. So once
// holdListingWriter returns, no byte of the listing reaches the terminal
// until the main thread lets it go (and it never does once the run has
// begun to end). The writer's own writes never wait (the descriptor is
// non-blocking), so a holder waits a write's length at most; the writer's
// own handler (a fault in it) does not wait for itself.
//
// The writer blocks the asynchronous signals but the faults and SIGTTOU:
// in the background with `stty tostop`, its write stops the run as the main
// thread's would.
#pragma once

#include "platform/common/failure_line.h"

#include <stddef.h>

// Starts the writer on a new open of the terminal on standard output, for
// batches of at most `most` bytes. False when it cannot (the listing is
// then written by the main thread). Main thread, once.
bool startListingWriter(size_t most);

// The writer holds a batch not yet written (BUSY). Main thread.
bool listingWriterBusy();
// Hands over `length` bytes of whole lines, a refused write of them to be
// reported at `place`; the writer must be idle. Main thread.
void handListingOver(const char* data, size_t length, FailPlace place);
// Waits until the writer has written its batch. A break ends the run as a
// break in a write, the batch cut short where the terminal had taken it; a
// refused write ends it as that failed write. Lets the writer go on after a
// stop that held it. Held for good by an ending off the main thread, it
// waits for the process to end from there. Main thread.
void finishListingWriter();
// Lets the writer go on when a stop (Ctrl-Z) held it and the run has been
// continued since, unless the run has begun to end. Main thread.
void letListingWriterGoOn();

// Keeps the writer from writing any more, waiting for a write under way to
// end. Async-signal-safe, from any thread or handler.
void holdListingWriter();
