#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bedmatch/merror.h"
#include "bedmatch/msocket.h"
#include "bedmatch/mtime.h"
#include "mframe_tmpdir.h"

namespace test_msocket {

namespace {

int local_port(int fd) {
  sockaddr_in sin{};
  socklen_t len = sizeof sin;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len) != 0) return -1;
  return ntohs(sin.sin_port);
}

// A connected TCP pair over loopback: the client socket under test and the
// accepted server-side descriptor that feeds it.
struct TcpPair : ::testing::Test {
  msock_socket *server = nullptr;
  msock_socket *client = nullptr;
  int peer_fd = -1;

  void SetUp() override {
    server = msock_socket_new("127.0.0.1", 0, ST_TCP);
    ASSERT_NE(server, nullptr);
    ASSERT_GT(server->fd, 0);
    ASSERT_EQ(msock_bind(server), 0);
    ASSERT_EQ(msock_listen(server, 4), 0);
    int port = local_port(server->fd);
    ASSERT_GT(port, 0);
    client = msock_socket_new("127.0.0.1", port, ST_TCP);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(msock_connect(client), 0);
    peer_fd = msock_accept(server, nullptr);
    ASSERT_GT(peer_fd, 0);
  }
  void TearDown() override {
    close_peer();
    msock_socket_destroy(&client);
    msock_socket_destroy(&server);
  }
  void close_peer() {
    if (peer_fd > 0) close(peer_fd);
    peer_fd = -1;
  }
  void send_peer(const char *bytes, size_t n) { ASSERT_EQ(write(peer_fd, bytes, n), static_cast<ssize_t>(n)); }
  // "abcd" in two pieces 50 ms apart, from a thread of its own.
  std::thread feed_in_two_pieces() {
    return std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      (void)!write(peer_fd, "ab", 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      (void)!write(peer_fd, "cd", 2);
    });
  }
};

void on_signal(int) {}

// The socket's own send time-out, which bounds its connects and sends.
void set_send_timeout(msock_socket *s, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ASSERT_EQ(msock_set_opt(s, SO_SNDTIMEO, &tv, sizeof tv), 0);
}

// A stream socket pair: the socket under test and the far end the test
// drives (or leaves unread).
struct StreamPair : ::testing::Test {
  int fds[2] = {-1, -1};
  msock_socket *sock = nullptr;

  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    sock = msock_wrap_fd(fds[0]);
    ASSERT_NE(sock, nullptr);
  }
  void TearDown() override {
    msock_socket_destroy(&sock);
    close(fds[1]);
  }
};

