// Filtering and measuring text for the terminal.
#include "platform/linux/termtext.h"

#include <locale.h>
#include <wchar.h>

#include <vector>

// Columns of one code point in the fixed C.UTF-8 locale; whatever the
// environment says, widths must not change from one user to the next.
static unsigned codePointColumns(char32_t c)
{
    // Both statics are set once, on the first call: uselocale then leaves that thread in this
    // locale for wcwidth to read. If either step fails, every character asked about counts as one
    // column.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    static bool set = utf8 && uselocale(utf8);
    int w = set ? wcwidth(static_cast<wchar_t>(c)) : 1;
    // wcwidth gives -1 for a character it cannot print, counted here as one column; a combining
    // mark gives 0 and stays 0.
    return w < 0 ? 1 : static_cast<unsigned>(w);
}

// Length of the UTF-8 sequence at `s` (at most `n` bytes), 0 when invalid.
static size_t utf8Sequence(const unsigned char* s, size_t n, char32_t& c)
{
    unsigned char b = s[0];
    size_t len;
    char32_t min;
    if (b < 0x80) { c = b; return 1; }
    // C0 and C1 could only begin overlong two-byte forms, and F5 and above would pass U+10FFFF, so
    // no branch takes them.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; min = 0x10000; }
    else return 0;
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        // Six bits come from each continuation byte: C3 A9 starts as 0x03, then 0x03 << 6 | 0x29
        // gives 0xE9.
        c = (c << 6) | (s[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80 to
    // the surrogate 0xD800; F4 90 80 80 to 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

static bool validUtf8(const unsigned char* s, size_t n)
{
    char32_t c;
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) { i++; continue; }
        size_t len = utf8Sequence(s + i, n - i, c);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

static bool actsOnTerminal(unsigned char c)
{
    return c == '\r' || c == '\n' || c == '\b' || c == '\a';
}

unsigned screenText(std::string* out, const char* text, size_t length, bool ownText)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    // Plain printable ASCII, by far the common case, passes as it is.
    size_t plain = 0;
    while (plain < length && s[plain] >= 0x20 && s[plain] < 0x7F)
        plain++;
    if (out)
        out->append(text, plain);
    if (plain == length)
        return static_cast<unsigned>(length);

    unsigned columns = static_cast<unsigned>(plain);
    // Judged once for the whole rest: a single bad byte turns every byte from 0x80 up into its own
    // '?', even those of well-formed sequences. The skipped part is ASCII, so starting here cuts
    // no sequence.
    bool valid = validUtf8(s + plain, length - plain);
    for (size_t i = plain; i < length;) {
        unsigned char b = s[i];
        if (b < 0x20 || b == 0x7F) {
            bool pass = ownText && actsOnTerminal(b);
            if (out)
                out->push_back(pass ? static_cast<char>(b) : '?');
            columns += pass ? 0 : 1;
            i++;
        } else if (b < 0x80) {
            if (out)
                out->push_back(static_cast<char>(b));
            columns++;
            i++;
        } else if (!valid) {
            if (out)
                out->push_back('?');
            columns++;
            i++;
        } else {
            char32_t c;
            size_t len = utf8Sequence(s + i, length - i, c);
            // U+0080 to U+009F are control characters that some terminals obey; the two bytes
            // become one '?'.
            if (c <= 0x9F) {
                if (out)
                    out->push_back('?');
                columns++;
            } else {
                if (out)
                    out->append(text + i, len);
                columns += codePointColumns(c);
            }
            i += len;
        }
    }
    return columns;
}

void appendFitted(std::string& out, const char* text, size_t length, unsigned maxColumns)
{
    // Most texts fit: shown straight into `out`, taken back when they do not.
    size_t start = out.size();
    if (screenText(&out, text, length, false) <= maxColumns)
        return;
    std::string shown(out, start);
    out.resize(start);
    if (maxColumns <= 3) {
        out.append("...", maxColumns);
        return;
    }
    // What screenText produced is printable ASCII or valid UTF-8: split it
    // into characters with their columns.
    struct Piece { size_t start, length; unsigned columns; };
    std::vector<Piece> pieces;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(shown.data());
    for (size_t i = 0; i < shown.size();) {
        char32_t c;
        size_t len = utf8Sequence(s + i, shown.size() - i, c);
        pieces.push_back({i, len, c < 0x80 ? 1u : codePointColumns(c)});
        i += len;
    }
    unsigned room = maxColumns - 3;
    // The head gets the odd column: with maxColumns 10, room is 7, the head 4 and the tail 3.
    unsigned headRoom = (room + 1) / 2, tailRoom = room - headRoom;
    size_t head = 0;
    unsigned used = 0;
    // A double-width character that does not fit ends the loop, so the result may fall short of
    // maxColumns but does not exceed it; zero-width marks after the last character taken still
    // come along.
    while (head < pieces.size() && used + pieces[head].columns <= headRoom)
        used += pieces[head++].columns;
    size_t tail = pieces.size();
    used = 0;
    // Stopping at head keeps a piece from being shown on both sides.
    while (tail > head && used + pieces[tail - 1].columns <= tailRoom)
        used += pieces[--tail].columns;
    out.append(shown, 0, head < pieces.size() ? pieces[head].start : shown.size());
    out += "...";
    if (tail < pieces.size())
        out.append(shown, pieces[tail].start, std::string::npos);
}
