// What a screen shows of a text, as the hosts without a terminal's own
// filter (Windows) count and show it: the same as the Linux terminal's.
#include "platform/common/screentext.h"
#include "platform/linux/console/termtext.h"

#include <gtest/gtest.h>

#include <string>

// The text as nextScreenChar shows it, in UTF-8, and its columns.
static std::string shownByCommon(const std::string& text, bool own, unsigned& columns)
{
    unsigned length = static_cast<unsigned>(text.size());
    bool valid = validUtf8(text.data(), length);
    std::string out;
    columns = 0;
    for (unsigned i = 0; i < length;) {
        ScreenChar sc = nextScreenChar(text.data() + i, length - i, valid, own);
        uint32_t c = sc.shown;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        columns += sc.columns;
        i += sc.bytes;
    }
    return out;
}

TEST(CommonScreenText, ShowsAndCountsAsTheTerminalFilter)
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
        {"a\r\nb\bc\ad", false, "a??b?c?d", 8},
        {"a\r\nb\bc\a\t", true, "a\r\nb\bc\a?", 4},
        {std::string("nul\0x", 5), false, "nul?x", 5},
        {"caf\xC3\xA9", false, "caf\xC3\xA9", 4},
        {"\xC2\x9B"
         "2J",
         false, "?2J", 3},                                                  // U+009B, a C1 control
        {"\xE6\x97\xA5\xE6\x9C\xAC", false, "\xE6\x97\xA5\xE6\x9C\xAC", 4}, // wide
        {"e\xCC\x81", false, "e\xCC\x81", 1},                               // a joining accent
        {"\xF0\x9F\x8C\x80", false, "\xF0\x9F\x8C\x80", 2},                 // U+1F300
        {"\xE9t\xC3\xA9", false, "?t??", 4}, // not UTF-8: every high byte
        {"\xED\xA0\x80", false, "???", 3},   // a surrogate
        {"\xF4\x90\x80\x80", false, "????", 4},
    };
    for (const Case& c : cases) {
        unsigned columns;
        EXPECT_EQ(shownByCommon(c.text, c.own, columns), c.shown) << c.text;
        EXPECT_EQ(columns, c.columns) << c.text;
        EXPECT_EQ(screenColumns(c.text.data(), static_cast<unsigned>(c.text.size())),
                  textColumns(c.text.data(), c.text.size()))
            << c.text;
        // The same text shown by the Linux terminal's filter.
        std::string linux;
        screenText(&linux, c.text.data(), c.text.size(), c.own ? TEXT_OWN : TEXT_FROM_OUTSIDE);
        EXPECT_EQ(c.shown, linux) << c.text;
    }
}
