// The 7k reader against a fake 7k centre and over 7k frame files.
#include "bedmatch/mconfig.h"
#include "bedmatch/mdebug.h"
#include "bedmatch/merror.h"
#include "bedmatch/r7kr.h"

#include "fake7k_centre.h"
#include "fake7k_frames.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace test_r7kr_reader {

using fake7k::Bytes;
using fake7k::DrfDesc;

namespace {

constexpr uint32_t kTimeoutMs = 3000;

struct ReaderDeleter {
  void operator()(r7kr_reader *r) const {
    msock_socket *s = r7kr_reader_sockif(r);
    msock_socket_destroy(&s);
    r7kr_reader_destroy(&r);
  }
};
using ReaderPtr = std::unique_ptr<r7kr_reader, ReaderDeleter>;

uint32_t ev(r7kr_reader *r, r7kr_event_id id) {
  return r7kr_reader_get_stats(r)->events[id];
}
uint32_t st(r7kr_reader *r, r7kr_status_id id) {
  return r7kr_reader_get_stats(r)->status[id];
}

DrfDesc good(uint32_t type, uint32_t len, uint8_t fill) {
  DrfDesc s;
  s.record_type = type;
  s.data_len = len;
  s.fill = fill;
  return s;
}

// Whole-time limit: 2026, day 1, 00:00:00 UTC.
constexpr double kNewerThan = 1767225600.0;

TEST(R7kReaderCentre, SubscribesAndReadsTheScriptedStream) {
  const Bytes g1 = fake7k::net_frame(good(7000, 40, 0x20));
  const Bytes g2 = fake7k::net_frame(good(7006, 120, 0x30));
  const Bytes g3 = fake7k::net_frame(good(7000, 8, 0x40));
  const Bytes g4 = fake7k::net_frame(good(7006, 16, 0x50));
  DrfDesc bad = good(7006, 24, 0x60);
  bad.corrupt_checksum = true;
  const Bytes bad_chk = fake7k::net_frame(bad);
  const Bytes g5 = fake7k::net_frame(good(7000, 32, 0x70));
  // Later in its year than the limit, but a year earlier.
  DrfDesc old = good(7000, 16, 0x80);
  old.time.year = 2025;
  old.time.day = 300;
  const Bytes stale = fake7k::net_frame(old);
  const Bytes g6 = fake7k::net_frame(good(7006, 48, 0x90));
  DrfDesc huge = good(7000, 8, 0xA0);
  huge.size_override = 600001;
  const Bytes huge_drf = fake7k::drf(huge);
  const Bytes oversized = fake7k::cat({fake7k::nf(600001), Bytes(huge_drf.begin(), huge_drf.begin() + 64)});
  const Bytes g7 = fake7k::net_frame(good(7000, 20, 0xB0));
  DrfDesc big_desc = good(7006, 2000, 0xEE);
  big_desc.ramp = false;
  const Bytes big = fake7k::net_frame(big_desc);
  const Bytes g8 = fake7k::net_frame(good(7000, 12, 0xC0));
  const Bytes short_frame(g8.begin(), g8.begin() + 36 + 30);
  const Bytes stray = {0x01, 0x02, 0x03, 0x04, 0x06};

  fake7k::Centre centre({g1, g2, g3, stray, g4, bad_chk, g5, stale, g6, oversized, g7, big, short_frame});
  ASSERT_GT(centre.port(), 0) << centre.error();

  const uint32_t types[] = {7000, 7006};
  ReaderPtr reader(r7kr_reader_new("127.0.0.1", centre.port(), 4096, types, 2));
  ASSERT_NE(reader, nullptr);
  r7kr_reader *r = reader.get();
  EXPECT_EQ(r->state, R7KR_SUBSCRIBED);
  EXPECT_STREQ(r7kr_strstate(r->state), "SUBSCRIBED");
  EXPECT_TRUE(r7kr_reader_issub(r, 7006));
  EXPECT_FALSE(r7kr_reader_issub(r, 7500));
  // Bound every read even if the peer stalls.
  timeval tv{5, 0};
  setsockopt(r7kr_reader_sockif(r)->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

  std::vector<uint8_t> buf(4096);
  uint32_t skipped = 0;
  auto read = [&](double newer = kNewerThan) {
    return r7kr_read_frame(r, buf.data(), static_cast<uint32_t>(buf.size()), R7KR_NET_STREAM, newer, kTimeoutMs,
                           &skipped);
  };
  auto frame_is = [&](const Bytes &want, int64_t got) {
    return got == static_cast<int64_t>(want.size()) && std::memcmp(buf.data(), want.data(), want.size()) == 0;
  };

  // The centre's reply stays in the stream and arrives as a frame.
  EXPECT_TRUE(frame_is(fake7k::Centre::reply(), read()));
  const Bytes *goods[] = {&g1, &g2, &g3};
  uint64_t bytes = fake7k::Centre::reply().size();
  for (const Bytes *g : goods) {
    EXPECT_TRUE(frame_is(*g, read()));
    bytes += g->size();
  }
  EXPECT_EQ(ev(r, R7KR_EV_NF_VALID), 4u);
  EXPECT_EQ(ev(r, R7KR_EV_DRF_VALID), 4u);
  EXPECT_EQ(st(r, R7KR_STA_FRAME_VALID_BYTES), bytes);
  EXPECT_EQ(skipped, 0u);

  // Stray bytes in front of a frame are skipped and counted.
  EXPECT_TRUE(frame_is(g4, read()));
  EXPECT_EQ(skipped, stray.size());
  EXPECT_EQ(ev(r, R7KR_EV_NF_RESYNC), 1u);

  // A bad checksum fails that read; the stream goes on with the next frame.
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_CHK), 1u);
  EXPECT_EQ(ev(r, R7KR_EV_FRAME_INVALID), 1u);
  EXPECT_TRUE(frame_is(g5, read()));

