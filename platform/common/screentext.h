// Text on its way to a screen, character by character, freestanding: what a
// host's console shows for each character of a text and how many columns it
// takes. Names and directory texts never drive the screen: control
// characters, U+0080 to U+009F and, in a text that is not valid UTF-8, every
// byte from 0x80 up are shown as '?'. In the program's own texts CR, LF, BS
// and BEL pass and act.
#pragma once

#include <stdint.h>

// The length of the UTF-8 sequence at `s` (at most `n` bytes, n > 0), its
// code point in `c`; 0 when it is not a valid one (overlong, a surrogate,
// past U+10FFFF, cut short).
unsigned utf8SequenceAt(const unsigned char* s, unsigned n, uint32_t& c);

// Whether the whole of `text` is valid UTF-8.
bool validUtf8(const char* text, unsigned length);

// One character of a text as the screen shows it.
struct ScreenChar {
    uint32_t shown;   // the code point to show
    unsigned bytes;   // how many bytes of the text it took
    unsigned columns; // 0 for an own control that acts (CR, LF, BS, BEL)
};

// The character at the start of `text` (`length` > 0). `valid`: the whole
// text is valid UTF-8; `own`: the program's own text.
ScreenChar nextScreenChar(const char* text, unsigned length, bool valid, bool own);

// The columns `text` takes on a screen, counted as nextScreenChar counts.
unsigned screenColumns(const char* text, unsigned length);
