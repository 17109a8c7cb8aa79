// Fault-injection socket: a table of registered faults and one thread serving the clients.
#include "plat/fault.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/usock.h"

namespace {

// Turns text packets into calls of registered handlers. Handlers are kept in a fixed table under a
// lock, so they can come and go while the server runs. Between plat_fault_start and
// plat_fault_stop a thread runs serve, which checks each packet and hands it to
// plat_fault_command; that splits the words, finds the handler, calls it and shapes the reply.
// plat_fault_command does not need the socket, and registrations outlast a stop.
constexpr int kMaxFaults = 32;
constexpr int kMaxClients = 8;
constexpr int kMaxArgs = 16;

struct Fault {
    std::string name, usage;
    PLAT_FAULT_FN fn = nullptr;
    void *opaque = nullptr;
};

// A slot of faults is free when its fn is null, and lfd is -1 while the server is stopped.
struct Server {
    std::mutex lock;  // the table
    Fault faults[kMaxFaults];
    std::string path;
    int lfd = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<unsigned> rejected{0};
};

Server &server()
{
    static Server s;
    return s;
}

void answer(char *reply, size_t size, const std::string &text)
{
    snprintf(reply, size, "%s", text.c_str());
}

void serve()
{
    Server &s = server();
    std::vector<int> clients;
    char buf[PLAT_FAULT_CMD_MAX + 1];
    for (;;) {
        std::vector<pollfd> p{{s.wake[0], POLLIN, 0}, {s.lfd, POLLIN, 0}};
        for (int fd : clients)
            p.push_back(pollfd{fd, POLLIN, 0});
        // An interrupted poll falls through with revents still zero, so the pass does nothing and
        // the loop polls again.
        if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR)
            break;
        if (p[0].revents)
            break;
        if (p[1].revents & POLLIN) {
            int fd = accept4(s.lfd, nullptr, nullptr, SOCK_CLOEXEC);
            // A ninth client is accepted and closed at once instead of waiting in the backlog; it
            // is not counted as rejected.
            if (fd >= 0 && clients.size() < (size_t)kMaxClients)
                clients.push_back(fd);
            else if (fd >= 0)
                close(fd);
        }
        std::vector<int> gone;
        for (size_t i = 2; i < p.size(); i++) {
            if (p[i].revents == 0)
                continue;
            ssize_t n = recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // MSG_TRUNC makes recv return the packet's full length, so 300 bytes are seen as too
            // long though buf holds 257. An inner zero byte is refused because the command is a C
            // string from here on. A closed connection (n of 0) is dropped without being counted.
            if (n <= 0 || (size_t)n > PLAT_FAULT_CMD_MAX || memchr(buf, 0, (size_t)n) != nullptr) {
                if (n > 0)
                    s.rejected++;
                gone.push_back(p[i].fd);
                continue;
            }
            buf[n] = 0;
            char reply[256];
            plat_fault_command(buf, reply, sizeof reply);
            (void)!send(p[i].fd, reply, strlen(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        for (int fd : gone) {
            close(fd);
            for (size_t i = 0; i < clients.size(); i++) {
                if (clients[i] == fd) {
                    clients.erase(clients.begin() + (long)i);
                    break;
                }
            }
        }
    }
    for (int fd : clients)
        close(fd);
}

}  // namespace

extern "C" int plat_fault_register(const char *name, const char *usage, PLAT_FAULT_FN fn, void *opaque)
{
    Server &s = server();
    std::lock_guard<std::mutex> g(s.lock);
    Fault *free_slot = nullptr;
    // The whole table is searched before a free slot is taken, since the same name may sit beyond
    // the first gap.
    for (Fault &f : s.faults) {
        if (f.fn != nullptr && f.name == name)
            return -1;
        if (f.fn == nullptr && free_slot == nullptr)
            free_slot = &f;
    }
    if (free_slot == nullptr || fn == nullptr)
        return -1;
    free_slot->name = name;
    free_slot->usage = usage;
    free_slot->fn = fn;
    free_slot->opaque = opaque;
    return 0;
}

extern "C" void plat_fault_unregister(const char *name)
{
    Server &s = server();
    std::lock_guard<std::mutex> g(s.lock);
    for (Fault &f : s.faults) {
        if (f.fn != nullptr && f.name == name)
            f = Fault();
    }
}

extern "C" void plat_fault_command(const char *line, char *reply, size_t size)
{
    // strtok_r writes zeros into the text, so it works on a copy; argv points into that copy and
    // is valid only during this call.
    std::string copy(line);
    std::vector<char *> argv;
    char *save = nullptr;
    for (char *w = strtok_r(&copy[0], " \t\r\n", &save); w != nullptr; w = strtok_r(nullptr, " \t\r\n", &save))
        argv.push_back(w);
    if (argv.empty() || argv.size() > (size_t)kMaxArgs) {
        answer(reply, size, argv.empty() ? "error: no command" : "error: too many words");
        return;
    }
    Server &s = server();
    std::unique_lock<std::mutex> g(s.lock);
    if (strcmp(argv[0], "help") == 0) {
        std::string text = "ok";
        for (const Fault &f : s.faults) {
            if (f.fn != nullptr)
                text += "\n" + f.usage;
        }
        answer(reply, size, text);
        return;
    }
    for (const Fault &f : s.faults) {
        if (f.fn != nullptr && f.name == argv[0]) {
            // Copied out first, as the slot may be cleared or reused once the lock is released.
            // Unlocking lets the handler itself register or unregister faults without deadlock.
            PLAT_FAULT_FN fn = f.fn;
            void *opaque = f.opaque;
            g.unlock();
            reply[0] = 0;
            // On success an empty reply becomes "ok" and "up" becomes "ok up". On failure "bad
            // trunk" becomes "error: bad trunk", while text already starting with "error: " is
            // kept.
            if (fn(opaque, (int)argv.size(), argv.data(), reply, size) == 0) {
                std::string said = reply;
                answer(reply, size, said.empty() ? "ok" : "ok " + said);
            }
            else if (strncmp(reply, "error: ", 7) != 0) {
                std::string why = reply;
                answer(reply, size, "error: " + why);
            }
            return;
        }
    }
    answer(reply, size, std::string("error: no fault '") + argv[0] + "' (help lists them)");
}

extern "C" int plat_fault_start(const char *path)
{
    Server &s = server();
    if (s.lfd >= 0)
        return -1;
    s.lfd = plat_usock_listen(path);
    if (s.lfd < 0 || pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "platform: cannot listen on the fault socket %s (%s)\n", path, strerror(errno));
        if (s.lfd >= 0)
            close(s.lfd);
        s.lfd = -1;
        return -1;
    }
    s.path = path;
    s.thread = std::thread(serve);
    return 0;
}

extern "C" void plat_fault_stop(void)
{
    Server &s = server();
    if (s.lfd < 0)
        return;
    char b = 1;
    (void)!write(s.wake[1], &b, 1);
    // The descriptors are closed only after the join, because the thread polls them until it sees
    // the byte.
    s.thread.join();
    close(s.lfd);
    unlink(s.path.c_str());
    close(s.wake[0]);
    close(s.wake[1]);
    s.lfd = -1;
}

extern "C" unsigned plat_fault_rejected(void)
{
    return server().rejected;
}