  // A stale frame is dropped and the next one returned.
  EXPECT_TRUE(frame_is(g6, read()));
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_TIME), 1u);

  // A record frame above the size limit is refused.
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_SIZE), 1u);
  EXPECT_TRUE(frame_is(g7, read()));

  // A frame larger than the caller's buffer is refused without writing past it.
  const uint32_t small_len = 1024;
  std::unique_ptr<uint8_t[]> small(new uint8_t[small_len + 16]);
  std::memset(small.get(), 0x5C, small_len + 16);
  EXPECT_EQ(r7kr_read_frame(r, small.get(), small_len, R7KR_NET_STREAM, 0, kTimeoutMs, nullptr), -1);
  EXPECT_EQ(me_last_error, ME_ENOSPACE);
  for (uint32_t i = small_len; i < small_len + 16; i++) ASSERT_EQ(small[i], 0x5C) << "byte " << i;

  // What is left of that frame and the cut frame end in end of stream.
  int64_t rv = 0;
  for (int i = 0; i < 8 && rv >= 0; i++) rv = read();
  EXPECT_EQ(rv, -1);
  EXPECT_EQ(me_last_error, ME_EOF);

  centre.join();
  EXPECT_EQ(centre.error(), "");
  EXPECT_EQ(centre.subscribed(), (std::vector<uint32_t>{7000, 7006}));
}

TEST(R7kReaderCentre, SubscriptionIsTheWireRequest) {
  fake7k::Centre centre({});
  ASSERT_GT(centre.port(), 0);
  const uint32_t types[] = {7000, 7006};
  ReaderPtr reader(r7kr_reader_new("127.0.0.1", centre.port(), 1024, types, 2));
  ASSERT_NE(reader, nullptr);
  centre.join();
  ASSERT_EQ(centre.error(), "");
  const Bytes &req = centre.request();
  ASSERT_EQ(req.size(), 140u);

  Bytes want(140, 0);
  // Network frame.
  fake7k::put16(want, 0, 5);
  fake7k::put16(want, 2, 36);
  fake7k::put32(want, 4, 1);
  fake7k::put16(want, 8, 1);
  fake7k::put32(want, 12, 140);
  fake7k::put32(want, 16, 104);
  // Record frame header.
  fake7k::put16(want, 36, 5);
  fake7k::put16(want, 38, 60);
  fake7k::put32(want, 40, 0xFFFF);
  fake7k::put32(want, 44, 104);
  fake7k::put16(want, 66, 1);
  fake7k::put32(want, 68, 7500);
  fake7k::put32(want, 72, 7000);
  fake7k::put16(want, 78, 1);
  fake7k::put16(want, 84, 1);
  // Subscription.
  fake7k::put32(want, 100, 1051);
  fake7k::put32(want, 124, 2);
  fake7k::put32(want, 128, 7000);
  fake7k::put32(want, 132, 7006);
  // Transaction id, time stamp and checksum vary; the rest is fixed.
  for (size_t i : {10, 11}) want[i] = req[i];
  for (size_t i = 56; i < 66; i++) want[i] = req[i];
  fake7k::put32(want, 136, fake7k::byte_sum(req.data() + 36, 100));
  EXPECT_EQ(req, want);
  EXPECT_NE(fake7k::get16(req.data() + 10), 0u);

  // The time stamp is the current UTC time.
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_EQ(fake7k::get16(req.data() + 56), utc.tm_year + 1900);
  EXPECT_NEAR(fake7k::get16(req.data() + 58), utc.tm_yday + 1, 1);
}

TEST(R7kReaderCentre, ConnectFailureLeavesTheReaderInitialized) {
  // A port that was just free: nothing listens there.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t alen = sizeof(a);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&a), &alen), 0);
  close(fd);

  const uint32_t types[] = {7000};
  ReaderPtr reader(r7kr_reader_new("127.0.0.1", ntohs(a.sin_port), 1024, types, 1));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->state, R7KR_INITIALIZED);
  EXPECT_EQ(me_last_error, ME_ECONNECT);
  EXPECT_EQ(r7kr_reader_sockif(reader.get())->fd, -1);
  EXPECT_EQ(r7kr_reader_sockif(reader.get())->status, SS_ERR);
  EXPECT_STREQ(r7kr_strstate(7), "UNDEFINED");
  EXPECT_EQ(r7kr_reader_connect(reader.get(), true), -1);
  EXPECT_EQ(me_last_error, ME_ECONNECT);
}

// A centre that accepts and never reads, with a small receive buffer: a
// large subscription stalls in the client's send.
TEST(R7kReaderCentre, SubscriptionToACentreThatNeverReadsFails) {
  const int listen_fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listen_fd, 0);
  const int rcvbuf = 4096;
  setsockopt(listen_fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t alen = sizeof(a);
  ASSERT_EQ(bind(listen_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(listen_fd, 1), 0);
  ASSERT_EQ(getsockname(listen_fd, reinterpret_cast<sockaddr *>(&a), &alen), 0);

  // 3 million record types: a 12 MB request.
  std::vector<uint32_t> types(3000000);
  for (size_t i = 0; i < types.size(); i++) types[i] = static_cast<uint32_t>(7000 + i);
  ReaderPtr reader(r7kr_freader_new(nullptr, 1024, types.data(), static_cast<uint32_t>(types.size())));
  ASSERT_NE(reader, nullptr);
  msock_socket *s = msock_socket_new("127.0.0.1", ntohs(a.sin_port), ST_TCP);
  ASSERT_NE(s, nullptr);
  reader->sockif = s;
  const timeval tv{0, 100000};
  ASSERT_EQ(msock_set_opt(s, SO_SNDTIMEO, &tv, sizeof tv), 0);
  testing::internal::CaptureStderr();
  const int rc = r7kr_reader_connect(reader.get(), false);
  const int32_t err = me_last_error;
  const std::string out = testing::internal::GetCapturedStderr();
  close(listen_fd);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, R7KR_ESUBSCRIBE);
  EXPECT_EQ(reader->state, R7KR_INITIALIZED);
  EXPECT_NE(out.find("send failed [-1] [110/"), std::string::npos) << out;
}

// Subscribing over one end of a socket pair wrapped as a socket.
class R7kSubscribePair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    sock_ = msock_wrap_fd(fds_[0]);
    ASSERT_NE(sock_, nullptr);
  }
  void TearDown() override {
    msock_socket_destroy(&sock_);
    close(fds_[1]);
  }
  Bytes drain(size_t n) {
    Bytes b(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = recv(fds_[1], b.data() + done, n - done, MSG_DONTWAIT);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    b.resize(done);
    return b;
  }
  void peer_send(const Bytes &b) { ASSERT_EQ(send(fds_[1], b.data(), b.size(), 0), static_cast<ssize_t>(b.size())); }
  // A reader of type 7000 on this end of the pair; its deleter releases
  // the socket from now on.
  ReaderPtr take_socket() {
    const uint32_t types[] = {7000};
    ReaderPtr reader(r7kr_freader_new(nullptr, 256, types, 1));
    if (reader != nullptr) {
      reader->sockif = sock_;
      sock_ = nullptr;
    }
    return reader;
  }

  int fds_[2] = {-1, -1};
  msock_socket *sock_ = nullptr;
};

