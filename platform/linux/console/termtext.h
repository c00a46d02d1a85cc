// Text on its way to a terminal: the one routine that keeps names from
// driving the terminal and counts the columns text takes on the screen.
// Pure (it touches nothing but its arguments): any thread may call it.
#pragma once

#include <stddef.h>
#include <string>

// Where a text comes from: from outside (names, directory texts), whose
// controls never act, or the program's own, whose CR, LF, BS and BEL do.
enum TextSource {
    TEXT_FROM_OUTSIDE,
    TEXT_OWN,
};

// Appends `text` to `out` as it may reach a terminal and returns the columns
// it takes. Control characters, U+0080 to U+009F and, in a text that is not
// valid UTF-8, every byte from 0x80 up are shown as '?'; in the program's
// own texts (TEXT_OWN) CR, LF, BS and BEL pass and act on the terminal.
// With `out` null only the columns are counted.
unsigned screenText(std::string* out, const char* text, size_t length, TextSource source);

// The columns `text` takes, as screenText counts them.
inline unsigned textColumns(const char* text, size_t length)
{
    return screenText(nullptr, text, length, TEXT_FROM_OUTSIDE);
}

// Appends `text` as screenText shows it, within `maxColumns`: whole when it
// fits, otherwise its start and its end joined by "...".
void appendFitted(std::string& out, const char* text, size_t length, unsigned maxColumns);

// Loads the locale the columns are counted in. Its files are opened once,
// at the first count or here: called at start, while a descriptor is
// surely free for them.
void prepareTextColumns();
