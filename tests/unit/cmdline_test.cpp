// The command tail: joined with spaces, divided at every byte up to 0x20;
// and the lone arguments that ask about the program.
#include "platform/common/cmdtail.h"
#include "platform/linux/run/cmdline.h"

#include <gtest/gtest.h>

#include <string.h>

// Checks how arguments become a search's parts and which lone argument is a request instead. The
// helper plays the program's start: it builds an argv, joins it into one tail and cuts the tail up
// again by the spans the splitter returns, so the first test sees joining and splitting together.
// The second test calls the classifier directly, without a tail.
static std::vector<std::string> divide(std::vector<std::string> argv)
{
    std::vector<char*> pointers = {const_cast<char*>("vexil")};
    for (std::string& a : argv)
        pointers.push_back(a.data());
    std::string tail = joinArguments(static_cast<int>(pointers.size()), pointers.data());
    std::vector<std::string> result;
    // A span is only a start and a length within `tail`, so the text must be cut from that same
    // string.
    for (ArgumentSpan s : splitCommandTail(tail))
        result.push_back(tail.substr(s.start, s.length));
    return result;
}

TEST(CommandLine, DividedAtBlanksAndControls)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(divide({}), V {});
    EXPECT_EQ(divide({""}), V {});
    EXPECT_EQ(divide({"*.TXT"}), V {"*.TXT"});
    EXPECT_EQ(divide({"C:\\ *.TXT"}), (V {"C:\\", "*.TXT"}));
    // The literal is broken after each hex escape because `c` and `d` are hex digits too: "\x01c"
    // would be read as one escape.
    EXPECT_EQ(divide({"a\tb\x01"
                      "c\x1f"
                      "d"}),
              (V {"a", "b", "c", "d"}));
    EXPECT_EQ(divide({"  a  ", "", "  b"}), (V {"a", "b"}));
    // Both bytes lie above 0x20 and must stay; 0xff compared as a signed char would be -1 and
    // wrongly divide.
    EXPECT_EQ(divide({"\x7f\xff!"}), V {"\x7f\xff!"});
}

// The lone arguments that ask about the program, exactly as typed: /? on
// every host, --help and --version on Linux; anything else is a pattern.
TEST(CommandLine, Requests)
{
    struct Case {
        const char* text;
        ArgumentRequest dos, linux;
    };
    const Case cases[] = {
        {"/?", REQUEST_USAGE, REQUEST_USAGE},
        {"--help", REQUEST_SEARCH, REQUEST_USAGE},
        {"--version", REQUEST_SEARCH, REQUEST_VERSION},
        {"-h", REQUEST_SEARCH, REQUEST_USAGE},
        {"-H", REQUEST_SEARCH, REQUEST_SEARCH},
        {"-hh", REQUEST_SEARCH, REQUEST_SEARCH},
        {"-?", REQUEST_SEARCH, REQUEST_SEARCH},
        {"/h", REQUEST_SEARCH, REQUEST_SEARCH},
        {"/", REQUEST_SEARCH, REQUEST_SEARCH},
        {"/??", REQUEST_SEARCH, REQUEST_SEARCH},
        {"/?x", REQUEST_SEARCH, REQUEST_SEARCH},
        {"\\?", REQUEST_SEARCH, REQUEST_SEARCH},
        {"--HELP", REQUEST_SEARCH, REQUEST_SEARCH},
        {"--help=x", REQUEST_SEARCH, REQUEST_SEARCH},
        {"--hel", REQUEST_SEARCH, REQUEST_SEARCH},
        {"--versions", REQUEST_SEARCH, REQUEST_SEARCH},
        {"-version", REQUEST_SEARCH, REQUEST_SEARCH},
        {"", REQUEST_SEARCH, REQUEST_SEARCH},
    };
    for (const Case& c : cases) {
        unsigned length = static_cast<unsigned>(strlen(c.text));
        // False selects the `dos` column, true the `linux` one.
        EXPECT_EQ(requestOf(c.text, length, false), c.dos) << c.text;
        EXPECT_EQ(requestOf(c.text, length, true), c.linux) << c.text;
    }
}