TEST_F(R7kSubscribePair, ConsecutiveTransactionIdsAndReplyTaken) {
  const uint32_t types[] = {7000, 7006};
  peer_send(fake7k::Centre::reply());
  ASSERT_EQ(r7k_subscribe(sock_, types, 2), 0);
  const Bytes first = drain(140);
  peer_send(fake7k::Centre::reply());
  ASSERT_EQ(r7k_subscribe(sock_, types, 2), 0);
  const Bytes second = drain(140);
  ASSERT_EQ(first.size(), 140u);
  ASSERT_EQ(second.size(), 140u);
  EXPECT_EQ(static_cast<uint16_t>(fake7k::get16(first.data() + 10) + 1), fake7k::get16(second.data() + 10));
  // Both replies were consumed: nothing is left for the reader.
  uint8_t b;
  EXPECT_EQ(recv(fds_[0], &b, 1, MSG_DONTWAIT), -1);

  EXPECT_EQ(r7k_subscribe(sock_, nullptr, 2), -1);
  EXPECT_EQ(r7k_subscribe(sock_, types, 0), -1);
}

TEST_F(R7kSubscribePair, FailedSendIsAFailedSubscription) {
  sock_->type = ST_UDP;  // the socket layer refuses to send on it
  const uint32_t types[] = {7000};
  EXPECT_EQ(r7k_subscribe(sock_, types, 1), -1);
  EXPECT_EQ(drain(200).size(), 0u);
}

TEST_F(R7kSubscribePair, ReceiveChecksSizesBeforeAllocating) {
  // A frame of exactly header and checksum carries no data.
  const Bytes empty = fake7k::net_frame(good(7000, 0, 0));
  peer_send(empty);
  r7k_msg *m = nullptr;
  EXPECT_EQ(r7k_msg_receive(sock_, &m, kTimeoutMs), 104);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->data_size, 0u);
  EXPECT_EQ(m->data, nullptr);
  EXPECT_EQ(m->drf->record_type_id, 7000u);
  EXPECT_EQ(m->checksum, fake7k::get32(empty.data() + 100));
  EXPECT_EQ(r7k_msg_serialize(m), nullptr);  // nothing to send without data
  r7k_msg_destroy(&m);

  // A size beyond the frame limit is refused from the header alone.
  DrfDesc huge = good(7000, 8, 0);
  huge.size_override = 0x7FFFFFF0u;
  Bytes header = fake7k::cat({fake7k::nf(0x7FFFFFF0u), fake7k::drf(huge)});
  header.resize(100);
  peer_send(header);
  EXPECT_EQ(r7k_msg_receive(sock_, &m, kTimeoutMs), -1);
  EXPECT_EQ(m, nullptr);
}

