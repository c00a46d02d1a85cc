// The command tail: joined with spaces, divided at every byte up to 0x20.
#include "platform/linux/cmdline.h"

#include <gtest/gtest.h>

static std::vector<std::string> divide(std::vector<std::string> argv)
{
    std::vector<char*> pointers = {const_cast<char*>("vexil")};
    for (std::string& a : argv)
        pointers.push_back(a.data());
    std::string tail = joinArguments(static_cast<int>(pointers.size()), pointers.data());
    std::vector<std::string> result;
    for (ArgumentSpan s : splitCommandTail(tail))
        result.push_back(tail.substr(s.start, s.length));
    return result;
}

TEST(CommandLine, DividedAtBlanksAndControls)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(divide({}), V{});
    EXPECT_EQ(divide({""}), V{});
    EXPECT_EQ(divide({"*.TXT"}), V{"*.TXT"});
    EXPECT_EQ(divide({"C:\\ *.TXT"}), (V{"C:\\", "*.TXT"}));
    EXPECT_EQ(divide({"a\tb\x01" "c\x1f" "d"}), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(divide({"  a  ", "", "  b"}), (V{"a", "b"}));
    EXPECT_EQ(divide({"\x7f\xff!"}), V{"\x7f\xff!"});
}
