// The command tail and its division into arguments, on DOS.
#include "platform/dos/cmdline.h"

#include "platform/common/cmdtail.h"
#include "platform/console.h"
#include "platform/dos/bios.h"

static char commandTail[128];
static unsigned tailLength;
static struct {
    uint8_t start, length;
} arguments[64];
static int argumentTotal;

void takeCommandTail()
{
    tailLength = readCommandTail(commandTail);
    unsigned position = 0, start, length;
    while (nextArgument(commandTail, tailLength, position, start, length)) {
        arguments[argumentTotal].start = static_cast<uint8_t>(start);
        arguments[argumentTotal].length = static_cast<uint8_t>(length);
        argumentTotal++;
    }
}

int argumentCount()
{
    return argumentTotal;
}

void argumentText(int index, const char*& text, unsigned& length)
{
    text = commandTail + arguments[index].start;
    length = arguments[index].length;
}

// On DOS only /? asks for anything; --help is a pattern like any other.
ArgumentRequest argumentRequest(int index)
{
    const char* text;
    unsigned length;
    argumentText(index, text, length);
    return requestOf(text, length, false);
}

// On DOS the usage stays on the screen, asked for or not, as the design
// shows it: standard output is left alone.
void writeHelp(const char* text, unsigned length)
{
    consoleWrite(text, length);
}