TEST_F(R7kSubscribePair, ReceiveRefusesARecordFrameItsNetworkFrameDoesNotAnnounce) {
  const Bytes drf = fake7k::drf(good(7000, 24, 0x10));
  const auto real = static_cast<uint32_t>(drf.size());
  const Bytes next = fake7k::net_frame(good(7006, 16, 0x20));
  struct Case {
    const char *what;
    uint32_t total_size;
    uint32_t drf_size;
  };
  // Read by its own size, the first would be made up of the frame behind it.
  const Case cases[] = {{"record frame claims more", real, real + 40}, {"announces more", real + 4, real}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes sent = drf;
    fake7k::put32(sent, 8, c.drf_size);
    peer_send(fake7k::cat({fake7k::nf(c.total_size), sent, next}));
    r7k_msg *m = nullptr;
    EXPECT_EQ(r7k_msg_receive(sock_, &m, kTimeoutMs), -1);
    EXPECT_EQ(m, nullptr);
    r7k_msg_destroy(&m);
    // Only the headers were taken: the rest of the refused frame is still
    // there, and the frame behind it is whole.
    Bytes rest(sent.size() - 64);
    ASSERT_EQ(recv(fds_[0], rest.data(), rest.size(), MSG_DONTWAIT), static_cast<ssize_t>(rest.size()));
    EXPECT_EQ(Bytes(sent.begin() + 64, sent.end()), rest);
    EXPECT_EQ(r7k_msg_receive(sock_, &m, kTimeoutMs), static_cast<int64_t>(next.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->drf->record_type_id, 7006u);
    EXPECT_EQ(m->checksum, fake7k::get32(next.data() + next.size() - 4));
    r7k_msg_destroy(&m);
  }
}

// Times a thread has gone to sleep so far; each wait for a socket that
// blocks is one.
uint64_t sleeps_of(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stoull(line.substr(key.size()));
  return 0;
}

// As for frame reads, the time-out bounds a silence, not a message: a peer
// that sends the rest only once a read has timed out still delivers it, and
// one that stops ends the receive.
TEST_F(R7kSubscribePair, ReceiveFromASlowPeerDeliversAndFromASilentOneEnds) {
  const Bytes msg = fake7k::net_frame(good(7006, 40, 0x30));
  struct Case {
    const char *what;
    size_t first;  // bytes sent before the pause
  };
  const Case cases[] = {{"pause in the headers", 50}, {"pause in the record data", 36 + 64 + 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    peer_send(Bytes(msg.begin(), msg.begin() + c.first));
    // The rest follows once the client has waited twice: a read timed out
    // after the first part and another waits.
    const pid_t client = gettid();
    const uint64_t slept = sleeps_of(client);
    std::atomic<bool> done{false};
    std::thread peer([&] {
      while (!done && sleeps_of(client) < slept + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!done) peer_send(Bytes(msg.begin() + c.first, msg.end()));
    });
    r7k_msg *m = nullptr;
    const int64_t n = r7k_msg_receive(sock_, &m, 1000);
    done = true;
    peer.join();
    EXPECT_EQ(n, static_cast<int64_t>(msg.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->drf->record_type_id, 7006u);
    ASSERT_EQ(m->data_size, 40u);
    EXPECT_EQ(Bytes(m->data, m->data + 40), Bytes(msg.begin() + 100, msg.begin() + 140));
    EXPECT_EQ(m->checksum, fake7k::get32(msg.data() + msg.size() - 4));
    r7k_msg_destroy(&m);

    peer_send(Bytes(msg.begin(), msg.begin() + c.first));
    EXPECT_EQ(r7k_msg_receive(sock_, &m, 50), -1);
    EXPECT_EQ(me_last_error, ME_ETMOUT);
    EXPECT_EQ(m, nullptr);
    drain(msg.size());
  }
}

TEST_F(R7kSubscribePair, StreamDumpStopsAtEndOfStream) {
  Bytes data(20);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i);
  peer_send(data);
  shutdown(fds_[1], SHUT_WR);
  bool stop = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(r7k_stream_show(sock_, 16, kTimeoutMs, 0, &stop), 0);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("   0000 [ 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("good/zero/tmout/err [1/0/0/0]"), std::string::npos) << out;
  // With nothing to read and no stop flag nothing is dumped.
  EXPECT_EQ(r7k_stream_show(sock_, 16, kTimeoutMs, 0, nullptr), -1);
}

TEST_F(R7kSubscribePair, StreamDumpWithZeroTimeoutEnds) {
  peer_send(Bytes(20, 0x33));
  bool stop = false;
  std::atomic<bool> done{false};
  // Ends the dump should it spin.
  std::thread guard([&stop, &done] {
    for (int i = 0; i < 200 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
  });
  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(r7k_stream_show(sock_, 16, 0, 0, &stop), -1);
  const auto took = std::chrono::steady_clock::now() - t0;
  done = true;
  guard.join();
  EXPECT_LT(took, std::chrono::seconds(1));
  // Nothing was read: the bytes wait for a dump that may read them.
  stop = false;
  EXPECT_EQ(r7k_stream_show(sock_, 16, kTimeoutMs, 1, &stop), 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(R7kSubscribePair, ReaderFlushDiscardsPendingBytes) {
  ReaderPtr reader = take_socket();
  ASSERT_NE(reader, nullptr);
  peer_send(Bytes(100, 0x42));
  peer_send(fake7k::net_frame(good(7000, 8, 0x01)));
  shutdown(fds_[1], SHUT_WR);
  EXPECT_EQ(r7kr_reader_flush(reader.get(), 32, 0, 200), 0);
  std::vector<uint8_t> buf(256);
  EXPECT_EQ(r7kr_read_frame(reader.get(), buf.data(), 256, R7KR_NET_STREAM, 0, 200, nullptr), -1);
  EXPECT_EQ(me_last_error, ME_EOF);
}

TEST_F(R7kSubscribePair, NetworkFrameMustAnnounceItsRecordFrame) {
  ReaderPtr reader = take_socket();
  ASSERT_NE(reader, nullptr);
  const Bytes drf = fake7k::drf(good(7000, 24, 0x10));
  const auto real = static_cast<uint32_t>(drf.size());
  const Bytes good_frame = fake7k::net_frame(good(7006, 16, 0x20));
  struct Case {
    const char *what;
    uint32_t total_size;
    uint32_t drf_size;  // the record frame's own size field
  };
  // The last claims the good frame behind it as its own.
  const Case cases[] = {{"announces more", real + 4, real},
                        {"announces less", real - 4, real},
                        {"record frame claims more", real, real + 40}};
  uint32_t invalid = 0;
  std::vector<uint8_t> buf(512);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes sent = drf;
    fake7k::put32(sent, 8, c.drf_size);
    peer_send(fake7k::cat({fake7k::nf(c.total_size), sent, good_frame}));
    EXPECT_EQ(r7kr_read_frame(reader.get(), buf.data(), 512, R7KR_NET_STREAM, 0, kTimeoutMs, nullptr), -1);
    EXPECT_EQ(ev(reader.get(), R7KR_EV_E_NF_PACKETSZ), ++invalid);
    EXPECT_EQ(ev(reader.get(), R7KR_EV_FRAME_INVALID), invalid);
    // Reading goes on with the next frame.
    EXPECT_EQ(r7kr_read_frame(reader.get(), buf.data(), 512, R7KR_NET_STREAM, 0, kTimeoutMs, nullptr),
              static_cast<int64_t>(good_frame.size()));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + good_frame.size()), good_frame);
  }
}

// The time-out bounds a silence, not a frame: a peer slower than it still
// delivers its frame, and one that stops mid-frame ends the read.
TEST_F(R7kSubscribePair, SlowPeerDeliversAndSilentPeerEndsTheRead) {
  ReaderPtr reader = take_socket();
  ASSERT_NE(reader, nullptr);
  const Bytes frame = fake7k::net_frame(good(7000, 40, 0x30));
  constexpr size_t kFirst = 36 + 64 + 10;  // both headers and a little data
  constexpr uint32_t kSlowMs = 1000;
  std::vector<uint8_t> buf(512);

  // The rest follows only once a read of the record frame has timed out
  // short.
  peer_send(Bytes(frame.begin(), frame.begin() + kFirst));
  std::atomic<bool> done{false};
  std::thread peer([&] {
    std::atomic_ref<uint32_t> shorts(r7kr_reader_get_stats(reader.get())->events[R7KR_EV_DRF_SHORT_READ]);
    while (!done && shorts.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done) peer_send(Bytes(frame.begin() + kFirst, frame.end()));
  });
  const int64_t n = r7kr_read_frame(reader.get(), buf.data(), 512, R7KR_NET_STREAM, 0, kSlowMs, nullptr);
  done = true;
  peer.join();
  EXPECT_EQ(n, static_cast<int64_t>(frame.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + frame.size()), frame);
  EXPECT_GE(ev(reader.get(), R7KR_EV_DRF_SHORT_READ), 1u);

  peer_send(Bytes(frame.begin(), frame.begin() + kFirst));
  EXPECT_EQ(r7kr_read_frame(reader.get(), buf.data(), 512, R7KR_NET_STREAM, 0, 50, nullptr), -1);
  EXPECT_EQ(me_last_error, ME_ETMOUT);
}

TEST_F(R7kSubscribePair, NetworkFrameResyncIsTraced) {
  ReaderPtr reader = take_socket();
  ASSERT_NE(reader, nullptr);
  const Bytes frame = fake7k::net_frame(good(7000, 8, 0x30));
  peer_send(fake7k::cat({Bytes{0x01, 0x02, 0x03, 0x04, 0x06}, frame}));
  testing::internal::CaptureStderr();
  mconf_init();
  testing::internal::GetCapturedStderr();
  const int64_t saved = mdebug_mask(MOD_R7KR);
  ASSERT_GE(saved, 0);
  mdebug_module mod{MOD_R7KR, const_cast<char *>("MOD_R7KR"), 0, MM_DEBUG | R7KR_V2, nullptr};
  ASSERT_EQ(mdebug_register(&mod), 0);
  std::vector<uint8_t> buf(512);
  testing::internal::CaptureStderr();
  const int64_t n = r7kr_read_frame(reader.get(), buf.data(), 512, R7KR_NET_STREAM, 0, kTimeoutMs, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  mod.en_mask = static_cast<uint32_t>(saved);
  mdebug_register(&mod);
  EXPECT_EQ(n, static_cast<int64_t>(frame.size()));
  // The state when the bad header was found, then after the move.
  const char *before = "read_len[36]\nframe_bytes[36]\nlost_bytes[0]\n";
  const char *after = "sync found\n";
  const char *moved = "pending_bytes[31]\nread_len[5]\nframe_bytes[31]\nframe_bytes+read_len[36]\nlost_bytes[5]\n";
  for (const char *want : {before, after, moved, "psync[", "ofs[5]\n", ">>>>> RESYNC: NRF buffer:\n"})
    EXPECT_NE(err.find(want), std::string::npos) << want << "\n" << err;
  EXPECT_LT(err.find(before), err.find(moved));
}

// The self-test speaks to a centre on this host at the 7k centre's port.
TEST(R7kSelfTest, SubscribesAtTheLocalCentre) {
  fake7k::Centre centre({}, 5000, 7000);
  if (centre.port() == 0) GTEST_SKIP() << "port 7000 is in use on this host; the self-test was not run";
  EXPECT_EQ(r7k_test(), 0);
  centre.join();
  EXPECT_EQ(centre.error(), "");
  EXPECT_EQ(centre.subscribed(), (std::vector<uint32_t>{1000, 2000}));
}

TEST(R7kMessage, ChecksumAccumulatesAndSerialises) {
  r7k_msg *m = r7k_msg_new(4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->msg_len, 108u);
  m->drf->size = 72;
  std::memcpy(m->data, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(r7k_msg_set_checksum(m), 0u);
  const uint32_t once = m->checksum;
  EXPECT_EQ(once, fake7k::byte_sum(reinterpret_cast<uint8_t *>(m->drf), 64) + 10);
  EXPECT_EQ(r7k_msg_set_checksum(m), once);
  EXPECT_EQ(m->checksum, 2 * once);
  uint8_t *wire = r7k_msg_serialize(m);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(fake7k::get32(wire + 104), 2 * once);
  EXPECT_EQ(std::memcmp(wire + 100, m->data, 4), 0);
  free(wire);
  r7k_msg_destroy(&m);
  EXPECT_EQ(m, nullptr);
}

// File readers: 7k frame files read as record-frame streams.
class R7kFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/r7kr_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    reader_.reset();
    if (file_ != nullptr) {
      mfile_close(file_);
      mfile_file_destroy(&file_);
    }
    std::filesystem::remove_all(dir_);
  }
  r7kr_reader *open(const Bytes &content) {
    reader_.reset();
    if (file_ != nullptr) {
      mfile_close(file_);
      mfile_file_destroy(&file_);
    }
    const std::string path = dir_ + "/frames.r7k";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    file_ = mfile_file_new(path.c_str());
    const uint32_t types[] = {7000};
    reader_.reset(r7kr_freader_new(file_, 4096, types, 1));
    return reader_.get();
  }

  std::string dir_;
  mfile_file *file_ = nullptr;
  ReaderPtr reader_;
};

TEST_F(R7kFileReader, RecordStreamResynchronisesAndEnds) {
  const Bytes a = fake7k::drf(good(7000, 40, 0x20));
  DrfDesc bad = good(7006, 24, 0x60);
  bad.corrupt_checksum = true;
  const Bytes bad_chk = fake7k::drf(bad);
  const Bytes b = fake7k::drf(good(7006, 60, 0x30));
  bad.checksum_flag = false;
  const Bytes unflagged = fake7k::drf(bad);
  const Bytes garbage = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  r7kr_reader *r = open(fake7k::cat({a, garbage, bad_chk, b, unflagged}));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state, R7KR_INITIALIZED);
  ASSERT_EQ(r7kr_reader_sockif(r)->status, SS_WRAPPED);

  std::vector<uint8_t> buf(1024);
  uint32_t skipped = 0;
  auto read = [&] {
    return r7kr_read_frame(r, buf.data(), static_cast<uint32_t>(buf.size()), R7KR_DRF_STREAM, 0, kTimeoutMs, &skipped);
  };
  EXPECT_EQ(read(), static_cast<int64_t>(a.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + a.size()), a);
  EXPECT_EQ(read(), static_cast<int64_t>(b.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + b.size()), b);
  EXPECT_EQ(skipped, garbage.size() + bad_chk.size());
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_CHK), 1u);
  // Without the checksum flag a wrong checksum is not tested.
  EXPECT_EQ(read(), static_cast<int64_t>(unflagged.size()));
  testing::internal::CaptureStderr();
  mconf_init();
  EXPECT_EQ(read(), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(me_last_error, ME_EOF);
  EXPECT_NE(err.find("end of file\n"), std::string::npos);
  EXPECT_EQ(ev(r, R7KR_EV_DRF_VALID), 3u);
}

// A damaged frame D holds a whole candidate C, which fails too; the end of C
// is the start of a good frame G (without checksum) that runs on past D. G
// must come back as it was written, not completed with the bytes that follow
// D into a frame that nobody sent.
TEST_F(R7kFileReader, ResyncCompletesACandidateFromTheBytesBehindIt) {
  DrfDesc unsummed = good(7006, 40, 0x20);
  unsummed.checksum_flag = false;
  const Bytes g = fake7k::drf(unsummed);  // 108 bytes
  const Bytes h = fake7k::drf(good(7000, 16, 0x31));
  const Bytes c_head = fake7k::drf(good(7000, 52, 0x41));  // announces 120 bytes
  Bytes c(c_head.begin(), c_head.begin() + 80);
  c.insert(c.end(), g.begin(), g.begin() + 40);
  const Bytes d_head = fake7k::drf(good(7000, 146, 0x51));  // announces 214 bytes
  Bytes d(d_head.begin(), d_head.begin() + 64);
  d.insert(d.end(), c.begin(), c.end());
  d.insert(d.end(), g.begin() + 40, g.begin() + 70);
  ASSERT_EQ(d.size(), 214u);
  r7kr_reader *r = open(fake7k::cat({d, Bytes(g.begin() + 70, g.end()), h}));
  ASSERT_NE(r, nullptr);

  std::vector<uint8_t> buf(1024);
  uint32_t skipped = 0;
  auto read = [&] {
    return r7kr_read_frame(r, buf.data(), static_cast<uint32_t>(buf.size()), R7KR_DRF_STREAM, 0, kTimeoutMs, &skipped);
  };
  EXPECT_EQ(read(), static_cast<int64_t>(g.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + g.size()), g);
  EXPECT_EQ(skipped, 64u + 80u);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_CHK), 2u);
  ASSERT_EQ(read(), static_cast<int64_t>(h.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + h.size()), h);
}

