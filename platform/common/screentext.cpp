// What a screen shows of a text and the columns it takes.
#include "platform/common/screentext.h"

// Decodes UTF-8 and turns each character into what a screen shows and the columns it fills. A
// caller first runs validUtf8 over the whole text, then steps through it with nextScreenChar,
// moving on by the bytes each result reports; screenColumns is that loop with the columns summed.
// The verdict covers the whole text, so one bad byte anywhere changes how every byte from 0x80 up
// is shown. No state is kept between calls.
unsigned utf8SequenceAt(const unsigned char* s, unsigned n, uint32_t& c)
{
    unsigned char b = s[0];
    unsigned len;
    uint32_t min;
    // clang-format off
    if (b < 0x80) { c = b; return 1; }
    if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; min = 0x10000; }
    else return 0;
    // clang-format on
    if (n < len)
        return 0;
    for (unsigned i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (s[i] & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms: E0 80 80 decodes to 0, below its
    // minimum of 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

bool validUtf8(const char* text, unsigned length)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t c;
    for (unsigned i = 0; i < length;) {
        // ASCII skips the decoder; an empty text never enters the loop and counts as valid.
        unsigned len = s[i] < 0x80 ? 1 : utf8SequenceAt(s + i, length - i, c);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// Both ends belong to the range.
struct Range {
    uint32_t first, last;
};

// Marks that join the character before them: no column of their own.
static const Range JOINING[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// East Asian wide and full-width characters: two columns.
static const Range WIDE[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <unsigned N> static bool inRanges(const Range (&ranges)[N], uint32_t c)
{
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

static unsigned codePointColumns(uint32_t c)
{
    if (inRanges(JOINING, c))
        return 0;
    return inRanges(WIDE, c) ? 2 : 1;
}

static bool actsOnScreen(uint32_t c)
{
    return c == '\r' || c == '\n' || c == '\b' || c == '\a';
}

ScreenChar nextScreenChar(const char* text, unsigned length, bool valid, bool own)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = s[0];
    unsigned bytes = 1;
    if (c >= 0x80) {
        if (!valid)
            return {'?', 1, 1};
        // Relies on `valid` being true and `text` starting on a character boundary; otherwise this
        // could give 0 bytes and a caller's loop would stand still.
        bytes = utf8SequenceAt(s, length, c);
    }
    // Must precede the control test below, which would turn these four into '?'.
    if (own && actsOnScreen(c))
        return {c, 1, 0};
    // `bytes` stays the full sequence length: C2 85 (U+0085) becomes one '?' for two bytes.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
        return {'?', bytes, 1};
    return {c, bytes, codePointColumns(c)};
}

unsigned screenColumns(const char* text, unsigned length)
{
    bool valid = validUtf8(text, length);
    unsigned columns = 0;
    for (unsigned i = 0; i < length;) {
        // With `own` false, a CR or LF counts as a '?' of one column.
        ScreenChar sc = nextScreenChar(text + i, length - i, valid, false);
        columns += sc.columns;
        i += sc.bytes;
    }
    return columns;
}
