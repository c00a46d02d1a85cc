// The keyboard through the console's input events: a key is a key press
// that gives a character, or one of the cursor and function keys, given as
// 0 and then its PC scan code. Key releases, Shift, Ctrl, Alt and the lock
// keys alone, mouse, focus and window events are not keys.
#include "platform/windows/keyboard.h"

#include "platform/console.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"
#include "platform/windows/wide.h"

// The keys without a character that the program knows, by virtual-key code.
static const struct {
    WORD virtualKey;
    uint8_t scanCode;
} SCAN_CODES[] = {
    {VK_UP, 0x48},  {VK_DOWN, 0x50},  {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D},  {VK_HOME, 0x47},
    {VK_END, 0x4F}, {VK_PRIOR, 0x49}, {VK_NEXT, 0x51}, {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
    {VK_F1, 0x3B},  {VK_F2, 0x3C},    {VK_F3, 0x3D},   {VK_F4, 0x3E},     {VK_F5, 0x3F},
    {VK_F6, 0x40},  {VK_F7, 0x41},    {VK_F8, 0x42},   {VK_F9, 0x43},     {VK_F10, 0x44},
    {VK_F11, 0x85}, {VK_F12, 0x86},
};

static uint8_t scanCodeOf(WORD virtualKey)
{
    for (const auto& k : SCAN_CODES)
        if (k.virtualKey == virtualKey)
            return k.scanCode;
    return 0;
}

static bool isKey(const INPUT_RECORD& r)
{
    return r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown
        && (r.Event.KeyEvent.uChar.UnicodeChar != 0
            || scanCodeOf(r.Event.KeyEvent.wVirtualKeyCode));
}

// The bytes of the keys taken and not yet given: a character's UTF-8, or 0
// and a scan code; a repeated key once for each time.
static uint8_t keyBytes[64];
static unsigned keyStart, keyEnd;

// Whether the last look found no key, and when it looked: the console is
// asked at most once every KEY_LOOK_MS, as the walk asks after every entry
// and each question is a call to the console.
constexpr LONGLONG KEY_LOOK_MS = 5;
static bool lastLookEmpty;
static LARGE_INTEGER lastLook;

static bool lookedJustNow()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    bool recent = lastLookEmpty
        && (now.QuadPart - lastLook.QuadPart) * 1000 < KEY_LOOK_MS * frequency.QuadPart;
    if (!recent)
        lastLook = now;
    return recent;
}

// Drops the events before the first key; reports whether a key waits.
static bool keyInInput()
{
    HANDLE in = consoleInput();
    if (in == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        INPUT_RECORD records[16];
        DWORD count = 0;
        if (!PeekConsoleInputW(in, records, 16, &count) || count == 0)
            return false;
        DWORD others = 0;
        while (others < count && !isKey(records[others]))
            others++;
        if (others < count)
            return true;
        DWORD read;
        if (!ReadConsoleInputW(in, records, others, &read))
            return false;
    }
}

bool keyWaiting()
{
    if (keyStart < keyEnd)
        return true;
    if (lookedJustNow())
        return false;
    lastLookEmpty = !keyInInput();
    return !lastLookEmpty;
}

// Reads events until a key and puts its bytes in keyBytes.
static void readKey()
{
    HANDLE in = consoleInput();
    keyStart = keyEnd = 0;
    if (in == INVALID_HANDLE_VALUE)
        return;
    INPUT_RECORD r;
    DWORD read;
    do {
        if (!ReadConsoleInputW(in, &r, 1, &read))
            return;
        noticeBreak();
    } while (read != 1 || !isKey(r));
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    char one[4];
    unsigned length;
    if (k.uChar.UnicodeChar != 0) {
        length = static_cast<unsigned>(toUtf8(&k.uChar.UnicodeChar, 1, one));
    } else {
        one[0] = 0;
        one[1] = static_cast<char>(scanCodeOf(k.wVirtualKeyCode));
        length = 2;
    }
    unsigned times = k.wRepeatCount > 0 ? k.wRepeatCount : 1;
    for (unsigned t = 0; t < times && keyEnd + length <= sizeof keyBytes; t++)
        for (unsigned i = 0; i < length; i++)
            keyBytes[keyEnd++] = static_cast<uint8_t>(one[i]);
}

uint8_t takeKey()
{
    noticeBreak();
    if (keyStart == keyEnd)
        readKey();
    if (keyStart == keyEnd)
        return 0;
    lastLookEmpty = false;
    return keyBytes[keyStart++];
}

void discardKeys()
{
    keyStart = keyEnd = 0;
    HANDLE in = consoleInput();
    if (in != INVALID_HANDLE_VALUE)
        FlushConsoleInputBuffer(in);
}