// Candidate headers every 64 bytes, each failing its checksum, then a good
// frame G: every candidate is tested, G is found among the bytes the last
// of them held, and the time taken grows with the bytes, not their square.
TEST_F(R7kFileReader, ResyncThroughOverlappingCandidatesTakesLinearTime) {
  const struct Case {
    const char *name;
    uint32_t stretch;  // bytes of candidates before G
    uint32_t claim;    // each candidate's size; 0: the rest of the stretch
    uint32_t len;      // the caller's buffer
  } cases[] = {
      {"each claiming the rest of 599 kB", 599000, 0, R7K_MAX_FRAME_BYTES},
      {"each ending past the one before, through a small buffer", 64 * 400, 3000, 4096},
  };
  const Bytes g = fake7k::drf(good(7000, 16, 0x20));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stretch(c.stretch, 0x11);  // flags 0x1111: checksummed
    uint32_t candidates = 0, last = 0;
    for (uint32_t at = 0; c.stretch - at > R7K_DRF_BYTES; last = at, at += 64, candidates++) {
      fake7k::put16(stretch, at, 5);
      fake7k::put32(stretch, at + 4, 0xFFFF);
      fake7k::put32(stretch, at + 8, c.claim > 0 ? c.claim : c.stretch - at);
    }
    // What the last candidate held past G is dropped with the candidates.
    const uint32_t held_behind = c.claim > 0 ? last + c.claim - c.stretch - static_cast<uint32_t>(g.size()) : 0;
    r7kr_reader *r = open(fake7k::cat({stretch, g, Bytes(c.claim, 0x11)}));
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> buf(c.len, 0xEE);
    uint32_t skipped = 0;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    const int64_t n = r7kr_read_frame(r, buf.data(), c.len, R7KR_DRF_STREAM, 0, kTimeoutMs, &skipped);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    ASSERT_EQ(n, static_cast<int64_t>(g.size()));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), g);
    EXPECT_TRUE(std::all_of(buf.begin() + n, buf.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(skipped, c.stretch + held_behind);
    EXPECT_EQ(ev(r, R7KR_EV_E_DRF_CHK), candidates);
    EXPECT_EQ(ev(r, R7KR_EV_DRF_RESYNC), candidates);
    EXPECT_EQ(ev(r, R7KR_EV_DRF_VALID), 1u);
    const double cpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
    EXPECT_LT(cpu, 2.0) << candidates << " candidates";
  }
}

