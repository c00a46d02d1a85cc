// Failed writes under Wine: a listing on a full disk (a small tmpfs, mapped
// as a drive for cmd's redirection too), on a device that refuses every
// write, into a pipe whose reader has gone (a quiet end), and with standard
// output not open. The report, its status, and no count.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include "wine.h"

namespace {

using namespace wine;
using e2e::OPENING, e2e::expectRun, e2e::sameBytes;

class Failure : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
    }
};

// A listing far larger than the small disk and any buffer.
struct Many : vt::Fixture {
    Many() : vt::Fixture("vexil-wine-many")
    {
        dir("W", T1);
        for (int i = 0; i < 3000; ++i)
            file("W/file" + std::to_string(i) + ".txt", i, T1);
        seal();
    }
};

const std::string REPORT_101 = "Runtime error 101 at 0001:0001.\r\n";
const std::string REPORT_103 = "Runtime error 103 at 0001:0001.\r\n";

// A disk of 64 KiB: the listing stops where the disk is full, the report is
// on the console (standard output is not the console), status 101; the
// same when cmd's own redirection opens the file on the drive.
TEST_F(Failure, FullDisk)
{
    Many fx;
    mapDrive('D', fx.root);
    vt::Fixture disk("vexil-wine-full");
    if (mount("tmpfs", disk.root.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs of 64 KiB could be mounted (needs root and CAP_SYS_ADMIN): "
                     << strerror(errno);
    mapDrive('F', disk.root);
    vt::RunSpec s = spec(vexilExe(), {R"(D:\W\*.*)"}, fx.root);
    s.out = vt::toFile(disk.path("listing"));
    vt::RunResult r = vt::run(s);
    EXPECT_TRUE(r.exited && r.code == 101) << vt::describe(r);
    EXPECT_TRUE(sameBytes("console", OPENING + REPORT_101, r.err));
    std::string written = vt::readFile(disk.path("listing"));
    EXPECT_GT(written.size(), 0u);
    EXPECT_LE(written.size(), 65536u);

    // Through a drive letter, by cmd, with the status echoed after.
    vt::Fixture scratch("vexil-wine-bat");
    FILE* f = fopen(scratch.path("run.bat").c_str(), "wb");
    fputs("@echo off\r\nT:\\vexil.exe D:\\W\\*.* > F:\\again.txt\r\necho [status %errorlevel%]\r\n",
          f);
    fclose(f);
    unlink(disk.path("listing").c_str());
    mapDrive('S', scratch.root);
    mapDrive('T', VEXIL_WINDOWS_DIR);
    vt::RunResult c = vt::run(spec("cmd", {"/c", "S:\\run.bat"}));
    EXPECT_TRUE(sameBytes("cmd's output", "[status 101]\r\n", c.out));
    EXPECT_TRUE(sameBytes("console", OPENING + REPORT_101, c.err));
    umount2(disk.root.c_str(), MNT_DETACH);
}

// Each refused or missing standard output: the report, the status; a reader
// that has gone away ends the run quietly with 101.
TEST_F(Failure, RefusedOutputs)
{
    Many fx;
    mapDrive('D', fx.root);
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    close(p[0]);
    struct Row {
        const char* label;
        vt::Stream out;
        std::string console;
        int code;
    } rows[] = {
        {"a device that refuses every write", vt::devFull(), OPENING + REPORT_101, 101},
        {"a pipe without a reader", vt::useFd(p[1]), OPENING, 101},
        {"standard output not open", vt::closed(), OPENING + REPORT_103, 103},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        vt::RunSpec s = spec(vexilExe(), {R"(D:\W\*.*)"}, fx.root);
        s.out = row.out;
        vt::RunResult r = vt::run(s);
        EXPECT_TRUE(r.exited && r.code == row.code) << vt::describe(r);
        EXPECT_TRUE(sameBytes("console", row.console, r.err));
    }
    close(p[1]);
}

} // namespace
