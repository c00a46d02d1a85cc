// The Wine prefix of a test process, its drives, runs of Windows programs
// under it, the expected listing in the system's order, and the console in
// tmux.
#include "wine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace wine {

namespace {

const std::string WINE = "/usr/bin/wine";
const std::string WINESERVER = "/usr/bin/wineserver";
const std::string TMUX = "/usr/bin/tmux";

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Every Wine call of the prefix at `root`: no debugging output, no mono or
// gecko to install, no menu entries, a home of its own beside it.
std::vector<std::string> envOf(const std::string& root)
{
    return {"WINEPREFIX=" + root, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=,winemenubuilder.exe=d", "LC_ALL=C.UTF-8",
            "HOME=" + std::string(VEXIL_WINE_TEMPLATE) + "-home"};
}

void copyFile(const std::string& from, const std::string& to)
{
    std::string bytes = vt::readFile(from);
    FILE* f = fopen(to.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        ADD_FAILURE() << "cannot copy " << from << " to " << to;
    if (f)
        fclose(f);
}

// The run's booted prefix: made by wineboot once per run (the test that
// sets up the run removes the last run's), under a lock, since test
// processes start side by side.
std::string bootTemplate()
{
    const std::string root = VEXIL_WINE_TEMPLATE;
    const std::string ready = root + "/.vexil-ready";
    int lock = open((root + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        return "cannot lock " + root + ".lock";
    std::string failure;
    if (!exists(ready)) {
        vt::removeTree(root);
        mkdir((root + "-home").c_str(), 0755);
        vt::RunSpec boot;
        boot.program = "/usr/bin/wineboot";
        boot.args = {"-i"};
        boot.env = envOf(root);
        boot.timeoutSeconds = 300;
        vt::RunResult r = vt::run(boot);
        // The registry is written when the server ends.
        vt::RunSpec wait;
        wait.program = WINESERVER;
        wait.args = {"-w"};
        wait.env = envOf(root);
        wait.timeoutSeconds = 120;
        vt::RunResult w = vt::run(wait);
        if (!r.exited || r.code != 0 || !w.exited || w.code != 0 || !exists(root + "/system.reg"))
            failure = "wineboot: " + vt::describe(r) + ", wineserver -w: " + vt::describe(w) + " "
                + r.err;
        else
            close(open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    close(lock);
    return failure;
}

std::string toolPath(const std::string& name);

// One server for the whole process, kept until it is killed (a server that
// ends with its last client starts every service again for the next call),
// and the services it starts with the first program (one that does nothing
// here), writing nowhere. Empty when it started.
std::string startServer(const std::string& root)
{
    vt::RunSpec server;
    server.program = WINESERVER;
    server.args = {"-p"};
    vt::RunSpec first;
    first.program = WINE;
    first.args = {toolPath("setattr")};
    for (vt::RunSpec* s : {&server, &first}) {
        s->env = envOf(root);
        s->out = vt::devNull();
        s->err = vt::devNull();
        s->timeoutSeconds = 120;
        vt::RunResult r = vt::run(*s);
        if (!r.exited || r.code != 0) {
            std::string failure = s->program + ": " + vt::describe(r);
            ADD_FAILURE() << failure;
            return failure;
        }
    }
    return "";
}

void killServer(const std::string& root)
{
    vt::RunSpec kill;
    kill.program = WINESERVER;
    kill.args = {"-k"};
    kill.env = envOf(root);
    kill.timeoutSeconds = 60;
    vt::run(kill);
}

void endPrefix()
{
    Prefix& p = prefix();
    if (p.root.empty())
        return;
    killServer(p.root);
    vt::removeTree(p.root);
}

Prefix makePrefix()
{
    Prefix p;
    if (access(WINE.c_str(), X_OK) != 0) {
        p.skipped = "Wine is not installed (" + WINE + "; scripts/deps.sh test installs it)";
        return p;
    }
    std::string failure = bootTemplate();
    if (!failure.empty()) {
        ADD_FAILURE() << failure;
        p.skipped = "no Wine prefix: " + failure;
        return p;
    }
    char name[] = "/tmp/vexil-wine-XXXXXX";
    if (!mkdtemp(name)) {
        p.skipped = "mkdtemp failed";
        return p;
    }
    p.root = name;
    const std::string from = VEXIL_WINE_TEMPLATE;
    for (const char* f : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
        copyFile(from + "/" + f, p.root + "/" + f);
    // Drive C is the booted prefix's own, shared and left as it is.
    mkdir((p.root + "/dosdevices").c_str(), 0755);
    symlink((from + "/drive_c").c_str(), (p.root + "/dosdevices/c:").c_str());
    symlink("/", (p.root + "/dosdevices/z:").c_str());
    p.skipped = startServer(p.root);
    return p;
}

std::string toolPath(const std::string& name)
{
    return std::string(VEXIL_WINDOWS_DIR) + "/tests/windows/tools/" + name + ".exe";
}

} // namespace

Prefix& prefix()
{
    static Prefix p = makePrefix();
    // Registered once the prefix is whole, so that it runs before the
    // prefix is destroyed.
    static bool ending = (atexit(endPrefix), true);
    (void)ending;
    return p;
}

void restart()
{
    killServer(prefix().root);
    std::string failure = startServer(prefix().root);
    if (!failure.empty())
        ADD_FAILURE() << failure;
}

void mapDrive(char letter, const std::string& hostDir)
{
    std::string link = prefix().root + "/dosdevices/" + static_cast<char>(tolower(letter)) + ":";
    unlink(link.c_str());
    if (symlink(hostDir.c_str(), link.c_str()) != 0)
        ADD_FAILURE() << "cannot map drive " << letter << " to " << hostDir;
}

void mapShare(const std::string& server, const std::string& share, const std::string& hostDir)
{
    std::string unc = prefix().root + "/dosdevices/unc";
    mkdir(unc.c_str(), 0755);
    mkdir((unc + "/" + server).c_str(), 0755);
    std::string link = unc + "/" + server + "/" + share;
    unlink(link.c_str());
    if (symlink(hostDir.c_str(), link.c_str()) != 0)
        ADD_FAILURE() << "cannot make \\\\" << server << "\\" << share;
}

std::string vexilExe()
{
    return std::string(VEXIL_WINDOWS_DIR) + "/vexil.exe";
}

std::string tool(const std::string& name)
{
    return toolPath(name);
}

std::vector<std::string> environment()
{
    return envOf(prefix().root);
}

vt::RunSpec spec(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& cwd)
{
    vt::RunSpec s;
    s.program = WINE;
    s.args = {exe};
    s.args.insert(s.args.end(), args.begin(), args.end());
    s.cwd = cwd;
    s.env = environment();
    s.timeoutSeconds = 120;
    return s;
}

vt::RunResult runVexil(const std::vector<std::string>& args, const std::string& cwd)
{
    return vt::run(spec(vexilExe(), args, cwd));
}

std::string runTool(const std::string& name, const std::vector<std::string>& args,
                    const std::string& cwd)
{
    vt::RunResult r = vt::run(spec(tool(name), args, cwd));
    if (!r.exited || r.code != 0)
        ADD_FAILURE() << name << ": " << vt::describe(r) << " " << r.out << r.err;
    return r.out;
}

std::string listing(const vt::Fixture& fx, char letter, const std::string& start,
                    const std::vector<e2e::Line>& lines)
{
    std::map<std::pair<std::string, std::string>, const e2e::Line*> wanted;
    for (const e2e::Line& l : lines)
        if (!wanted.emplace(std::make_pair(l.dir, l.name), &l).second)
            ADD_FAILURE() << "test fault: line for " << l.dir << "/" << l.name << " given twice";
    // Every directory the walk enters (real directories, not links to them),
    // found on the host; their order is the system's, asked in one call.
    std::vector<std::string> dirs;
    std::vector<std::string> todo = {start};
    while (!todo.empty()) {
        std::string rel = todo.back();
        todo.pop_back();
        dirs.push_back(rel);
        for (const std::string& n : vt::subdirOrder(fx.path(rel)))
            todo.push_back(rel.empty() ? n : rel + "/" + n);
    }
    auto windows = [&](const std::string& rel) {
        return std::string(1, letter) + ":" + (rel.empty() ? "" : "\\" + vt::toDos(rel));
    };
    std::vector<std::string> args;
    for (const std::string& d : dirs)
        args.push_back(windows(d));
    std::map<std::string, std::vector<std::string>> order;
    std::istringstream names(runTool("names", args));
    for (std::string l; std::getline(names, l);) {
        size_t bar = l.find('|');
        if (bar != std::string::npos)
            order[l.substr(0, bar)].push_back(l.substr(bar + 1));
    }
    std::set<std::string> isDir(dirs.begin(), dirs.end());
    std::string out;
    size_t used = 0;
    std::function<void(const std::string&)> post = [&](const std::string& rel) {
        const std::vector<std::string>& here = order[windows(rel)];
        for (const std::string& n : here) {
            std::string child = rel.empty() ? n : rel + "/" + n;
            if (n != "." && n != ".." && isDir.count(child))
                post(child);
        }
        for (const std::string& n : here) {
            auto it = wanted.find({rel, n});
            if (it != wanted.end()) {
                out += it->second->text + "\r\n";
                ++used;
            }
        }
    };
    post(start);
    if (used != wanted.size())
        ADD_FAILURE() << "test fault: some expected lines name entries the system does not report";
    return out;
}

namespace {

int consoles = 0;

vt::RunResult tmux(const std::string& socket, const std::vector<std::string>& args)
{
    vt::RunSpec s;
    s.program = TMUX;
    s.args = {"-L", socket, "-f", "/dev/null"};
    s.args.insert(s.args.end(), args.begin(), args.end());
    s.env = {"TERM=xterm-256color"};
    s.timeoutSeconds = 30;
    return vt::run(s);
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

Console::Console(int width, int height, const std::vector<std::string>& batch, bool direct)
{
    socket = "vexil-wine-" + std::to_string(getpid()) + "-" + std::to_string(consoles++);
    std::string bat = "@echo off\r\n";
    for (const std::string& l : batch)
        bat += l + "\r\n";
    FILE* f = fopen(scratch.path("run.bat").c_str(), "wb");
    fwrite(bat.data(), 1, bat.size(), f);
    fclose(f);
    mapDrive('S', scratch.root);
    // Wine's console keeps the terminal's signals, so that Ctrl-C is a
    // SIGINT to every process on it. The terminal keeps what it was given to
    // show when it sends one (noflsh): left to discard it, it drops the
    // console's last bytes that tmux had not yet read, a status line's CR
    // among them, and the ^C that follows lands after the status text. The
    // shell outlives the break, to say how Wine ended.
    std::string command = "stty noflsh; trap : INT; env";
    for (const std::string& e : environment()) {
        command += ' ';
        command += quoted(e);
    }
    command += " TZ=UTC " + WINE + ' ';
    command += direct ? batch.at(0) : std::string("cmd /c S:\\run.bat");
    command += "; echo \"[wine $?]\"; exec cat >/dev/null";
    vt::RunResult r = tmux(socket,
                           {"new-session", "-d", "-x", std::to_string(width), "-y",
                            std::to_string(height), "sh", "-c", command, ";", "set-option",
                            "remain-on-exit", "on"});
    if (!r.exited || r.code != 0)
        ADD_FAILURE() << "tmux: " << vt::describe(r) << " " << r.err;
}

Console::~Console()
{
    tmux(socket, {"kill-server"});
}

std::string Console::screen()
{
    return tmux(socket, {"capture-pane", "-p"}).out;
}

bool Console::waitFor(const std::string& text)
{
    for (int i = 0; i < 6000; i++) {
        if (screen().find(text) != std::string::npos)
            return true;
        usleep(10000); // the next look at the screen, not a wait for an event
    }
    return false;
}

void Console::keys(const std::vector<std::string>& names)
{
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(socket, args);
}

} // namespace wine
