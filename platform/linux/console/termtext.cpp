// Filtering and measuring text for the terminal.
#include "platform/linux/console/termtext.h"

#include "platform/common/columns.h"
#include "platform/common/screentext.h"

#include <locale.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

// The fixed C.UTF-8 locale: whatever the environment says, widths must not
// change from one user to the next.
static locale_t utf8Locale()
{
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8;
}

void prepareTextColumns()
{
    utf8Locale();
}

// Columns of one code point in the fixed locale.
static unsigned codePointColumns(char32_t c)
{
    static locale_t utf8 = utf8Locale();
    static bool set = utf8 && uselocale(utf8);
    int w = set ? wcwidth(static_cast<wchar_t>(c)) : 1;
    return w < 0 ? 1 : static_cast<unsigned>(w);
}

// A UTF-8 sequence at `s`, of at most `n` bytes, as the other hosts decode it.
static size_t utf8Sequence(const unsigned char* s, size_t n, char32_t& c)
{
    uint32_t code = 0;
    size_t len = utf8SequenceAt(s, static_cast<unsigned>(n), code);
    c = code;
    return len;
}

static bool validUtf8(const unsigned char* s, size_t n)
{
    return validUtf8(reinterpret_cast<const char*>(s), static_cast<unsigned>(n));
}

static bool actsOnTerminal(unsigned char c)
{
    return c == '\r' || c == '\n' || c == '\b' || c == '\a';
}

unsigned screenText(std::string* out, const char* text, size_t length, TextSource source)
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
    bool valid = validUtf8(s + plain, length - plain);
    for (size_t i = plain; i < length;) {
        unsigned char b = s[i];
        if (b < 0x20 || b == 0x7F) {
            bool pass = source == TEXT_OWN && actsOnTerminal(b);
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

// Whether `text` holds any byte from 0x80 up: a word at a time, as the
// whole of a long directory text is looked at on every status line.
static bool holdsHighBytes(const unsigned char* s, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull)
            return true;
    }
    for (; i < n; i++)
        if (s[i] >= 0x80)
            return true;
    return false;
}

// One character of a text as screenText shows it: where it starts, how
// many bytes it takes and the columns it is shown in.
struct Shown {
    size_t start, length;
    unsigned columns;
    bool asMark; // shown as one '?'
};

// The character of `s` that starts at `i`, in a text whose validity as
// UTF-8 is `valid`: an invalid text or a control shows as one '?'.
static Shown shownAt(const unsigned char* s, size_t n, size_t i, bool valid)
{
    if (s[i] < 0x80)
        return {i, 1, 1, s[i] < 0x20 || s[i] == 0x7F};
    if (!valid)
        return {i, 1, 1, true};
    char32_t c;
    size_t len = utf8Sequence(s + i, n - i, c);
    if (c <= 0x9F)
        return {i, len, 1, true};
    return {i, len, codePointColumns(c), false};
}

// The character of `s` that ends just before `end` (valid UTF-8 starts a
// character at every byte that is not 10xxxxxx).
static Shown shownBefore(const unsigned char* s, size_t n, size_t end, bool valid)
{
    size_t i = end - 1;
    if (valid)
        while (i > 0 && (s[i] & 0xC0) == 0x80)
            i--;
    return shownAt(s, n, i, valid);
}

// Appends the characters of `s` from `from` to `to` as screenText shows
// them in a text whose validity is `valid`.
static void appendShown(std::string& out, const unsigned char* s, size_t n, size_t from, size_t to,
                        bool valid)
{
    for (size_t i = from; i < to;) {
        Shown c = shownAt(s, n, i, valid);
        if (c.asMark)
            out.push_back('?');
        else
            out.append(reinterpret_cast<const char*>(s + i), c.length);
        i += c.length;
    }
}

void appendFitted(std::string& out, const char* text, size_t length, unsigned maxColumns)
{
    // Only the two ends of a text too wide for the line are shown, so only
    // they are looked at, character by character: a deep directory's text
    // would otherwise be filtered whole for every status line. Its validity
    // as UTF-8 decides how its high bytes show, so that is checked whole,
    // a word at a time in the common case of none.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    bool valid = !holdsHighBytes(s, length) || validUtf8(s, length);
    const Elision e = elide(maxColumns);

    // From the start: the head that fits in half the room, then on until
    // the text is known to be wider than the line.
    size_t head = 0, at = 0;
    unsigned used = 0;
    bool headDone = false;
    while (at < length && used <= maxColumns) {
        Shown c = shownAt(s, length, at, valid);
        if (!headDone && used + c.columns <= e.head)
            head = at + c.length;
        else
            headDone = true;
        used += c.columns;
        at += c.length;
    }
    if (used <= maxColumns) {
        screenText(&out, text, length, TEXT_FROM_OUTSIDE);
        return;
    }
    if (e.head + e.tail == 0) { // room for the dots alone
        out.append("...", e.dots);
        return;
    }
    // From the end: the tail that fits in the other half, never reaching
    // back into the head.
    size_t tail = length;
    used = 0;
    while (tail > head) {
        Shown c = shownBefore(s, length, tail, valid);
        if (used + c.columns > e.tail)
            break;
        used += c.columns;
        tail = c.start;
    }
    appendShown(out, s, length, 0, head, valid);
    out.append("...", e.dots);
    appendShown(out, s, length, tail, length, valid);
}
