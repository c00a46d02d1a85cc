// A console that fails part way (standard error, no terminal, a file under
// a size limit) while the listing goes to a pipe: the listing written so far
// is passed on before the run ends, so that every line shown on the console
// is also in the listing, and the report follows on a line of its own.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string numbered(int i)
{
    char line[32];
    snprintf(line, sizeof line, "line %06d\r\n", i);
    return line;
}

TEST(FailingConsole, KeepsEveryLineItShowedInTheListing)
{
    const int LINES = 20000;
    const rlim_t CONSOLE_LIMIT = 100000; // bytes: some 8,000 console lines
    char dir[] = "/tmp/vexil-console.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string consolePath = std::string(dir) + "/console";
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid(); // no controlling terminal: the console is standard error
        int err = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0)
            _exit(126);
        dup2(err, STDERR_FILENO);
        dup2(p[1], STDOUT_FILENO);
        rlimit limit = {CONSOLE_LIMIT, CONSOLE_LIMIT};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
        std::string count = std::to_string(LINES);
        execl(PLATFORM_DRIVER, PLATFORM_DRIVER, "lines", count.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    std::string listing;
    char buffer[65536];
    ssize_t n;
    while ((n = read(p[0], buffer, sizeof buffer)) > 0)
        listing.append(buffer, static_cast<size_t>(n));
    close(p[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string console = readFile(consolePath);
    unlink(consolePath.c_str());
    rmdir(dir);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
    EXPECT_EQ(console.size(), CONSOLE_LIMIT);
    // The lines the console shows whole, each the same as the listing's.
    int shown = 0;
    while (console.compare(shown * numbered(0).size(), numbered(shown).size(), numbered(shown))
           == 0)
        shown++;
    ASSERT_GT(shown, 1000);
    ASSERT_LT(shown, LINES);
    const std::string report = "Runtime error 101 at 0002:0001.\r\n";
    ASSERT_GE(listing.size(), report.size());
    EXPECT_EQ(listing.substr(listing.size() - report.size()), report);
    std::string before = listing.substr(0, listing.size() - report.size());
    std::string expected;
    for (int i = 0; i <= shown && expected.size() < before.size(); i++)
        expected += numbered(i);
    // Every line the console showed, then the report on its own line.
    EXPECT_GE(before.size(), static_cast<size_t>(shown) * numbered(0).size());
    EXPECT_TRUE(before == expected) << before.size() << " bytes listed before the report, " << shown
                                    << " lines shown on the console";
}

} // namespace
