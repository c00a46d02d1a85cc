// Texts between the program's UTF-8 and the system's UTF-16. Private to the
// Windows platform.
#pragma once

#include <stddef.h>

// A name may hold a UTF-16 unit that pairs with no other (the system does
// not check); it becomes the three bytes that UTF-8 would give that code
// point, and back, so that such a name is still found and entered, and
// shown as '?' like any other text that is not valid UTF-8.

// The UTF-16 units of `length` bytes of UTF-8 at most: one per byte.
// Writes them to `out` and returns how many; a byte that begins no sequence
// becomes U+FFFD.
size_t toWide(const char* text, size_t length, wchar_t* out);

// The UTF-8 bytes of `length` units: at most three per unit. Writes them to
// `out` and returns how many.
size_t toUtf8(const wchar_t* text, size_t length, char* out);
