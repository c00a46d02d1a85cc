// The keyboard through the BIOS: the test for a waiting key and the taking
// of keys, a key without a character given as 0 and then its scan code.
#include "platform/dos/keyboard.h"

#include "platform/console.h"
#include "platform/dos/bios.h"
#include "platform/dos/failure.h"

static bool scanPending; // the second half of a key without a character
static uint8_t pendingScan;

bool keyWaiting()
{
    return scanPending || keyReady();
}

uint8_t takeKey()
{
    noticeBreak();
    if (scanPending) {
        scanPending = false;
        return pendingScan;
    }
    uint16_t key = readKey();
    uint8_t character = static_cast<uint8_t>(key);
    if (character == 0) {
        scanPending = true;
        pendingScan = static_cast<uint8_t>(key >> 8);
    }
    return character;
}

void discardKeys()
{
    scanPending = false;
    while (keyReady())
        readKey();
}
