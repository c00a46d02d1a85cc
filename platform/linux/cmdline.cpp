// The command tail and its division into arguments.
#include "platform/linux/cmdline.h"

#include "platform/console.h"

// Joins the program's arguments into one text and cuts it again at blanks, so a quoted "a b"
// counts as two arguments. takeCommandLine fills the text and spans that the two accessors read,
// so it runs first.
std::vector<ArgumentSpan> splitCommandTail(const std::string& tail)
{
    std::vector<ArgumentSpan> spans;
    size_t i = 0, n = tail.size();
    while (i < n) {
        // Without the cast, UTF-8 bytes from 0x80 up would count as blanks where char is signed.
        while (i < n && static_cast<unsigned char>(tail[i]) <= 0x20)
            i++;
        size_t start = i;
        while (i < n && static_cast<unsigned char>(tail[i]) > 0x20)
            i++;
        // After trailing blanks nothing is left to take.
        if (i > start)
            spans.push_back({start, i - start});
    }
    return spans;
}

std::string joinArguments(int argc, char** argv)
{
    std::string tail;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    return tail;
}

static std::string commandTail;
static std::vector<ArgumentSpan> arguments;

void takeCommandLine(int argc, char** argv)
{
    commandTail = joinArguments(argc, argv);
    arguments = splitCommandTail(commandTail);
}

int argumentCount()
{
    return static_cast<int>(arguments.size());
}

void argumentText(int index, const char*& text, unsigned& length)
{
    const ArgumentSpan& span = arguments.at(static_cast<size_t>(index));
    // Points into commandTail: the argument ends by length, not by a zero byte.
    text = commandTail.data() + span.start;
    length = static_cast<unsigned>(span.length);
}
