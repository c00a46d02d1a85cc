// The command tail and its division into arguments, on Windows: what
// follows the program's name in the process's command line, in UTF-8,
// divided as DOS divides it.
#include "platform/windows/cmdline.h"

#include "platform/common/cmdtail.h"
#include "platform/console.h"
#include "platform/windows/failure.h"
#include "platform/windows/wide.h"

static char* commandTail;
static unsigned tailLength;
static struct Span {
    unsigned start, length;
} * arguments;
static int argumentTotal;

static void* allocate(size_t size)
{
    void* p = HeapAlloc(GetProcessHeap(), 0, size > 0 ? size : 1);
    if (!p)
        outOfMemory();
    return p;
}

// The tail starts after the program's name: at its closing quote when it
// is quoted, else at the first blank.
static const wchar_t* tailOf(const wchar_t* line)
{
    if (*line == L'"') {
        line++;
        while (*line && *line != L'"')
            line++;
        return *line ? line + 1 : line;
    }
    while (*line && *line != L' ' && *line != L'\t')
        line++;
    return line;
}

void takeCommandTail()
{
    const wchar_t* tail = tailOf(GetCommandLineW());
    size_t units = 0;
    while (tail[units])
        units++;
    commandTail = static_cast<char*>(allocate(units * 3));
    tailLength = static_cast<unsigned>(toUtf8(tail, units, commandTail));
    unsigned position = 0, start, length;
    while (nextArgument(commandTail, tailLength, position, start, length))
        argumentTotal++;
    arguments = static_cast<Span*>(allocate(sizeof(Span) * static_cast<size_t>(argumentTotal)));
    position = 0;
    for (int i = 0; nextArgument(commandTail, tailLength, position, start, length); i++)
        arguments[i] = {start, length};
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

// /? as on DOS, and -h, --help and --version as on Linux: people on Windows
// use both.
ArgumentRequest argumentRequest(int index)
{
    const char* text;
    unsigned length;
    argumentText(index, text, length);
    return requestOf(text, length, true);
}
