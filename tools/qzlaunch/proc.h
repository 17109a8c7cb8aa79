// Child processes and files for the launcher: spawning in a group of its own, bounded waits,
// finding a process by its command line, owner-only directories.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qzlaunch {

// Starts args[0] (searched in PATH when it has no '/') in a process group of its own, stdin
// from /dev/null, stdout and stderr appended to outFile (or into *pipeFd when outFile is empty
// and pipeFd is given). The pid, or -1.
pid_t Spawn(const std::vector<std::string> &args, const std::string &outFile, int *pipeFd = nullptr);
// Exit status (128 + signal when killed) once the child ends within ms; -1 while it runs.
int WaitChild(pid_t pid, int ms);
// SIGTERM to the child's group, SIGKILL after graceMs; its exit status.
int StopChild(pid_t pid, int graceMs);
// The processes whose command line holds `word` as one argument, leaving out shells and the
// driver daemon that start them.
std::vector<pid_t> FindByArgument(const std::string &word);
bool Alive(pid_t pid);
// mkdir -p with mode 0700 for what it makes.
bool MakeDirs(const std::string &path, std::string *err);
std::string Absolute(const std::string &path);
bool IsFile(const std::string &path);
// Removes every socket file directly in dir.
void RemoveSockets(const std::string &dir);
std::string ReadAll(const std::string &path);

}  // namespace qzlaunch
