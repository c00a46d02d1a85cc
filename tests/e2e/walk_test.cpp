// The walk: every subdirectory before a directory's own matches, directory
// order within a level, "." and ".." listed by "*.*", a subdirectory with an
// extension and a dot-directory walked into, links never entered, and a
// tree deeper than the host's limit on one path name.
#include <limits.h>
#include <stdio.h>

#include "cases.h"
#include "harness.h"
#include "statuslines.h"

namespace e2e {
namespace {

using vt::Tree;

std::vector<Line> only(std::initializer_list<const char*> names)
{
    return linesNamed(vt::TREE_ALL, names);
}

class Walk : public ::testing::TestWithParam<vt::WalkRow> { };

TEST_P(Walk, ListsInWalkOrder)
{
    Tree fx;
    expectWalk(spec({GetParam().arg}, fx.root), listing(fx, "top", GetParam().lines),
               statusTexts(fx, "top", "top\\"), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Tree, Walk, ::testing::ValuesIn(vt::walkRows(vt::HOST_LINUX)),
                         vt::RowLabel());

// Without a terminal there is no keyboard: bytes waiting on standard input
// are no keys and do not stop the walk, and a closed standard input is no
// hindrance.
TEST(Walk, StandardInputIsNoKeyboard)
{
    Tree fx;
    vt::Fixture keys("vexil-keys");
    std::string typed = keys.path("typed");
    FILE* f = fopen(typed.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("q\x1b[A\r\n", f);
    fclose(f);
    for (const vt::Stream& in : {vt::toFile(typed), vt::closed()}) {
        SCOPED_TRACE(in.kind == vt::Io::Closed ? "closed" : "file");
        vt::RunSpec s = spec({R"(top\*.TXT)"}, fx.root);
        s.in = in;
        expectRun(vt::run(s),
                  listing(fx, "top", only({"f.txt", "g.txt", "h.txt", "i.txt", "j.txt", "k.txt"})),
                  console(statusTexts(fx, "top", "top\\"), "6"), 0);
    }
}

// Links to the directory itself, to its parent, to themselves and to the
// host root are listed with their own size and never entered.
TEST(Walk, LinksAreListedNotEntered)
{
    vt::Fixture fx("vexil-links");
    fx.dir("L", T2);
    fx.symlink("L/self", ".", T1);
    fx.symlink("L/up", "..", T3);
    fx.symlink("L/loop", "loop", T4);
    fx.dir("L/sub", T1);
    fx.symlink("L/sub/back", "../..", T2);
    fx.symlink("L/sub/away", "/", T3);
    fx.rootTime(T5);
    fx.seal();
    std::vector<Line> lines = {
        {"L/sub", ".", R"(           .   Directory   5/03/1980  9:07 L\sub\)"},
        {"L/sub", "..", R"(          ..   Directory  21/11/1980 14:30 L\sub\)"},
        {"L/sub", "back", R"(        back        5    A 21/11/1980 14:30 L\sub\)"},
        {"L/sub", "away", R"(        away        1    A 31/12/2024 23:59 L\sub\)"},
        {"L", ".", R"(           .   Directory  21/11/1980 14:30 L\)"},
        {"L", "..", R"(          ..   Directory  10/10/2010 10:10 L\)"},
        {"L", "self", R"(        self        1    A  5/03/1980  9:07 L\)"},
        {"L", "up", R"(          up        2    A 31/12/2024 23:59 L\)"},
        {"L", "loop", R"(        loop        4    A  9/01/1999  0:05 L\)"},
        {"L", "sub", R"(         sub   Directory   5/03/1980  9:07 L\)"},
    };
    expectWalk(spec({R"(L\*.*)"}, fx.root), listing(fx, "L", lines), {R"(L\)", R"(L\sub\)"}, "10");
}

// A chain of directories whose full path is longer than the host allows for
// one path name, walked under a limit on descriptors far below one per
// level: the file at the bottom is still found, and every level shows on
// the status line.
TEST(Walk, DeeperThanThePathLimit)
{
    vt::Fixture fx("vexil-deep");
    const std::string name(20, 'd');
    const int depth = PATH_MAX / 20 + 40;
    vt::makeChain(fx.root, name, depth, "leaf.txt", 42, T1);
    vt::RunSpec s = spec({name + "\\LEAF.TXT"}, fx.root);
    s.maxFds = 64;
    vt::RunResult r = vt::run(s);
    std::string dir, err = OPENING;
    for (int i = 0; i < depth; ++i) {
        dir += name + "\\";
        err += status(dir);
    }
    expectRun(r, "    leaf.txt       42    A  5/03/1980  9:07 " + dir + "\r\n", err + summary("1"),
              0);
    // On a terminal: status lines for some of the levels, in their order,
    // each cut to the screen's width, then the line cleared before the count.
    std::string screen;
    vt::RunResult t = runOnTerminal(s, screen);
    EXPECT_TRUE(t.exited && t.code == 0) << vt::describe(t);
    vt::StatusSplit split = vt::splitStatusLines(screen);
    EXPECT_EQ(split.rest, asSent(OPENING) + "\x1b[K" + asSent(summary("1")));
    ASSERT_FALSE(split.lines.empty());
    size_t longest = 0;
    for (const std::string& line : split.lines)
        longest = std::max(longest, line.size());
    EXPECT_LE(longest, 79u);
    EXPECT_EQ(split.lines[0], name + "\\");
}

} // namespace
} // namespace e2e
