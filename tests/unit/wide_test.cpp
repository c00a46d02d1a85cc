// Names between UTF-8 and the UTF-16 of the Windows API, and back.
#include "platform/windows/wide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static std::vector<unsigned> wideOf(const std::string& text)
{
    std::vector<wchar_t> out(text.size() + 1);
    size_t n = toWide(text.data(), text.size(), out.data());
    return std::vector<unsigned>(out.begin(), out.begin() + static_cast<long>(n));
}

static std::string utf8Of(const std::vector<unsigned>& units)
{
    std::vector<wchar_t> wide(units.begin(), units.end());
    std::string out(units.size() * 3, '\0');
    out.resize(toUtf8(wide.data(), wide.size(), out.data()));
    return out;
}

TEST(WideText, ConvertsBothWays)
{
    struct Case {
        std::string utf8;
        std::vector<unsigned> units;
    };
    const Case cases[] = {
        {"", {}},
        {"A.TXT", {'A', '.', 'T', 'X', 'T'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
        {"\xE6\x97\xA5", {0x65E5}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}}, // a pair
        // A unit that pairs with none: a name the system holds, kept so
        // that the walk can name it again.
        {"a\xED\xA0\x80z", {'a', 0xD800, 'z'}},
        {"\xED\xB0\x80", {0xDC00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideOf(c.utf8), c.units) << c.utf8;
        EXPECT_EQ(utf8Of(c.units), c.utf8) << c.utf8;
    }
}

TEST(WideText, BytesThatBeginNoCharacterBecomeReplacements)
{
    const unsigned R = 0xFFFD;
    struct Case {
        std::string utf8;
        std::vector<unsigned> units;
    };
    const Case cases[] = {
        {"\xFF", {R}},
        {"a\xC3", {'a', R}},                // cut short
        {"\xC0\xAF", {R, R}},               // overlong
        {"\xF4\x90\x80\x80", {R, R, R, R}}, // past U+10FFFF
        {"\xE6\x97x", {R, R, 'x'}},         // a sequence broken off
    };
    for (const Case& c : cases)
        EXPECT_EQ(wideOf(c.utf8), c.units) << c.utf8;
}
