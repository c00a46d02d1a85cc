// The command tail and its division into arguments.
#include "platform/linux/run/cmdline.h"

#include "platform/common/cmdtail.h"
#include "platform/console.h"

std::vector<ArgumentSpan> splitCommandTail(const std::string& tail)
{
    std::vector<ArgumentSpan> spans;
    unsigned position = 0, start, length;
    while (nextArgument(tail.data(), static_cast<unsigned>(tail.size()), position, start, length))
        spans.push_back({start, length});
    return spans;
}

// Quoting does not survive the join: argv[1] "a b" and argv[2] "c" give the tail "a b c", which
// splits into three arguments, starting at 0, 2 and 4.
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
// Offsets into commandTail, so the two are only valid as a pair: a new tail needs a new split.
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
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for
    // one too large.
    const ArgumentSpan& span = arguments.at(static_cast<size_t>(index));
    // Points into commandTail with no terminator after the argument: callers must go by `length`.
    text = commandTail.data() + span.start;
    length = static_cast<unsigned>(span.length);
}

// A Linux shell user asks with -h, --help and --version as well as /?.
ArgumentRequest argumentRequest(int index)
{
    const char* text;
    unsigned length;
    argumentText(index, text, length);
    return requestOf(text, length, true);
}
