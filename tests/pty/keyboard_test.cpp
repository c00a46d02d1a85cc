// The keyboard: the terminal's sequences for cursor and function keys as the
// PC's scan codes (a table of cases, then every key typed on a real terminal
// and taken, an Enter typed ahead among them), and the break when it is
// pending at a console write or a key take: ^C on the screen, exit status
// 255, the typed keys discarded and the terminal as it was.
#include "platform/linux/console/keyboard.h"
#include "fixture.h"
#include "terminal.h"

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// The PC's keys without a character, by name and scan code, each with every
// form that the terminals in use send for it.
struct Key {
    const char* name;
    uint8_t scanCode;
    std::vector<const char*> sequences;
};

const Key KEYS[] = {
    {"Up", 0x48, {"\x1b[A", "\x1bOA"}},
    {"Down", 0x50, {"\x1b[B", "\x1bOB"}},
    {"Left", 0x4B, {"\x1b[D", "\x1bOD"}},
    {"Right", 0x4D, {"\x1b[C", "\x1bOC"}},
    {"Home", 0x47, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
    {"End", 0x4F, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {"PgUp", 0x49, {"\x1b[5~"}},
    {"PgDn", 0x51, {"\x1b[6~"}},
    {"Ins", 0x52, {"\x1b[2~"}},
    {"Del", 0x53, {"\x1b[3~"}},
    {"F1", 0x3B, {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
    {"F2", 0x3C, {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {"F3", 0x3D, {"\x1bOR", "\x1b[13~", "\x1b[[C"}},
    {"F4", 0x3E, {"\x1bOS", "\x1b[14~", "\x1b[[D"}},
    {"F5", 0x3F, {"\x1b[15~", "\x1b[[E"}},
    {"F6", 0x40, {"\x1b[17~"}},
    {"F7", 0x41, {"\x1b[18~"}},
    {"F8", 0x42, {"\x1b[19~"}},
    {"F9", 0x43, {"\x1b[20~"}},
    {"F10", 0x44, {"\x1b[21~"}},
    {"F11", 0x85, {"\x1b[23~"}},
    {"F12", 0x86, {"\x1b[24~"}},
};

KeyMatch match(const std::string& bytes, unsigned& length, uint8_t& scanCode)
{
    return matchKeySequence(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned>(bytes.size()), length, scanCode);
}

TEST(KeySequences, EveryKeyGivesItsScanCodeAndNoMoreBytes)
{
    for (const Key& k : KEYS) {
        for (const char* bytes : k.sequences) {
            unsigned length = 0;
            uint8_t scanCode = 0;
            std::string typed = std::string(bytes) + "x\x1b[A";
            EXPECT_EQ(match(typed, length, scanCode), KEY_SEQUENCE)
                << k.name << " " << vt::visible(bytes);
            EXPECT_EQ(length, strlen(bytes)) << k.name << " " << vt::visible(bytes);
            EXPECT_EQ(scanCode, k.scanCode) << k.name << " " << vt::visible(bytes);
        }
    }
}

TEST(KeySequences, BeginningsWaitAndOthersAreBytes)
{
    const struct {
        const char* bytes;
        KeyMatch expected;
    } cases[] = {
        {"a", KEY_PLAIN},          {"\x7f", KEY_PLAIN},     {"\x1b", KEY_PARTIAL},
        {"\x1b[", KEY_PARTIAL},    {"\x1bO", KEY_PARTIAL},  {"\x1b[2", KEY_PARTIAL},
        {"\x1b[24", KEY_PARTIAL},  {"\x1b[[", KEY_PARTIAL}, {"\x1b[Z", KEY_PLAIN},
        {"\x1bx", KEY_PLAIN},      {"\x1b[9~", KEY_PLAIN},  {"\x1b[1;5A", KEY_PLAIN},
        {"\x1b\x1b[A", KEY_PLAIN}, {"\x1b[22~", KEY_PLAIN},
    };
    for (const auto& c : cases) {
        unsigned length = 0;
        uint8_t scanCode = 0;
        EXPECT_EQ(match(c.bytes, length, scanCode), c.expected) << vt::visible(c.bytes);
    }
}

term::Spawn driver(const std::string& what)
{
    term::Spawn s;
    s.argv = {PLATFORM_DRIVER, what};
    return s;
}

// Keys typed ahead on a real terminal, taken one by one as the end of a run
// takes them: plain bytes as they are, every key of the table as 0 and its
// scan code, a sequence outside the table and a lone ESC byte by byte.
TEST(Keyboard, TypedKeysAreTakenAsThePCGivesThem)
{
    std::string typed = "a", expected = "61 ";
    for (const Key& k : KEYS) {
        for (const char* bytes : k.sequences) {
            typed += bytes;
            char codes[16];
            snprintf(codes, sizeof codes, "00 %02X ", k.scanCode);
            expected += codes;
        }
    }
    typed += "\x1b[Z"
             "b"
             "\x1b";
    expected += "1B 5B 5A 62 1B \n";

    vt::Fixture tree;
    term::Terminal t;
    t.type(typed);
    ASSERT_TRUE(t.waitForOutput("b^[")); // the terminal's echo, before the run
    term::Spawn s = driver("keys");
    s.out = term::Out::Pipe;
    t.start(s);
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(t.piped(), expected);
    EXPECT_EQ(vt::visible(t.takeLeftoverInput()), "");
}

// Enter typed before the run took its key mode reached the queue as the line
// discipline made it then, a line feed; taken, it is Enter as the PC gives
// it, a carriage return, like one typed during the run.
TEST(Keyboard, EnterTypedAheadIsTakenAsCarriageReturn)
{
    term::Terminal t;
    t.type("a\rb\r");
    ASSERT_TRUE(t.waitForOutput("a\r\nb\r\n")); // the terminal's echo, before the run
    term::Spawn s = driver("keys");
    s.out = term::Out::Pipe;
    t.start(s);
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(t.piped(), "61 0D 62 0D \n");
    EXPECT_EQ(vt::visible(t.takeLeftoverInput()), "");
}

class BreakPending : public testing::TestWithParam<const char*> { };

TEST_P(BreakPending, ShowsCaretCDiscardsTheKeysAndEndsWith255)
{
    term::Terminal t;
    termios found = t.modes();
    found.c_lflag |= NOFLSH; // the kernel leaves typed keys alone on Ctrl-C
    t.setModes(found);
    t.type("k");
    ASSERT_TRUE(t.waitForOutput("k"));
    t.start(driver(GetParam()));
    vt::Ending e = t.wait();
    EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
    EXPECT_EQ(t.row(0), "k^C") << t.dump();
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorCol(), 0);
    EXPECT_EQ(t.output().find("not shown"), std::string::npos);
    termios after = t.modes();
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(memcmp(after.c_cc, found.c_cc, sizeof found.c_cc), 0);
    EXPECT_EQ(vt::visible(t.takeLeftoverInput()), "");
}

INSTANTIATE_TEST_SUITE_P(Pty, BreakPending, testing::Values("break-at-write", "break-at-take"));

// A break that comes while a status line is being drawn: ^C stands at the
// start of its own line, over the status text, not after it.
TEST(BreakPendingInAStatusLine, ShowsCaretCAtTheStartOfTheLine)
{
    term::Terminal t;
    t.start(driver("break-in-status"));
    vt::Ending e = t.wait();
    EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
    EXPECT_EQ(t.row(0), "^C") << t.dump();
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorCol(), 0);
}

} // namespace