// A TCP socket bound to a free loopback port, not listening (a connect there
// is refused at once); -1 when none could be made.
int bound_loopback_socket() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A loopback listener of backlog 0 with one connection waiting in it: the
// kernel answers no further connect until that one is accepted.
class FullBacklog {
 public:
  FullBacklog() {
    listen_fd_ = bound_loopback_socket();
    sockaddr_in a{};
    socklen_t alen = sizeof a;
    if (listen_fd_ < 0 || listen(listen_fd_, 0) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&a), &alen) != 0)
      return;
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    // Full once the filler's connection has reached the accept queue.
    for (int i = 0; i < 100000 && !full(); i++) std::this_thread::yield();
    if (full()) port_ = ntohs(a.sin_port);
  }
  ~FullBacklog() {
    if (filler_ >= 0) close(filler_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  // 0 when the backlog could not be filled.
  int port() const { return port_; }
  // Takes the waiting connection, making room for one more.
  void accept_one() {
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd >= 0) close(fd);
  }

 private:
  bool full() const {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(listen_fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
    return info.tcpi_unacked > info.tcpi_sacked;  // queued over the backlog, for a listener
  }

  int listen_fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace

TEST_F(TcpPair, GathersBytesArrivingInPieces) {
  std::thread feeder = feed_in_two_pieces();
  char buf[4];
  int64_t n = msock_read_tmout(client, buf, 4, 5000);
  feeder.join();
  EXPECT_EQ(n, 4);
  EXPECT_EQ(me_last_error, ME_OK);
  EXPECT_EQ(std::string(buf, 4), "abcd");
}

// A caller that means "wait as long as it takes" may pass the largest time-out.
TEST_F(TcpPair, TimeoutsPastTheWaitLimitStillGather) {
  for (const uint32_t timeout : {2147483648u, UINT32_MAX}) {
    std::thread feeder = feed_in_two_pieces();
    char buf[4];
    int64_t n = msock_read_tmout(client, buf, 4, timeout);
    feeder.join();
    EXPECT_EQ(n, 4) << timeout;
    EXPECT_EQ(me_last_error, ME_OK) << timeout;
    EXPECT_EQ(std::string(buf, 4), "abcd") << timeout;
  }
}

TEST_F(TcpPair, EndOfStreamGivesEofAndKeepsWhatArrived) {
  send_peer("xy", 2);
  close_peer();
  char buf[4];
  testing::internal::CaptureStderr();
  int64_t n = msock_read_tmout(client, buf, 4, 5000);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(me_last_error, ME_EOF);
  EXPECT_EQ(std::string(buf, 2), "xy");
  EXPECT_NE(err.find("read 0 (EOF) setting EOF"), std::string::npos) << err;
}

TEST_F(TcpPair, EndOfStreamAfterInterruptedWaitEnds) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = on_signal;  // no SA_RESTART: the wait is interrupted
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  pthread_t reader = pthread_self();
  std::thread closer([this, reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close_peer();
  });
  char buf[4];
  errno = EINTR;  // a stale error from an earlier call must not matter
  testing::internal::CaptureStderr();
  double t0 = mtime_etime();
  int64_t n = msock_read_tmout(client, buf, 4, 5000);
  double took = mtime_etime() - t0;
  testing::internal::GetCapturedStderr();
  closer.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(me_last_error, ME_EOF);
  EXPECT_LT(took, 2.0);
}

// Each interrupted wait goes on for what is left of the time-out: signals
// arriving more often than the time-out must not keep the read waiting.
TEST_F(TcpPair, TimeoutHoldsUnderFrequentSignals) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  constexpr int kCap = 20000;  // ends the signals should the read never return
  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  pthread_t reader = pthread_self();
  std::thread signaller([&] {
    while (!done && sent < kCap) {
      pthread_kill(reader, SIGUSR1);
      sent++;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  char buf[4];
  const int64_t n = msock_read_tmout(client, buf, 4, 200);
  const int32_t err = me_last_error;
  done = true;
  signaller.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err, ME_ETMOUT);
  EXPECT_LT(sent, kCap);
}

TEST_F(TcpPair, ShortTimeoutWithoutDataReturnsInTime) {
  struct Case {
    const char *what;
    bool nonblocking;
    const char *early;
  };
  const Case cases[] = {
      {"blocking, nothing", false, nullptr},
      {"non-blocking, nothing", true, nullptr},
      {"blocking, part", false, "zz"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(msock_set_blocking(client, c.nonblocking), 0);
    EXPECT_EQ((fcntl(client->fd, F_GETFL) & O_NONBLOCK) != 0, c.nonblocking) << c.what;
    if (c.early != nullptr) send_peer(c.early, strlen(c.early));
    char buf[8];
    double t0 = mtime_etime();
    int64_t n = msock_read_tmout(client, buf, 8, 200);
    double took = mtime_etime() - t0;
    EXPECT_EQ(n, c.early != nullptr ? static_cast<int64_t>(strlen(c.early)) : 0) << c.what;
    EXPECT_EQ(me_last_error, ME_ETMOUT) << c.what;
    EXPECT_GE(took, 0.15) << c.what;
    EXPECT_LT(took, 1.0) << c.what;
  }
}

TEST_F(TcpPair, ZeroTimeoutReadsNothingAndClearsBuffer) {
  send_peer("data", 4);
  char buf[4] = {'q', 'q', 'q', 'q'};
  EXPECT_EQ(msock_read_tmout(client, buf, 4, 0), 0);
  EXPECT_EQ(me_last_error, ME_OK);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  // The bytes are still there for the next read.
  EXPECT_EQ(msock_read_tmout(client, buf, 4, 1000), 4);
  EXPECT_EQ(std::string(buf, 4), "data");
}

TEST_F(TcpPair, SendReachesPeerAndConnectionNamesIt) {
  EXPECT_EQ(msock_send(client, "hello", 5), 5);
  char got[5];
  ASSERT_EQ(read(peer_fd, got, 5), 5);
  EXPECT_EQ(std::string(got, 5), "hello");

  // A second client accepted into a connection record.
  int port = local_port(server->fd);
  msock_socket *other = msock_socket_new("127.0.0.1", port, ST_TCP);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(msock_connect(other), 0);
  msock_connection *conn = msock_connection_new();
  ASSERT_NE(conn, nullptr);
  int fd = msock_accept(server, conn->addr);
  ASSERT_GT(fd, 0);
  conn->sock = msock_wrap_fd(fd);
  EXPECT_EQ(msock_connection_addr2str(conn), local_port(other->fd));
  EXPECT_STREQ(conn->chost, "127.0.0.1");
  EXPECT_EQ(std::stoi(conn->service), local_port(other->fd));
  msock_connection_destroy(&conn);
  EXPECT_EQ(conn, nullptr);
  msock_socket_destroy(&other);
}

// A send to a peer that takes nothing ends in the time-out with an error,
// though part of the data went out: half a message is not a send.
TEST_F(StreamPair, SendToAPeerThatNeverReadsEnds) {
  set_send_timeout(sock, 100);
  const std::vector<uint8_t> data(12u << 20, 0x5A);
  testing::internal::CaptureStderr();
  const int64_t n = msock_send(sock, data.data(), static_cast<uint32_t>(data.size()));
  const int err = errno;
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(err, ETIMEDOUT);
  EXPECT_NE(out.find("ERR - send fd[" + std::to_string(fds[0]) + "] returned -1 [110/"), std::string::npos) << out;
}

// The time-out bounds a stall, not the send: a peer taking the bytes
// piece by piece over many time-outs gets them all.
TEST_F(StreamPair, SendGoesOnWhileThePeerTakesBytes) {
  constexpr int kTimeoutMs = 500;
  set_send_timeout(sock, kTimeoutMs);
  std::vector<uint8_t> data(4u << 20);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::vector<uint8_t> got;
  std::thread peer([&] {
    std::vector<uint8_t> piece(32u << 10);
    while (got.size() < data.size()) {
      const ssize_t r = read(fds[1], piece.data(), piece.size());
      if (r <= 0) break;
      got.insert(got.end(), piece.begin(), piece.begin() + r);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const double t0 = mtime_etime();
  const int64_t n = msock_send(sock, data.data(), static_cast<uint32_t>(data.size()));
  const double took = mtime_etime() - t0;
  peer.join();
  EXPECT_EQ(n, static_cast<int64_t>(data.size()));
  EXPECT_TRUE(got == data);
  EXPECT_GT(took, kTimeoutMs / 1000.0) << "the peer took the bytes faster than the case needs";
}

// A full listen backlog answers no connect: the connect ends in the socket's
// own send time-out (else the default one, 5 s), not the kernel's minutes of
// retries, and fails as any failed connect; the socket may then try again. A
// socket without a time-out of its own connects the same way: a refused
// connect fails at once, and the socket may try again too. Either way the
// socket stays as it was made.
TEST(Msock, ConnectToAFullBacklogEndsInTheTimeOut) {
  // The socket, after a connect that failed with `err` within the time.
  const auto failed_connect = [](int port, int timeout_ms, int err) {
    msock_socket *s = msock_socket_new("127.0.0.1", port, ST_TCP);
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return s;
    if (timeout_ms > 0) set_send_timeout(s, timeout_ms);
    testing::internal::CaptureStderr();
    const double t0 = mtime_etime();
    const int rc = msock_connect(s);
    const double took = mtime_etime() - t0;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(out.find("msock_connect - connect failed fd[" + std::to_string(s->fd) + "] [" + std::to_string(err) + "/"),
              std::string::npos)
        << out;
    EXPECT_LT(took, 30.0);
    EXPECT_EQ(fcntl(s->fd, F_GETFL) & O_NONBLOCK, 0);  // blocking, as it was made
    return s;
  };
  {
    SCOPED_TRACE("a full backlog, the socket's own time-out");
    FullBacklog centre;
    ASSERT_GT(centre.port(), 0);
    msock_socket *s = failed_connect(centre.port(), 200, ETIMEDOUT);
    ASSERT_NE(s, nullptr);
    centre.accept_one();
    EXPECT_EQ(msock_connect(s), 0);
    msock_socket_destroy(&s);
  }
  {
    SCOPED_TRACE("a refusing peer, no time-out of its own");
    const int refusing = bound_loopback_socket();
    ASSERT_GE(refusing, 0);
    msock_socket *s = failed_connect(local_port(refusing), 0, ECONNREFUSED);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(listen(refusing, 1), 0);
    EXPECT_EQ(msock_connect(s), 0);
    msock_socket_destroy(&s);
    close(refusing);
  }
}

TEST(Msock, InvalidArgumentsAndUdpRules) {
  me_last_error = 0;
  char buf[4];
  EXPECT_EQ(msock_read_tmout(nullptr, buf, 4, 100), 0);
  EXPECT_EQ(me_last_error, ME_OK);

  msock_socket *udp = msock_socket_new("127.0.0.1", 0, ST_UDP);
  ASSERT_NE(udp, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(msock_send(udp, "x", 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "msock_send - invalid arguments (!TCP)\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(msock_recvfrom(udp, nullptr, buf, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "msock_recvfrom - invalid arguments\n");
  EXPECT_EQ(msock_connection_addr2str(nullptr), -1);
  EXPECT_EQ(msock_addr2str(udp, buf, sizeof buf), nullptr);
  EXPECT_EQ(msock_close(nullptr), -1);
  msock_socket_destroy(&udp);
  EXPECT_EQ(udp, nullptr);
}

TEST(Msock, UdpRoundTripOverLoopback) {
  msock_socket *server = msock_socket_new("127.0.0.1", 0, ST_UDP);
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(msock_bind(server), 0);
  msock_socket *client = msock_socket_new("127.0.0.1", local_port(server->fd), ST_UDP);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(msock_connect(client), 0);
  ASSERT_EQ(msock_sendto(client, nullptr, "ping", 4, 0), 4);

  msock_addr *peer = msock_addr_new();
  msock_addr_init(peer);
  char buf[8] = {};
  ASSERT_EQ(msock_recvfrom(server, peer, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  ASSERT_EQ(msock_sendto(server, peer, "pong", 4, 0), 4);
  ASSERT_EQ(msock_recv(client, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  msock_addr_destroy(&peer);
  EXPECT_EQ(peer, nullptr);
  msock_socket_destroy(&client);
  msock_socket_destroy(&server);
}

TEST(Msock, WrappedFileDescriptorReadsFileThenEof) {
  TmpDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string path = dir.file("frames.bin");
  TmpDir::write(path, "0123456789");
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GT(fd, 0);
  msock_socket *s = msock_wrap_fd(fd);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->status, SS_WRAPPED);
  EXPECT_EQ(s->type, ST_TCP);
  char buf[6];
  EXPECT_EQ(msock_read_tmout(s, buf, 6, 1000), 6);
  EXPECT_EQ(std::string(buf, 6), "012345");
  testing::internal::CaptureStderr();
  EXPECT_EQ(msock_read_tmout(s, buf, 6, 1000), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(me_last_error, ME_EOF);
  EXPECT_EQ(std::string(buf, 4), "6789");
  msock_socket_destroy(&s);  // closes the descriptor
}

TEST(Msock, ConfigureFailureKeepsSocket) {
  testing::internal::CaptureStderr();
  msock_socket *s = msock_socket_new("no.such.host.invalid", 7000, ST_TCP);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->fd, -1);
  EXPECT_NE(err.find("getaddrinfo error: "), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(msock_connect(s), -1);
  testing::internal::GetCapturedStderr();
  msock_socket_destroy(&s);
}

}  // namespace test_msocket