// A stream of garbage, good, damaged, cut and nested frames and runs of
// candidate headers, made from a fixed seed.
Bytes mixed_stream(uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  const int pieces = 1 + static_cast<int>(rng() % 20);
  for (int k = 0; k < pieces; k++) {
    // One draw per statement: the order of a call's arguments is the compiler's.
    DrfDesc d;
    d.record_type = 7000 + rng() % 10;
    d.data_len = rng() % 3 == 0 ? rng() % 8 : rng() % 400;
    d.fill = static_cast<uint8_t>(rng());
    d.ramp = rng() % 2 != 0;
    d.checksum_flag = rng() % 4 != 0;
    d.corrupt_checksum = rng() % 4 == 0;
    d.time.seconds = rng() % 8 == 0 ? NAN : static_cast<float>(rng() % 60);
    Bytes piece;
    switch (rng() % 8) {
      case 0: {  // garbage, often full of version bytes
        piece.resize(rng() % 300);
        for (auto &b : piece) b = static_cast<uint8_t>(rng());
        if (rng() % 2 != 0)
          for (size_t i = 0; i + 1 < piece.size(); i += 1 + rng() % 6) piece[i] = 5, piece[i + 1] = 0;
        break;
      }
      case 1:
        piece = fake7k::drf(d);
        break;
      case 2:
        piece = fake7k::net_frame(d);
        break;
      case 3: {  // a header alone, of any size
        static const uint32_t sizes[] = {0, 1, 67, 68, 100, 1000, 600000, 600001, 0xFFFFFFFFu};
        d.size_override = rng() % 2 != 0 ? sizes[rng() % 9] : 68 + rng() % 2000;
        piece = fake7k::drf(d);
        piece.resize(std::min<size_t>(piece.size(), 64 + rng() % 8));
        break;
      }
      case 4:  // cut short, or its size off from its bytes
        piece = fake7k::drf(d);
        if (rng() % 2 != 0)
          piece.resize(rng() % piece.size());
        else
          fake7k::put32(piece, 8,
                        static_cast<uint32_t>(std::max<int64_t>(
                            0, static_cast<int64_t>(piece.size()) + static_cast<int64_t>(rng() % 250) - 50)));
        break;
      case 5: {  // candidate headers every few bytes, claiming far ahead
        const uint32_t n = 200 + rng() % 3000, step = 2 + rng() % 120;
        piece.assign(n, static_cast<uint8_t>(rng()));
        for (uint32_t at = 0; at + 12 <= n; at += step) {
          fake7k::put16(piece, at, 5);
          fake7k::put32(piece, at + 4, 0xFFFF);
          fake7k::put32(piece, at + 8, rng() % 3 == 0 ? 68 + rng() % 200 : n - at + rng() % 300);
        }
        break;
      }
      case 6: {  // candidate headers every few bytes, each ending past the one before,
        const uint32_t n = 1000 + rng() % 6000, step = 12 + rng() % 52, claim = 1500 + rng() % 2500;
        piece.assign(n, static_cast<uint8_t>(rng()));
        for (uint32_t at = 0; at + 12 <= n; at += step) {
          fake7k::put16(piece, at, 5);
          fake7k::put32(piece, at + 4, 0xFFFF);
          fake7k::put32(piece, at + 8, claim);
        }
        // and a good frame that the last of them hold
        d.checksum_flag = true;
        d.corrupt_checksum = false;
        d.time.seconds = 10.0f;
        const Bytes g = fake7k::drf(d);
        piece.insert(piece.end(), g.begin(), g.end());
        break;
      }
      default: {  // a frame with another inside its data
        DrfDesc inner = d;
        inner.data_len = rng() % 60;
        const Bytes in = fake7k::drf(inner);
        piece = fake7k::drf(d);
        if (piece.size() > R7K_DRF_MIN_BYTES + in.size())
          std::copy(in.begin(), in.end(),
                    piece.begin() + 64 + rng() % (piece.size() - R7K_DRF_MIN_BYTES - in.size() + 1));
        break;
      }
    }
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

uint32_t fnv(const std::vector<uint8_t> &b, uint32_t h = 2166136261u) {
  for (uint8_t c : b) h = (h ^ c) * 16777619u;
  return h;
}

// What the reader made of mixed streams through buffers of several sizes,
// stale limits and both stream kinds: each read's result, skipped count,
// error and whole buffer (hashed), and the counters at the end. Kept in
// tests/data; QZ_UPDATE_DUMPS=1 rewrites it.
TEST_F(R7kFileReader, MixedStreamsReadAsKept) {
  r7k_time limit{2026, 100, 30.0f, 12, 0};
  const struct Config {
    const char *name;
    r7kr_flags_t flags;
    uint32_t len;
    double newer_than;
  } configs[] = {
      {"drf 1024", R7KR_DRF_STREAM, 1024, 0.0},
      {"drf 300 newer", R7KR_DRF_STREAM, 300, r7k_7ktime2d(&limit)},
      {"drf 4096", R7KR_DRF_STREAM, 4096, 0.0},
      {"net 4096 newer", R7KR_NET_STREAM, 4096, r7k_7ktime2d(&limit)},
  };
  testing::internal::CaptureStderr();  // every resynchronisation is traced
  std::string got;
  for (uint32_t seed = 1; seed <= 24; seed++) {
    const Bytes stream = mixed_stream(seed);
    for (const Config &c : configs) {
      r7kr_reader *r = open(stream);
      ASSERT_NE(r, nullptr);
      std::vector<uint8_t> buf(c.len);
      uint32_t skipped = 0;
      char line[128];
      snprintf(line, sizeof line, "stream %u %s:", seed, c.name);
      got += line;
      // Reads of one result and error in a row are written once: their
      // count, the skipped count after them and the hash of their buffers.
      int64_t run_n = 0;
      int32_t run_error = 0;
      int run = 0;
      uint32_t run_hash = 0, run_skipped = 0;
      auto flush = [&] {
        if (run == 0) return;
        snprintf(line, sizeof line, " %lld/%s*%d/%u/%08x", static_cast<long long>(run_n), me_strerror(run_error), run,
                 run_skipped, run_hash);
        got += line;
        run = 0;
      };
      for (int k = 0; k < 1000; k++) {
        const int64_t n = r7kr_read_frame(r, buf.data(), c.len, c.flags, c.newer_than, kTimeoutMs, &skipped);
        const int32_t error = me_last_error;
        if (run > 0 && (n != run_n || error != run_error)) flush();
        run_hash = fnv(buf, run == 0 ? 2166136261u : run_hash);
        run_n = n;
        run_error = error;
        run_skipped = skipped;
        run++;
        if (n < 0 && (error == ME_EOF || error == ME_ESOCK)) break;
      }
      flush();
      const mstats *stats = r7kr_reader_get_stats(r);
      got += " | events";
      for (uint32_t i = 0; i < stats->ev_n; i++) got += " " + std::to_string(stats->events[i]);
      got += " | status";
      for (uint32_t i = 0; i < stats->st_n; i++) got += " " + std::to_string(stats->status[i]);
      got += "\n";
    }
  }
  testing::internal::GetCapturedStderr();
  const std::string kept = std::string(QZ_SOURCE_DIR) + "/bedmatch/tests/data/r7kr-mixed-streams.txt";
  if (const char *update = std::getenv("QZ_UPDATE_DUMPS"); update != nullptr && update[0] == '1')
    std::ofstream(kept, std::ios::binary) << got;
  std::ifstream in(kept, std::ios::binary);
  ASSERT_TRUE(in) << "kept results missing: " << kept;
  std::istringstream want_lines(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  std::istringstream got_lines(got);
  std::string want_line, got_line;
  int lines = 0;
  while (std::getline(want_lines, want_line)) {
    lines++;
    ASSERT_TRUE(std::getline(got_lines, got_line)) << "missing: " << want_line;
    EXPECT_EQ(got_line, want_line);
  }
  EXPECT_FALSE(std::getline(got_lines, got_line)) << "more than kept: " << got_line;
  EXPECT_EQ(lines, 24 * 4);
}

TEST_F(R7kFileReader, RecordSizeLimit) {
  const Bytes at_limit = fake7k::drf(good(7000, R7K_MAX_FRAME_BYTES - 68, 0x01));
  DrfDesc over = good(7000, 8, 0x02);
  over.size_override = R7K_MAX_FRAME_BYTES + 1;
  r7kr_reader *r = open(fake7k::cat({at_limit, fake7k::drf(over)}));
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(R7K_MAX_FRAME_BYTES);
  EXPECT_EQ(r7kr_read_drf(r, buf.data(), R7K_MAX_FRAME_BYTES, 0, 0, kTimeoutMs, nullptr), R7K_MAX_FRAME_BYTES);
  EXPECT_EQ(r7kr_read_drf(r, buf.data(), R7K_MAX_FRAME_BYTES, 0, 0, kTimeoutMs, nullptr), -1);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_SIZE), 1u);
  EXPECT_EQ(ev(r, R7KR_EV_DRF_INVALID), 1u);
}

TEST_F(R7kFileReader, StaleRecordsAreSkippedByWholeTime) {
  DrfDesc old = good(7000, 8, 0x10);
  old.time.year = 2025;
  old.time.day = 365;  // later in its year than the limit's day
  DrfDesc fresh = good(7006, 8, 0x20);
  fresh.time.year = 2026;
  fresh.time.day = 2;
  r7kr_reader *r = open(fake7k::cat({fake7k::drf(old), fake7k::drf(fresh)}));
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(256);
  EXPECT_EQ(r7kr_read_frame(r, buf.data(), 256, R7KR_DRF_STREAM, kNewerThan + 100.0, kTimeoutMs, nullptr), 76);
  EXPECT_EQ(fake7k::get32(buf.data() + 32), 7006u);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_TIME), 1u);
}

