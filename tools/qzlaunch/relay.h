// The chassis bus relay: the H.100 bus of a chassis is one SOCK_SEQPACKET socket that every
// board on it connects to; each message a board sends reaches every other board on the bus, in
// order. A member that sends an oversize message is disconnected and counted.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qzlaunch {

class Relay {
public:
    static constexpr size_t kMaxMessage = 2048;

    explicit Relay(const std::string &path) : path_(path) {}
    ~Relay() { Stop(); }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    bool Start(std::string *err);
    void Stop();
    const std::string &Path() const { return path_; }
    unsigned Rejected() const { return rejected_; }
    unsigned Members() const { return members_; }

private:
    void Loop();

    std::string path_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<unsigned> rejected_{0}, members_{0};
};

}  // namespace qzlaunch
