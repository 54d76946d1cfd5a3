// A small fake 7k centre for tests: listens on 127.0.0.1 (a system-chosen
// port, or the one asked for when it is free), accepts one client, checks its subscription request, answers, sends
// a scripted byte stream and closes. Every wait is bounded.
#ifndef FAKE7K_CENTRE_H
#define FAKE7K_CENTRE_H

#include "fake7k_frames.h"

#include <string>
#include <thread>
#include <vector>

namespace fake7k {

class Centre {
public:
    explicit Centre(std::vector<Bytes> script, int wait_ms = 5000, int port = 0);
    ~Centre();
    Centre(const Centre &) = delete;
    Centre &operator=(const Centre &) = delete;

    // 0 when the centre could not listen (see error()).
    int port() const { return port_; }
    // Waits for the session to end; then the results below are stable.
    void join();
    // The subscription request as received, and what was wrong, if anything.
    const Bytes &request() const { return request_; }
    const std::vector<uint32_t> &subscribed() const { return subscribed_; }
    const std::string &error() const { return error_; }
    // The reply frame sent after the request.
    static Bytes reply();

private:
    void run();
    bool read_exact(int fd, uint8_t *p, size_t n);

    std::vector<Bytes> script_;
    int wait_ms_;
    int listen_fd_ = -1;
    int port_ = 0;
    Bytes request_;
    std::vector<uint32_t> subscribed_;
    std::string error_;
    std::thread thread_;
};

} // namespace fake7k

#endif
