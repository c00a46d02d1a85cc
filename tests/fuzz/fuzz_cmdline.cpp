// Fuzzes the command line: the input's NUL bytes divide it into the shell's
// arguments, which are joined into one command tail and divided again. The
// arguments found are exactly the runs of bytes above 0x20, in order, and
// joining them again divides into the same arguments.
#include "platform/linux/run/cmdline.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

static std::vector<std::string> runsAbove20(const std::string& text)
{
    std::vector<std::string> runs;
    std::string run;
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x20) {
            run += c;
        } else if (!run.empty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.empty())
        runs.push_back(run);
    return runs;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1, "vexil");
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string tail = joinArguments(static_cast<int>(args.size()), argv.data());
    size_t expectedLength = args.size() - 2;
    for (size_t i = 1; i < args.size(); i++)
        expectedLength += args[i].size();
    if (tail.size() != expectedLength)
        abort();

    std::vector<ArgumentSpan> spans = splitCommandTail(tail);
    std::vector<std::string> runs = runsAbove20(tail);
    if (spans.size() != runs.size())
        abort();
    size_t after = 0;
    std::string again;
    for (size_t i = 0; i < spans.size(); i++) {
        if (spans[i].start < after || spans[i].length == 0
            || spans[i].start + spans[i].length > tail.size())
            abort();
        if (tail.compare(spans[i].start, spans[i].length, runs[i]) != 0)
            abort();
        after = spans[i].start + spans[i].length;
        again += (i ? " " : "") + runs[i];
    }
    std::vector<ArgumentSpan> respans = splitCommandTail(again);
    if (respans.size() != spans.size())
        abort();
    return 0;
}
