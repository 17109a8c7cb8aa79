// Child processes and files for the launcher.
#include "proc.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts, watches, finds and stops child processes, with a few path helpers beside them. Spawn
// puts the child at the head of its own process group, and StopChild counts on that when it
// signals the negative pid. WaitChild reaps the child, so a status can be had only once.
// FindByArgument and Alive read /proc and so also work for processes the caller did not start.
extern char **environ;

namespace qzlaunch {

pid_t Spawn(const std::vector<std::string> &args, const std::string &outFile, int *pipeFd)
{
    if (args.empty())
        return -1;
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &s : copy)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    int p[2] = {-1, -1};
    if (!outFile.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    } else if (pipeFd != nullptr) {
        if (pipe2(p, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&fa);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_adddup2(&fa, p[1], 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals survive exec, so the child gets an empty mask and default
    // actions; otherwise it could inherit a blocked SIGTERM and sit out the grace time in
    // StopChild.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    int r = args[0].find('/') == std::string::npos
                ? posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ)
                : posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its write end, or a reader of the pipe would never see end of file.
    if (p[1] >= 0)
        close(p[1]);
    if (r != 0) {
        if (p[0] >= 0)
            close(p[0]);
        return -1;
    }
    // The caller owns the read end from here on. With an outFile no pipe is made and *pipeFd stays
    // untouched.
    if (pipeFd != nullptr && outFile.empty())
        *pipeFd = p[0];
    return pid;
}

// Polls every 10 ms, and looks at least once even when ms is 0. A child ended by SIGKILL (9) gives
// 128 + 9 = 137.
int WaitChild(pid_t pid, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR)
            return 255;  // not our child any more
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A pid of 0 or less is turned away because kill would take 0 or -1 as a whole set of processes.
// SIGKILL follows only when the child itself outlasts graceMs, and -1 comes back if it is still
// there 10 s later.
int StopChild(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return 0;
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    int s = WaitChild(pid, graceMs);
    if (s >= 0)
        return s;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    return WaitChild(pid, 10000);
}

std::vector<pid_t> FindByArgument(const std::string &word)
{
    std::vector<pid_t> out;
    DIR *d = opendir("/proc");
    if (d == nullptr)
        return out;
    while (dirent *e = readdir(d)) {
        int pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string cmd = ReadAll("/proc/" + std::string(e->d_name) + "/cmdline");
        std::vector<std::string> args;
        size_t i = 0;
        // A NUL ends each argument: "ab\0c\0" gives "ab" (i = 0, z = 2), then "c" (i = 3, z = 4).
        while (i < cmd.size()) {
            size_t z = cmd.find('\0', i);
            if (z == std::string::npos)
                z = cmd.size();
            args.push_back(cmd.substr(i, z - i));
            i = z + 1;
        }
        if (args.empty() || args[0] == "/bin/sh" || args[0].find("qzdriverd") != std::string::npos)
            continue;
        for (const std::string &a : args) {
            if (a == word) {
                out.push_back(pid);
                break;
            }
        }
    }
    closedir(d);
    return out;
}

bool Alive(pid_t pid)
{
    if (pid <= 0 || kill(pid, 0) != 0)
        return false;
    // a zombie that nobody reaped yet is gone for our purposes
    std::string st = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold ')' itself, so the last one counts: in "7 (a) b) Z 1" the
    // state letter is two characters after it.
    size_t paren = st.rfind(')');
    return paren == std::string::npos || paren + 2 >= st.size() || st[paren + 2] != 'Z';
}

bool MakeDirs(const std::string &path, std::string *err)
{
    std::string at;
    size_t i = 0;
    while (i <= path.size()) {
        size_t s = path.find('/', i);
        if (s == std::string::npos)
            s = path.size();
        at = path.substr(0, s);
        i = s + 1;
        if (at.empty())
            continue;
        if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            *err = at + ": cannot be made (" + strerror(errno) + ")";
            return false;
        }
    }
    // mkdir also says EEXIST when a plain file has the name, so the finished path is checked.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *err = path + ": not a directory";
        return false;
    }
    return true;
}

std::string Absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr)
        return path;
    return std::string(buf) + "/" + path;
}

bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveSockets(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent *e = readdir(d)) {
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            unlink(p.c_str());
    }
    closedir(d);
}

std::string ReadAll(const std::string &path)
{
    // Reads to end of file because /proc files report a size of 0. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qzlaunch
