// A second reader: on seeded random trees, what Wine's own "cmd /c dir /s /a"
// reads of each directory (names, sizes, dates and times, directories)
// against what vexil.exe lists there. cmd sorts each directory by its own
// rule, so each directory's entries are compared as a whole; the walk's
// order is checked by the tables of hosts_test.cpp.
#include <regex>
#include <random>
#include <set>
#include <sstream>

#include "wine.h"

namespace {

using namespace wine;

// One entry as both readers show it: the minute is the finest they share.
struct Entry {
    std::string name;
    bool folder;
    unsigned long long size;
    int year, month, day, hour, minute;
    bool operator<(const Entry& o) const
    {
        return std::tie(name, folder, size, year, month, day, hour, minute)
            < std::tie(o.name, o.folder, o.size, o.year, o.month, o.day, o.hour, o.minute);
    }
};

std::string show(const Entry& e)
{
    char line[400];
    snprintf(line, sizeof line, "%s %s %llu %04d-%02d-%02d %02d:%02d", e.name.c_str(),
             e.folder ? "<DIR>" : "file", e.size, e.year, e.month, e.day, e.hour, e.minute);
    return line;
}

using Tree = std::map<std::string, std::multiset<Entry>>; // directory -> entries

// "Directory of D:\A\B", then "  M/D/YYYY  H:MM PM  <DIR>|1,234  NAME".
Tree readDir(const std::string& text)
{
    Tree t;
    std::regex heading("^ *Directory of (.*)\r?$");
    std::regex entry(R"(^ *(\d+)/(\d+)/(\d{4}) +(\d+):(\d\d) (AM|PM) +(<DIR>|[\d,]+) +(.*?)\r?$)");
    std::istringstream in(text);
    std::string dir;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            dir = m[1];
            if (dir.size() == 2) // the root, which cmd shows as "D:"
                dir += "\\";
            if (dir.back() != '\\')
                dir += "\\";
        } else if (std::regex_match(line, m, entry)) {
            Entry e;
            e.name = m[8];
            e.folder = m[7] == "<DIR>";
            std::string digits;
            for (char c : std::string(m[7]))
                if (isdigit(static_cast<unsigned char>(c)))
                    digits += c;
            e.size = e.folder ? 0 : std::stoull(digits);
            e.month = std::stoi(m[1]);
            e.day = std::stoi(m[2]);
            e.year = std::stoi(m[3]);
            e.hour = std::stoi(m[4]) % 12 + (m[6] == "PM" ? 12 : 0);
            e.minute = std::stoi(m[5]);
            t[dir].insert(e);
        }
    }
    return t;
}

// vexil's lines: NAME SIZE FLAGS D/MM/YYYY HH:MM DIR, or NAME Directory ...
Tree readListing(const std::string& text)
{
    Tree t;
    std::regex line(
        R"(^ *(\S+) +(?:(\d+) .{5}|  Directory ) *(\d+)/(\d\d)/(\d{4}) +(\d+):(\d\d) (.*)$)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        std::smatch m;
        if (!std::regex_match(l, m, line)) {
            ADD_FAILURE() << "not a listing line: " << vt::visible(l);
            continue;
        }
        Entry e;
        e.name = m[1];
        e.folder = !m[2].matched;
        e.size = e.folder ? 0 : std::stoull(m[2]);
        e.day = std::stoi(m[3]);
        e.month = std::stoi(m[4]);
        e.year = std::stoi(m[5]);
        e.hour = std::stoi(m[6]);
        e.minute = std::stoi(m[7]);
        t[m[8]].insert(e);
    }
    return t;
}

// A random tree from `seed`: up to four levels, two folders at least at the
// top, names of letters, digits and dots in both cases (unique in a
// directory whatever the case), sizes up to past 4 GiB (sparse files), times
// from 1981 to 2100.
void grow(vt::Fixture& fx, std::mt19937& rng, const std::string& rel, int depth)
{
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::set<std::string> used;
    auto name = [&]() {
        for (;;) {
            std::string n;
            int len = 1 + pick(12);
            for (int i = 0; i < len; i++)
                n += chars[pick(static_cast<int>(chars.size()))];
            if (pick(3) > 0) {
                n += '.';
                for (int i = 0, ext = 1 + pick(4); i < ext; i++)
                    n += chars[pick(26)];
            }
            std::string folded;
            for (char c : n)
                folded += static_cast<char>(tolower(static_cast<unsigned char>(c)));
            if (used.insert(folded).second)
                return n;
        }
    };
    auto when = [&]() {
        return vt::utc(1981 + pick(119), 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60));
    };
    for (int i = 0, files = 1 + pick(6); i < files; i++) {
        long long size = pick(10) == 0 ? 4294967296LL + pick(100000) : pick(2000000);
        fx.file((rel.empty() ? "" : rel + "/") + name(), size, when());
    }
    if (depth < 4) {
        for (int i = 0, dirs = (depth == 0 ? 2 : 0) + pick(3); i < dirs; i++) {
            std::string sub = (rel.empty() ? "" : rel + "/") + name();
            fx.dir(sub, when());
            grow(fx, rng, sub, depth + 1);
        }
    }
}

class Reader : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
    }
};

TEST_P(Reader, SameEntriesAsCmdDir)
{
    vt::Fixture fx("vexil-wine-random");
    std::mt19937 rng(GetParam());
    fx.dir("R", vt::utc(1990, 1, 1, 0, 0, 0));
    grow(fx, rng, "R", 0);
    fx.rootTime(vt::utc(1995, 5, 5, 5, 5, 0));
    fx.seal();
    mapDrive('D', fx.root);
    restart(); // cmd's dir asks for the volume of drive D
    vt::RunResult dir = vt::run(spec("cmd", {"/c", "dir", "/s", "/a", "D:\\R"}));
    ASSERT_TRUE(dir.exited && dir.code == 0) << vt::describe(dir) << dir.err;
    vt::RunResult r = runVexil({R"(D:\R\*.*)"}, fx.root);
    ASSERT_TRUE(r.exited && r.code == 0) << vt::describe(r);
    Tree want = readDir(dir.out), got = readListing(r.out);
    ASSERT_FALSE(want.empty()) << dir.out;
    for (const auto& [path, entries] : want) {
        SCOPED_TRACE(path);
        std::string a, b;
        for (const Entry& e : entries)
            a += show(e) + "\n";
        for (const Entry& e : got[path])
            b += show(e) + "\n";
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(got.size(), want.size()) << "vexil listed directories cmd did not show";
    size_t count = 0;
    for (const auto& d : got)
        count += d.second.size();
    EXPECT_EQ(r.err, e2e::OPENING + e2e::summary(std::to_string(count)));
    EXPECT_GT(count, 10u) << "a tree too small to compare";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Reader, ::testing::Values(1u, 2u, 3u, 20270103u));

} // namespace
