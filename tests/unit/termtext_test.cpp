// Text on its way to a terminal: filtered, measured and fitted.
#include "platform/linux/console/termtext.h"

#include <gtest/gtest.h>

static std::string shown(const std::string& text, bool own = false)
{
    std::string out;
    screenText(&out, text.data(), text.size(), own ? TEXT_OWN : TEXT_FROM_OUTSIDE);
    return out;
}

TEST(ScreenText, ControlsNeverReachTheTerminal)
{
    struct Case {
        std::string text;
        bool own;
        std::string shown;
        unsigned columns;
    };
    const Case cases[] = {
        {"plain.txt", false, "plain.txt", 9},
        {"\x1b[2J\x1b]0;title\x07", false, "?[2J?]0;title?", 14},
        {"a\r\nb\bc\a", false, "a??b?c?", 7},
        {"a\r\nb\bc\a", true, "a\r\nb\bc\a", 3},
        {"\x1b\x7f", true, "??", 2},
        {std::string("nul\0x", 5), false, "nul?x", 5},
        {"caf\xC3\xA9", false, "caf\xC3\xA9", 4},
        {"\xC2\x9B"
         "2J",
         false, "?2J", 3}, // U+009B, a C1 control
        {"\xE6\x97\xA5\xE6\x9C\xAC", false, "\xE6\x97\xA5\xE6\x9C\xAC", 4},
        {"\xE9t\xC3\xA9", false, "?t??", 4},    // not UTF-8: every high byte
        {"\xC0\xAF", false, "??", 2},           // overlong
        {"\xED\xA0\x80", false, "???", 3},      // surrogate
        {"\xF4\x90\x80\x80", false, "????", 4}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.text, c.own), c.shown);
        std::string out;
        EXPECT_EQ(
            screenText(&out, c.text.data(), c.text.size(), c.own ? TEXT_OWN : TEXT_FROM_OUTSIDE),
            c.columns)
            << c.shown;
        if (!c.own) {
            EXPECT_EQ(textColumns(c.text.data(), c.text.size()), c.columns);
        }
    }
}

static std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += piece;
    return text;
}

TEST(ScreenText, FittedToTheLine)
{
    struct Case {
        std::string text;
        unsigned max;
        std::string shown;
    };
    const Case cases[] = {
        {"\\short\\", 79, "\\short\\"},
        {"0123456789", 10, "0123456789"},
        {"0123456789", 9, "012...789"},
        {"0123456789", 8, "012...89"},
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 7, "\xE6\x97\xA5...\xE6\x97\xA5"},
        {"a\x1b"
         "bcdefghij",
         6, "a?...j"},
        {"abcdef", 3, "..."},
        {"abcdef", 0, ""},
        // Only the two ends are looked at, yet each shows as in the whole:
        // a high byte in a text that is not UTF-8 is a '?' in the tail too,
        {"\xE9"
         "abcdefgh\xC3\xA9",
         7, "?a...??"},
        {"abcdefgh\xC2\x9B", 7, "ab...h?"}, // a C1 control
        {"ab\x1b"
         "cdefg\x1b",
         7, "ab...g?"},
        {"ab\xCC\x81"
         "cdefgh",
         7, "ab\xCC\x81...gh"}, // a combining mark takes no column
        {"a\xE6\x97\xA5"
         "bcdefg",
         7, "a...fg"}, // a wide character left out whole
        {"a\xCC\x81\xCC\x81\xCC\x81\xCC\x81", 1,
         "a\xCC\x81\xCC\x81\xCC\x81\xCC\x81"}, // long, yet fits
        {repeated("x\\", 50000), 79, repeated("x\\", 19) + "..." + repeated("x\\", 19)},
    };
    for (const Case& c : cases) {
        std::string out;
        appendFitted(out, c.text.data(), c.text.size(), c.max);
        EXPECT_EQ(out, c.shown) << c.max;
    }
}
