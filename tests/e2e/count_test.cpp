// The count of listed entries stays exact past what 16 bits hold.
#include "harness.h"

namespace e2e {
namespace {

TEST(Count, PastSixteenBits)
{
    vt::Fixture fx("vexil-count");
    const int files = 66000; // past 32,767 and past 65,535
    const time_t t = vt::utc(1980, 1, 1, 0, 0, 0);
    fx.dir("M", T2);
    char name[32];
    for (int i = 0; i < files; ++i) {
        snprintf(name, sizeof name, "M/f%05d.txt", i);
        fx.file(name, 0, t);
    }
    fx.seal();
    std::string out;
    int seen = 0;
    for (const std::string& n : vt::readdirOrder(fx.path("M"))) {
        if (n == "." || n == "..")
            continue;
        out += "  " + n + "        0    A  1/01/1980  0:00 M\\\r\n";
        ++seen;
    }
    ASSERT_EQ(seen, files);
    vt::RunResult r = runVexil({R"(M\*.TXT)"}, fx.root);
    expectRun(r, out, console({"M\\"}, "66000"), 0);
}

} // namespace
} // namespace e2e