// A damaged file whose record frame carries a seconds field of about 3e32:
// the frame is rejected for its time and reading runs on to the end.
TEST_F(R7kFileReader, UncountableTimeMakesTheFrameInvalid) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/bedmatch/tests/data/r7k-time-floatcast.bin", std::ios::binary);
  ASSERT_TRUE(in) << "sample input missing";
  const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 1u);
  ASSERT_EQ(input[0], 0) << "mode byte: file reader, record stream";
  r7kr_reader *r = open(Bytes(input.begin() + 1, input.end()));
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(4096);
  int64_t n = 0;
  int reads = 0;
  while ((n = r7kr_read_frame(r, buf.data(), static_cast<uint32_t>(buf.size()), R7KR_DRF_STREAM, 0, kTimeoutMs,
                              nullptr)) > 0 &&
         ++reads < 100) {}
  EXPECT_EQ(n, -1);
  EXPECT_EQ(me_last_error, ME_EOF);
  EXPECT_EQ(ev(r, R7KR_EV_E_DRF_TIME), 1u);
  EXPECT_EQ(ev(r, R7KR_EV_DRF_VALID), 0u);

  // Seconds without a whole count give NaN; ordinary ones keep their fraction.
  r7k_time t{};
  t.year = 2026;
  t.day = 1;
  t.seconds = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(std::isnan(r7k_7ktime2d(&t)));
  t.seconds = -std::numeric_limits<float>::max();
  EXPECT_TRUE(std::isnan(r7k_7ktime2d(&t)));
  t.seconds = 59.5f;
  EXPECT_DOUBLE_EQ(r7k_7ktime2d(&t), 1767225600.0 + 59.5);
}

