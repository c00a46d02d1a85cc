// The keyboard: what is typed on the controlling terminal, taken as the PC's
// keystrokes. Private to the Linux platform. The main thread's alone (off
// it, typed keys are thrown away through terminal.h's discardTyped).
#pragma once

#include <stdint.h>

// How typed bytes begin, for the terminal's cursor and function keys.
enum KeyMatch {
    KEY_PLAIN,    // the first byte is a keystroke by itself
    KEY_SEQUENCE, // the first `length` bytes are a key with `scanCode`
    KEY_PARTIAL,  // the bytes so far begin such a key; more may follow
};

// Looks at the start of `count` typed bytes (at least one).
KeyMatch matchKeySequence(const unsigned char* bytes, unsigned count, unsigned& length,
                          uint8_t& scanCode);

// The keyboard reads the terminal `fd`, which is in non-canonical mode for the
// run; -1 means there is no keyboard.
void startKeyboard(int fd);
// A keystroke is waiting: a byte can be read, or is held from the last take.
bool keyboardWaiting();
// One keystroke's character, waiting for one if none is there; a cursor or
// function key gives 0, and the next take its scan code.
uint8_t keyboardTake();
// Throws away every key typed and not yet taken.
void discardKeys();
