// UTF-8 to UTF-16 and back, lone surrogates kept.
#include "platform/windows/wide.h"

#include <stdint.h>

// Converts names and console text in both directions through a 32-bit code point, keeping no state
// between calls. Neither function writes a terminator or checks the room in `out`, so the caller
// sizes it for the worst case and uses the returned count. Bad UTF-8 is replaced rather than
// reported, so that direction can lose bytes.
size_t toWide(const char* text, size_t length, wchar_t* out)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        unsigned char b = s[i];
        uint32_t c;
        size_t len;
        uint32_t min;
        // clang-format off
        if (b < 0x80) { c = b; len = 1; min = 0; }
        else if (b >= 0xC2 && b <= 0xDF) { c = b & 0x1F; len = 2; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { c = b & 0x0F; len = 3; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07; len = 4; min = 0x10000; }
        else { c = 0xFFFD; len = 0; min = 0; }
        // clang-format on
        bool valid = len > 0 && i + len <= length;
        for (size_t k = 1; valid && k < len; k++) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                c = c << 6 | (s[i + k] & 0x3F);
        }
        // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Only one byte is
        // skipped, so E2 82 41 gives U+FFFD twice and then 'A'.
        if (!valid || c < min || c > 0x10FFFF) {
            out[n++] = 0xFFFD;
            i++;
            continue;
        }
        i += len;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<wchar_t>(c); // a lone surrogate comes back as it was
        }
    }
    return n;
}

// Joins a surrogate pair into four bytes; `readKey` passes one unit at a time, so there each half
// takes three.
size_t toUtf8(const wchar_t* text, size_t length, char* out)
{
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        // A high surrogate in last place has no partner to read and falls to the three-byte case.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i++;
            }
        }
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds before the OR: U+00E9 gives C3 A9.
            out[n++] = static_cast<char>(0xC0 | c >> 6);
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | c >> 12);
            out[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | c >> 18);
            out[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return n;
}
