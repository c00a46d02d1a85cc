// The controlling terminal's mode for the run (non-canonical input without
// echo, signals kept on), and putting it back as it was found on every way
// out. Private to the Linux platform.
//
// Who touches the terminal's modes: the main thread (and its handlers for
// Ctrl-Z and continuing), the handler of a fault in whichever thread raised
// it (a worker's too), and the signal thread, which ends the run on a
// signal from outside. Every change of the modes and of the record
// of them is made holding one lock, with every signal but the faults blocked
// in the thread that holds it; only the handler of a fault that cannot have
// the lock (its own thread holds it, or another does for too long) puts the
// modes found back without it. The states of the terminal:
//
//   state         moved on by                                   to
//   found modes   the main thread or its handlers, in the       run's mode
//                 foreground, unless the ending has begun
//   run's mode    Ctrl-Z, or an ending (either thread)          found modes
//   run's mode    the main thread, seeing another program's     left to it
//                 modes
//
// and, apart from them, whether the run has begun to end: set once, by
// holdTerminal (any ending, any thread), under the lock, never cleared.
// Once it is set, no thread takes the run's mode again: the modes only go
// back to those found (checked in debug and sanitizer builds).
#pragma once

#include <signal.h>

// Set when typed input may be waiting: by the terminal's signal for input
// (now and then without any) and whenever a look cannot be sure; the
// keyboard confirms it with a poll. Always set when the terminal cannot
// signal input, so that every test polls.
extern volatile sig_atomic_t inputSignalled;
extern bool inputSignals; // the terminal signals typed input
// Counts the times the run was continued after a stop: whoever remembers
// whether the run is in the foreground looks again when it has moved.
// Written by the main thread's handlers alone.
extern volatile sig_atomic_t continuedCount;

// Switches the terminal `fd` to the run's mode, with `keys` the run's own
// descriptor of it for reading keys (made non-blocking; may be `fd`), and sets up the signals that
// put it back: the faults (the signal thread takes the rest), the stop
// (Ctrl-Z, after which the run's mode comes back on continuing), and the
// signal for input. A terminal found already out of canonical input belongs
// to another program reading it (a pager started first): it is left as it
// is and the run takes no keys.
void enterRunMode(int fd, int keys);

// Puts the terminal's modes and the file flags of its descriptor back as
// they were found, for good. When another program took the terminal during
// the run (a pager that started later and keeps the run's modes to put
// back when it quits), standard output and error are closed, so that it
// sees the end of its input, and the run waits until that program has put
// the run's modes back, then puts back the ones found. Does nothing before
// enterRunMode or a second time.
void leaveRunMode();

// Gives `sig` its default action again and returns the set holding it
// alone, to unblock it with; async-signal-safe.
sigset_t defaultActionFor(int sig);

// The run has begun to end (a break, a failed write, a signal, no memory, or
// its normal end): from here on no thread takes the run's mode again, also
// not on continuing after Ctrl-Z. Async-signal-safe, from any thread.
void holdTerminal();

// Another program (a pager) has the terminal: waits until it gives it back
// (its modes change) or has gone, when the modes found go back if it left
// its own. Main thread only.
void waitForPagerToGiveBack();

// Whether the run has begun to end (holdTerminal has been called);
// async-signal-safe, from any thread.
bool endingHasBegun();

// Holds the terminal, then puts back the modes found, unless another program
// has changed them since; async-signal-safe and safe from the signal thread.
void handBackTerminal();
// After handBackTerminal off the main thread (the signal thread's endings):
// whether another program (a pager) had taken the terminal, so that the
// modes found are not back yet. Not from a handler.
bool terminalTakenAtEnd();
// Then the ending waits as leaveRunMode does: standard output and error
// given up, so that the pager sees the end of its input, and the modes found
// put back once it has given the terminal back (put back the run's modes it
// kept), or at once once it has gone; never for a pager that is not there.
// The signal thread's alone: it reads /proc and sleeps.
void awaitTerminalBack();
// The same from the handler of a fault, which never waits for good: not for
// the lock of the modes when the thread that faulted holds it (the fault
// came in the middle of a change), nor for long when another thread does;
// the modes found go back without it while the terminal has the run's own.
void handBackAtFault();
// Throws away what was typed and not read, unless another program (a pager)
// has taken the keyboard; safe from any thread.
void discardTyped();

// Holds the stop (Ctrl-Z) off while alive, so that a text checked for the
// foreground is written whole before the run can be stopped and continued
// in the background. Main thread only.
struct StopHeld {
    sigset_t saved;
    StopHeld();
    ~StopHeld();
};

// Takes the run's mode when the run wants it and finds itself in the
// foreground without it: a run started in the background and brought to the
// foreground by `fg` is not continued by a signal, so it looks for itself.
void retakeRunMode();

// Of `count` bytes just read from the terminal, how many (from the first)
// were typed before the run first took its mode, under modes found that
// turn Enter into a line feed: a line feed among them is an Enter. They are
// counted off; main thread only.
unsigned takeTypedAhead(unsigned count);

// Whether the keyboard is the run's: false once another program has changed
// the terminal's modes (it reads the keys now), and from the start when the
// terminal was found in another program's hands.
bool keyboardOwned();

#if VEXIL_CHECKS
// For the tests of a fault's ending, in builds that check: takes the lock of
// the modes as every change of them does, and faults while holding it (a
// processor fault, or with `abortThere` an abort, as a rule broken there
// ends the run).
[[noreturn]] void faultWhileChangingModes(bool abortThere);
#endif
