// The division of a command tail into arguments, and the arguments that ask
// about the program.
#include "platform/common/cmdtail.h"

// Blanks, tabs and every other control character divide arguments.
static bool separatesArguments(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

bool nextArgument(const char* tail, unsigned length, unsigned& position, unsigned& start,
                  unsigned& argumentLength)
{
    unsigned i = position;
    while (i < length && separatesArguments(tail[i]))
        i++;
    start = i;
    while (i < length && !separatesArguments(tail[i]))
        i++;
    position = i;
    argumentLength = i - start;
    return argumentLength > 0;
}

// Every other argument, "-H", "-?" and "/?x" among them, is a pattern.
static const struct {
    const char* text;
    ArgumentRequest request;
    bool unixOnly; // a Unix habit, unknown on DOS
} REQUESTS[] = {
    {"/?", REQUEST_USAGE, false},
    {"-h", REQUEST_USAGE, true},
    {"--help", REQUEST_USAGE, true},
    {"--version", REQUEST_VERSION, true},
};

static bool sameText(const char* text, unsigned length, const char* form)
{
    unsigned i = 0;
    while (i < length && form[i] != 0 && text[i] == form[i])
        i++;
    return i == length && form[i] == 0;
}

ArgumentRequest requestOf(const char* text, unsigned length, bool unixForms)
{
    for (const auto& r : REQUESTS)
        if ((unixForms || !r.unixOnly) && sameText(text, length, r.text))
            return r.request;
    return REQUEST_SEARCH;
}
