// The keyboard on the controlling terminal: the test for a waiting key that
// the walk makes after every entry, and the taking of keys with the
// terminal's escape sequences turned into the PC's scan codes.
#include "platform/linux/console/keyboard.h"

#include "platform/linux/run/failure.h"
#include "platform/linux/console/terminal.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct KeySequence {
    const char* bytes;
    uint8_t scanCode;
};

// The sequences that terminals send for the keys that have no character on
// the PC: the cursor keys in both of their modes (ESC [ and ESC O), the
// editing keys as ESC [ n ~ (with the alternatives some terminals send for
// Home and End), and the function keys in the xterm, VT100 and Linux
// console forms.
// clang-format off
const KeySequence SEQUENCES[] = {
    {"\x1b[A", 0x48},   {"\x1bOA", 0x48},                                         // Up
    {"\x1b[B", 0x50},   {"\x1bOB", 0x50},                                         // Down
    {"\x1b[C", 0x4D},   {"\x1bOC", 0x4D},                                         // Right
    {"\x1b[D", 0x4B},   {"\x1bOD", 0x4B},                                         // Left
    {"\x1b[H", 0x47},   {"\x1bOH", 0x47},   {"\x1b[1~", 0x47}, {"\x1b[7~", 0x47}, // Home
    {"\x1b[F", 0x4F},   {"\x1bOF", 0x4F},   {"\x1b[4~", 0x4F}, {"\x1b[8~", 0x4F}, // End
    {"\x1b[2~", 0x52},                                                            // Ins
    {"\x1b[3~", 0x53},                                                            // Del
    {"\x1b[5~", 0x49},                                                            // PgUp
    {"\x1b[6~", 0x51},                                                            // PgDn
    {"\x1bOP", 0x3B},   {"\x1b[11~", 0x3B}, {"\x1b[[A", 0x3B},                    // F1
    {"\x1bOQ", 0x3C},   {"\x1b[12~", 0x3C}, {"\x1b[[B", 0x3C},                    // F2
    {"\x1bOR", 0x3D},   {"\x1b[13~", 0x3D}, {"\x1b[[C", 0x3D},                    // F3
    {"\x1bOS", 0x3E},   {"\x1b[14~", 0x3E}, {"\x1b[[D", 0x3E},                    // F4
    {"\x1b[15~", 0x3F}, {"\x1b[[E", 0x3F},                                        // F5
    {"\x1b[17~", 0x40},                                                           // F6
    {"\x1b[18~", 0x41},                                                           // F7
    {"\x1b[19~", 0x42},                                                           // F8
    {"\x1b[20~", 0x43},                                                           // F9
    {"\x1b[21~", 0x44},                                                           // F10
    {"\x1b[23~", 0x85},                                                           // F11
    {"\x1b[24~", 0x86},                                                           // F12
};
// clang-format on

// How long the rest of a key's sequence may take to follow its first bytes.
// Terminals send a key's sequence in one piece, but a slow line may split it.
const int SEQUENCE_WAIT_MS = 50;

int keyboardFd = -1;
unsigned char held[64]; // bytes read from the terminal and not yet taken
unsigned heldStart, heldEnd;
uint8_t pendingScanCode; // the second half of a key without a character
bool scanCodePending;

// Reads what the terminal holds now into `held`; true if anything came.
bool readTyped()
{
    if (heldStart == heldEnd)
        heldStart = heldEnd = 0;
    if (heldEnd == sizeof held && heldStart > 0) {
        memmove(held, held + heldStart, heldEnd - heldStart);
        heldEnd -= heldStart;
        heldStart = 0;
    }
    if (heldEnd == sizeof held)
        return false;
    ssize_t n;
    do
        n = read(keyboardFd, held + heldEnd, sizeof held - heldEnd);
    while (n < 0 && errno == EINTR);
    // More may be there than fitted: the next test must look again.
    inputSignalled = 1;
    if (n <= 0)
        return false;
    // An Enter typed before the run took its mode came as a line feed.
    unsigned ahead = takeTypedAhead(static_cast<unsigned>(n));
    for (unsigned i = 0; i < ahead; i++)
        if (held[heldEnd + i] == '\n')
            held[heldEnd + i] = '\r';
    heldEnd += static_cast<unsigned>(n);
    return true;
}

bool terminalReadable(int timeoutMs)
{
    pollfd p = {keyboardFd, POLLIN, 0};
    int n;
    // The signal for input itself interrupts the wait for the rest of a
    // sequence; waiting for a key, a break ends the run.
    while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR)
        noticeBreak();
    // A terminal that has gone (hung up) has no more keys, ever.
    if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        keyboardFd = -1;
        return false;
    }
    return n > 0 && (p.revents & POLLIN);
}

} // namespace

KeyMatch matchKeySequence(const unsigned char* bytes, unsigned count, unsigned& length,
                          uint8_t& scanCode)
{
    if (bytes[0] != 0x1B)
        return KEY_PLAIN;
    bool partial = false;
    for (const KeySequence& s : SEQUENCES) {
        unsigned n = static_cast<unsigned>(strlen(s.bytes));
        unsigned compared = count < n ? count : n;
        if (memcmp(bytes, s.bytes, compared) != 0)
            continue;
        if (count >= n) {
            length = n;
            scanCode = s.scanCode;
            return KEY_SEQUENCE;
        }
        partial = true;
    }
    return partial ? KEY_PARTIAL : KEY_PLAIN;
}

void startKeyboard(int fd)
{
    keyboardFd = fd;
}

bool keyboardWaiting()
{
    if (scanCodePending || heldStart < heldEnd)
        return true;
    // Without a signal since the last look, nothing has been typed: this is
    // the whole cost of the test after every listed entry.
    if (keyboardFd < 0 || (inputSignals && !inputSignalled))
        return false;
    inputSignalled = 0;
    if (!terminalReadable(0))
        return false;
    inputSignalled = 1;
    // A run in the background (started with & or continued with bg) has no
    // keyboard: what is typed belongs to the shell in the foreground; nor
    // has a run whose terminal another program (a pager) reads now.
    if (tcgetpgrp(keyboardFd) != getpgrp())
        return false;
    if (!keyboardOwned()) {
        keyboardFd = -1; // for good: the test costs nothing again
        return false;
    }
    return true;
}

uint8_t keyboardTake()
{
    if (scanCodePending) {
        scanCodePending = false;
        return pendingScanCode;
    }
    if (keyboardFd < 0)
        return 0;
    while (heldStart == heldEnd) {
        if (!terminalReadable(-1) || !readTyped())
            return 0;
    }
    unsigned length = 1;
    uint8_t scanCode = 0;
    KeyMatch match;
    while ((match = matchKeySequence(held + heldStart, heldEnd - heldStart, length, scanCode))
           == KEY_PARTIAL) {
        if (!terminalReadable(SEQUENCE_WAIT_MS) || !readTyped())
            break;
    }
    if (match == KEY_SEQUENCE) {
        heldStart += length;
        pendingScanCode = scanCode;
        scanCodePending = true;
        return 0;
    }
    return held[heldStart++];
}

void discardKeys()
{
    heldStart = heldEnd = 0;
    scanCodePending = false;
    // What is typed for a pager that has the keyboard stays its own.
    if (keyboardFd >= 0 && keyboardOwned())
        tcflush(keyboardFd, TCIFLUSH);
    takeTypedAhead(~0u); // those typed ahead are gone too
}
