/*
 * Plays the server side of one TCP session on a thread of its own. The constructor binds, listens
 * and learns the port before it starts the thread, so a client may connect as soon as it returns.
 * run() takes the request in two steps, the headers first and then the rest by the size they give,
 * checks it, and sends the reply and the script only if no error was found. That thread writes the
 * results without a lock, so call join() before reading request(), subscribed() or error().
 */
#include "fake7k_centre.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fake7k {

namespace {

constexpr size_t kHeaders = 36 + 64;
constexpr size_t kMaxRequest = 4096;

bool wait_for(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int rc;
    do {
        // An interrupted poll starts again with the full ms, so signals can stretch the wait.
        rc = poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

bool send_all(int fd, const Bytes &b)
{
    size_t done = 0;
    while (done < b.size()) {
        // Without MSG_NOSIGNAL, a client that hangs up early would kill the test process with
        // SIGPIPE; here it just ends the script.
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

Centre::Centre(std::vector<Bytes> script, int wait_ms, int port)
    : script_(std::move(script)), wait_ms_(wait_ms)
{
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ >= 0 && port != 0) {
        // A centre of an earlier run may leave the fixed port waiting.
        const int on = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t alen = sizeof(a);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        listen(listen_fd_, 1) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&a), &alen) != 0) {
        error_ = "listen failed";
        return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

Centre::~Centre()
{
    // The thread may still be polling or accepting on listen_fd_, so it must end before the
    // descriptor is closed.
    join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

void Centre::join()
{
    if (thread_.joinable())
        thread_.join();
}

bool Centre::read_exact(int fd, uint8_t *p, size_t n)
{
    size_t done = 0;
    while (done < n) {
        // The limit applies to each piece received, not to the whole of n.
        if (!wait_for(fd, POLLIN, wait_ms_))
            return false;
        const ssize_t r = recv(fd, p + done, n - done, 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

Bytes Centre::reply()
{
    DrfDesc ack;
    ack.record_type = 7501;
    ack.data_len = 8;
    return net_frame(ack);
}

void Centre::run()
{
    if (!wait_for(listen_fd_, POLLIN, wait_ms_)) {
        error_ = "no client";
        return;
    }
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) {
        error_ = "accept failed";
        return;
    }
    Bytes head(kHeaders);
    if (!read_exact(fd, head.data(), head.size())) {
        error_ = "short request header";
        close(fd);
        return;
    }
    const uint32_t size = get32(head.data() + 36 + 8);
    // 68 is the 64-byte header plus the 4-byte checksum. The lower bound keeps size - 64 from
    // wrapping, the upper one limits the allocation.
    if (size < 68 || size > kMaxRequest) {
        error_ = "request size out of range";
        close(fd);
        return;
    }
    Bytes rest(size - 64);
    if (!read_exact(fd, rest.data(), rest.size())) {
        error_ = "short request body";
        close(fd);
        return;
    }
    request_ = cat({head, rest});
    const uint8_t *drf = request_.data() + 36;
    const uint8_t *data = drf + 64;
    // The count lies at data bytes 24 to 27, so a shorter record gets 0 and is turned down by the
    // size test below.
    const uint32_t count = size >= 96 ? get32(data + 24) : 0;
    if (get16(request_.data()) != 5 || get32(request_.data() + 16) != size ||
        get32(request_.data() + 12) != size + 36)
        error_ = "bad network frame";
    else if (get16(drf) != 5 || get32(drf + 4) != 0xFFFF || get32(drf + 32) != 7500)
        error_ = "not a remote-control record";
    else if (size < 96 || get32(data) != 1051 || size != 68 + 28 + 4 * count)
        error_ = "not a subscription";
    else if (get32(drf + size - 4) != byte_sum(drf, size - 4))
        error_ = "bad request checksum";
    else
        for (uint32_t i = 0; i < count; i++)
            subscribed_.push_back(get32(data + 28 + 4 * i));

    // After a bad request the client gets no reply, only the end of the stream.
    bool ok = error_.empty() && send_all(fd, reply());
    for (const auto &chunk : script_) {
        if (!ok)
            break;
        ok = send_all(fd, chunk);
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}

} // namespace fake7k