TEST_F(R7kFileReader, GoodFramesGoToTheReadersLog) {
  const Bytes a = fake7k::drf(good(7000, 40, 0x20));
  const Bytes b = fake7k::drf(good(7006, 50, 0x30));
  r7kr_reader *r = open(fake7k::cat({a, b}));
  ASSERT_NE(r, nullptr);
  mlog_config *cfg = mlog_config_new(nullptr, nullptr, MLOG_NOLIMIT, MLOG_DEST_FILE, 0, 0, 0);
  ASSERT_NE(cfg, nullptr);
  const std::string log_dir = dir_ + "/log";
  std::filesystem::create_directory(log_dir);
  const mlog_id_t id = mlog_get_instance((log_dir + "/frames.bin").c_str(), cfg, "r7kframes");
  mlog_config_destroy(&cfg);
  ASSERT_GE(id, 2);
  ASSERT_GT(mlog_open(id, MFILE_WRONLY | MFILE_CREATE | MFILE_TRUNC, MFILE_RUSR | MFILE_WUSR), 0);
  r7kr_reader_set_log(r, id);

  std::vector<uint8_t> buf(512);
  EXPECT_EQ(r7kr_read_frame(r, buf.data(), 512, R7KR_DRF_STREAM, 0, kTimeoutMs, nullptr),
            static_cast<int64_t>(a.size()));
  EXPECT_EQ(r7kr_read_frame(r, buf.data(), 512, R7KR_DRF_STREAM, 0, kTimeoutMs, nullptr),
            static_cast<int64_t>(b.size()));
  mlog_close(id);
  r7kr_reader_set_log(r, MLOG_ID_INVALID);

  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(log_dir)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  const Bytes logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged, fake7k::cat({a, b}));
}

TEST_F(R7kFileReader, SwitchesToAnotherFile) {
  const Bytes a = fake7k::drf(good(7000, 16, 0x20));
  const Bytes b = fake7k::drf(good(7006, 24, 0x30));
  r7kr_reader *r = open(a);
  ASSERT_NE(r, nullptr);
  const std::string second = dir_ + "/second.r7k";
  std::ofstream(second, std::ios::binary)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  mfile_file *next = mfile_file_new(second.c_str());
  ASSERT_EQ(r7kr_reader_set_file(r, next), 0);
  EXPECT_EQ(r7kr_reader_fileif(r), next);
  std::vector<uint8_t> buf(256);
  EXPECT_EQ(r7kr_read_frame(r, buf.data(), 256, R7KR_DRF_STREAM, 0, kTimeoutMs, nullptr),
            static_cast<int64_t>(b.size()));
  EXPECT_EQ(fake7k::get32(buf.data() + 32), 7006u);

  mfile_file *missing = mfile_file_new((dir_ + "/missing.r7k").c_str());
  EXPECT_EQ(r7kr_reader_set_file(r, missing), -1);
  EXPECT_EQ(r7kr_reader_sockif(r), nullptr);
  EXPECT_EQ(r7kr_read_frame(r, buf.data(), 256, R7KR_DRF_STREAM, 0, kTimeoutMs, nullptr), -1);
  mfile_file_destroy(&next);
  mfile_file_destroy(&missing);
}

TEST_F(R7kFileReader, ContainerAccessThroughTheReader) {
  r7kr_reader *r = open(Bytes{});
  ASSERT_NE(r, nullptr);
  const Bytes a = fake7k::drf(good(7000, 100, 0x01));
  const Bytes b = fake7k::drf(good(7006, 100, 0x02));
  ASSERT_EQ(r7k_drfcon_add(r->fc, a.data(), static_cast<uint32_t>(a.size())), 0);
  ASSERT_EQ(r7k_drfcon_add(r->fc, b.data(), static_cast<uint32_t>(b.size())), 0);
  uint8_t out[100];
  EXPECT_EQ(r7kr_reader_read(r, out, 100), 100);
  EXPECT_EQ(r7kr_reader_tell(r), 100);
  EXPECT_EQ(r7kr_reader_frames(r), 2);
  EXPECT_EQ(r7kr_reader_enumerate(r)->record_type_id, 7000u);
  EXPECT_EQ(r7kr_reader_next(r)->record_type_id, 7006u);
  EXPECT_EQ(r7kr_reader_seek(r, 0), 0);
  r7kr_reader_purge(r);
  EXPECT_EQ(r7kr_reader_frames(r), 0);

  testing::internal::CaptureStderr();
  EXPECT_EQ(r7kr_reader_tell(nullptr), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(me_last_error, ME_EINVAL);
  EXPECT_NE(err.find("r7kr_reader_tell:"), std::string::npos);
  EXPECT_EQ(r7kr_read_frame(r, nullptr, 10, R7KR_DRF_STREAM, 0, 10, nullptr), -1);
  EXPECT_EQ(r7kr_read_frame(r, out, 100, 0, 0, 10, nullptr), -1);
}

}  // namespace

}  // namespace test_r7kr_reader
