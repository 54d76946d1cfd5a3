// TCP and UDP sockets over IPv4 with the framework's messages, connection
// records for servers, and a timed read of an exact number of bytes.
#include "bedmatch/msocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bedmatch/merror.h"
#include "bedmatch/mtime.h"

static_assert(sizeof(socklen_t) == sizeof(uint32_t), "socket lengths travel as 32-bit values");

struct msock_addr_s {
  addrinfo hints;
  addrinfo *ainfo;   // selected address
  addrinfo *alist;   // whole lookup result, released as one list
  bool ainfo_owned;  // ainfo was prepared by msock_addr_init, not looked up
  uint16_t port;
  char *host;
  char service[16];
};

namespace {

int g_debug_level = 0;

const char *pad(uint16_t indent) {
  return indent > 0 ? " " : "";
}

void release_ainfo(msock_addr *addr) {
  if (addr->ainfo_owned && addr->ainfo != nullptr) {
    free(addr->ainfo->ai_addr);
    free(addr->ainfo);
  }
  addr->ainfo = nullptr;
  addr->ainfo_owned = false;
  if (addr->alist != nullptr) {
    freeaddrinfo(addr->alist);
    addr->alist = nullptr;
  }
}

void addr_free(msock_addr *addr) {
  if (addr == nullptr) return;
  release_ainfo(addr);
  free(addr->host);
  free(addr);
}

bool has_ainfo(const msock_socket *s) {
  return s != nullptr && s->addr != nullptr && s->addr->ainfo != nullptr;
}

sockaddr *peer_sockaddr(msock_addr *peer) {
  return (peer != nullptr && peer->ainfo != nullptr) ? peer->ainfo->ai_addr : nullptr;
}

// Outcome of one failed read: the message, the error to record, and whether
// reading may go on.
struct ReadFault {
  const char *message;
  int32_t error;  // 0: leave me_last_error as it is
  bool retry;
};

ReadFault classify(int err) {
  switch (err) {
    case 0:
      return {"read 0 (EOF) setting EOF %d\n", ME_EOF, false};
    case ENOENT:
      return {"ENOENT socket %d setting socket error\n", ME_ESOCK, false};
    case EBADF:
      return {"EBADF socket %d\n", ME_ESOCK, false};
    case EINVAL:
      return {"EINVAL socket %d setting socket error\n", ME_ESOCK, false};
    case ECONNRESET:
      return {"ECONNRESET socket %d setting socket error\n", ME_ESOCK, false};
    case ENOTCONN:
      return {"ENOTCONN socket %d setting socket error\n", ME_ESOCK, false};
    case EWOULDBLOCK:
      return {"EAGAIN/EWOULDBLOCK setting socket error %d\n", ME_ESOCK, false};
    case ETIMEDOUT:
      return {"ETIMEOUT socket %d setting timeout error\n", ME_ETMOUT, false};
    case EINTR:
      return {"EINTR socket %d\n", 0, true};
    // Repeating a read into a bad buffer or on a failing device cannot succeed.
    case EIO:
      return {"EIO socket %d\n", ME_ESOCK, false};
    case EFAULT:
      return {"EFAULT socket %d\n", ME_ESOCK, false};
    default:
      return {nullptr, ME_ESOCK, false};
  }
}

// Waits until the descriptor is ready for the events or the time left runs
// out: 1 when ready, 0 at the time-out, -1 when the wait itself failed.
int wait_for(int fd, short events, double left_sec) {
  // The end is fixed once, so that a wait a signal interrupts goes on for
  // what is left, not for the whole time-out again.
  const double until = mtime_etime() + left_sec;
  pollfd pfd{fd, events, 0};
  for (;;) {
    const double left_ms = std::ceil((until - mtime_etime()) * 1000.0);
    // A time-out of 2^31 ms or more is waited for in turns that poll can take.
    const int ms = left_ms <= 0 ? 0 : left_ms >= INT_MAX ? INT_MAX : static_cast<int>(left_ms);
    int rc = poll(&pfd, 1, ms);
    if (rc > 0) return 1;
    if (rc == 0) {
      if (left_ms <= INT_MAX) return 0;
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

// True when a read will not block; a failed wait lets the read report the
// fault.
bool wait_readable(int fd, double left_sec) {
  return wait_for(fd, POLLIN, left_sec) != 0;
}

// How long a connect or a send may go without progress: the socket's own
// send time-out when its owner set one, else as long as the 7k client waits
// for a reply. Without a bound a peer that never reads, or a full listen
// backlog, would hold the caller for good.
constexpr double kDefaultWaitSec = 5.0;

double progress_wait(int fd) {
  timeval tv{};
  socklen_t len = sizeof tv;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len) != 0 || (tv.tv_sec <= 0 && tv.tv_usec <= 0))
    return kDefaultWaitSec;
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Connects within the wait: the connect is made without blocking and its
// end waited for. A connect that does not end in time is abandoned, so the
// kernel stops trying and the socket may try again, as after a refusal. A socket its owner made
// non-blocking connects as it asked. 0, or -1 with errno set.
int connect_within(int fd, const sockaddr *sa, socklen_t sa_len, double wait_sec) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags == -1 || (flags & O_NONBLOCK) != 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
    return connect(fd, sa, sa_len);
  int rc = connect(fd, sa, sa_len);
  if (rc != 0 && errno == EINPROGRESS) {
    const int ready = wait_for(fd, POLLOUT, wait_sec);
    int err = ready == 0 ? ETIMEDOUT : errno;
    if (ready > 0) {
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    // Abandoned or refused: the socket is reset, else its next connect
    // fails once more (ECONNABORTED) before it can try again.
    if (ready <= 0 || err != 0) {
      sockaddr none{};
      none.sa_family = AF_UNSPEC;
      connect(fd, &none, sizeof none);
    }
    rc = err == 0 ? 0 : -1;
    errno = err;
  }
  const int err = errno;
  fcntl(fd, F_SETFL, flags);
  errno = err;
  return rc;
}

// Sends all len bytes, waiting for room as long as the peer takes some
// within the wait. The bytes sent, or -1 with errno set (ETIMEDOUT when the
// peer took nothing in time): a message cut short is not a send.
int64_t send_within(int fd, const uint8_t *data, uint32_t len, double wait_sec) {
  uint32_t done = 0;
  while (done < len) {
    const ssize_t n = send(fd, data + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      continue;
    }
    if (n == 0) return done > 0 ? -1 : 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int ready = wait_for(fd, POLLOUT, wait_sec);
    if (ready == 0) errno = ETIMEDOUT;
    if (ready <= 0) return -1;
  }
  return done;
}

}  // namespace

extern "C" {

msock_addr *msock_addr_new(void) {
  return static_cast<msock_addr *>(calloc(1, sizeof(msock_addr)));
}

void msock_addr_destroy(msock_addr **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  addr_free(*pself);
  *pself = nullptr;
}

void msock_addr_init(msock_addr *self) {
  if (self == nullptr) return;
  release_ainfo(self);
  auto *ai = static_cast<addrinfo *>(calloc(1, sizeof(addrinfo)));
  auto *sa = static_cast<sockaddr *>(calloc(1, sizeof(sockaddr_in)));
  if (ai == nullptr || sa == nullptr) {
    free(ai);
    free(sa);
    return;
  }
  ai->ai_family = AF_INET;
  ai->ai_addrlen = sizeof(sockaddr_in);
  ai->ai_addr = sa;
  self->ainfo = ai;
  self->ainfo_owned = true;
}

int msock_configure(msock_socket *self, const char *host, int port, int32_t type) {
  if (self == nullptr || self->addr == nullptr) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_configure");
    return -1;
  }
  msock_addr *addr = self->addr;
  if (host != nullptr) {
    char *copy = strdup(host);
    if (copy == nullptr) return -1;
    free(addr->host);
    addr->host = copy;
  }
  self->type = type;
  addr->port = static_cast<uint16_t>(port);
  snprintf(addr->service, sizeof addr->service, "%d", port);

  memset(&addr->hints, 0, sizeof addr->hints);
  addr->hints.ai_family = AF_INET;
  addr->hints.ai_socktype = type == ST_TCP ? SOCK_STREAM : SOCK_DGRAM;
  addr->hints.ai_flags = AI_PASSIVE;
  addr->hints.ai_protocol = 0;

  release_ainfo(addr);
  int rc = getaddrinfo(addr->host, addr->service, &addr->hints, &addr->alist);
  if (rc != 0) {
    char text[1024];
    snprintf(text, sizeof text, "%s", gai_strerror(rc));
    fprintf(stderr, "getaddrinfo error: %d/%s\n", rc, text);
    addr->alist = nullptr;
    return -1;
  }
  for (addrinfo *ai = addr->alist; ai != nullptr; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (fd > 0) {
      if (self->fd > 0) close(self->fd);
      self->fd = fd;
      addr->ainfo = ai;
      return 0;
    }
    fprintf(stderr, "socket request failed [%d/%s]\n", errno, strerror(errno));
    if (fd >= 0) close(fd);
    self->fd = -1;
  }
  return -1;
}

msock_socket *msock_socket_new(const char *host, int port, int32_t type) {
  auto *self = static_cast<msock_socket *>(calloc(1, sizeof(msock_socket)));
  if (self == nullptr) return nullptr;
  self->fd = -1;
  self->status = SS_CREATED;
  self->type = type;
  self->addr = msock_addr_new();
  if (self->addr == nullptr) {
    free(self);
    return nullptr;
  }
  msock_configure(self, host, port, type);
  return self;
}

void msock_socket_destroy(msock_socket **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  msock_socket *self = *pself;
  if (self->fd > 0) close(self->fd);
  addr_free(self->addr);
  free(self);
  *pself = nullptr;
}

int msock_set_blocking(msock_socket *self, bool enable) {
  if (self == nullptr) return -1;
  int flags = fcntl(self->fd, F_GETFL, 0);
  if (flags == -1) return -1;
  flags = enable ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(self->fd, F_SETFL, flags);
}

int msock_bind(msock_socket *self) {
  if (self == nullptr || self->fd <= 0 || !has_ainfo(self)) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_bind");
    return -1;
  }
  const addrinfo *ai = self->addr->ainfo;
  if (bind(self->fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    int err = errno;
    fprintf(stderr, "bind failed fd[%d] [%d/%s] %s \n", self->fd, err, strerror(err),
            err == EINVAL ? "already bound?" : "");
    return -1;
  }
  return 0;
}

int msock_listen(msock_socket *self, int backlog) {
  if (self == nullptr || !has_ainfo(self)) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_listen");
    return -1;
  }
  int reuse = 1;
  setsockopt(self->fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (listen(self->fd, backlog) != 0) {
    fprintf(stderr, "listen failed fd[%d] [%d/%s]\n", self->fd, errno, strerror(errno));
    return -1;
  }
  return 0;
}

int msock_accept(msock_socket *self, msock_addr *peer) {
  if (self == nullptr || !has_ainfo(self)) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_accept");
    return -1;
  }
  sockaddr *sa = peer_sockaddr(peer);
  if (sa == nullptr) return accept(self->fd, nullptr, nullptr);
  socklen_t len = sizeof(sockaddr_in);
  return accept(self->fd, sa, &len);
}

int msock_connect(msock_socket *self) {
  if (self == nullptr || !has_ainfo(self)) {
    fprintf(stderr, "%s - invalid argument s[%p] ainfo[%p]\n", "msock_connect", static_cast<void *>(self),
            self != nullptr && self->addr != nullptr ? static_cast<void *>(self->addr->ainfo) : nullptr);
    return -1;
  }
  const addrinfo *ai = self->addr->ainfo;
  if (connect_within(self->fd, ai->ai_addr, ai->ai_addrlen, progress_wait(self->fd)) != 0) {
    fprintf(stderr, "%s - connect failed fd[%d] [%d/%s]\n", "msock_connect", self->fd, errno, strerror(errno));
    return -1;
  }
  return 0;
}

int64_t msock_send(msock_socket *self, const void *data, uint32_t len) {
  if (self == nullptr || data == nullptr || len == 0) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_send");
    return -1;
  }
  if (self->type != ST_TCP) {
    fprintf(stderr, "%s - invalid arguments (!TCP)\n", "msock_send");
    return -1;
  }
  const int64_t n = send_within(self->fd, static_cast<const uint8_t *>(data), len, progress_wait(self->fd));
  if (n <= 0) {
    const int err = errno;
    fprintf(stderr, "ERR - send fd[%d] returned %lld [%d/%s]\n", self->fd, static_cast<long long>(n), err,
            strerror(err));
    errno = err;
  }
  return n;
}

int64_t msock_recv(msock_socket *self, void *buf, uint32_t size, int flags) {
  if (self == nullptr || buf == nullptr || size == 0) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_recv");
    return -1;
  }
  return recv(self->fd, buf, size, flags);
}

int64_t msock_sendto(msock_socket *self, msock_addr *peer, const void *data, uint32_t len, int flags) {
  if (self == nullptr || data == nullptr || len == 0) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_sendto");
    return -1;
  }
  sockaddr *sa = peer_sockaddr(peer);
  return sendto(self->fd, data, len, flags | MSG_NOSIGNAL, sa, sa != nullptr ? sizeof(sockaddr_in) : 0);
}

int64_t msock_recvfrom(msock_socket *self, msock_addr *peer, void *buf, uint32_t size, int flags) {
  if (self == nullptr || buf == nullptr || size == 0) {
    fprintf(stderr, "%s - invalid arguments\n", "msock_recvfrom");
    return 0;
  }
  sockaddr *sa = peer_sockaddr(peer);
  socklen_t len = sizeof(sockaddr_in);
  return recvfrom(self->fd, buf, size, flags, sa, sa != nullptr ? &len : nullptr);
}

// Gathers len bytes. The time-out is measured on the monotonic clock and
// also bounds each wait for data, so it expires even when nothing arrives;
// a time-out of 0 reads nothing.
int64_t msock_read_tmout(msock_socket *self, void *buf, uint32_t len, uint32_t timeout_msec) {
  me_last_error = ME_OK;
  double start = mtime_etime();
  if (self == nullptr || self->fd <= 0 || buf == nullptr || len == 0) return 0;

  auto *out = static_cast<uint8_t *>(buf);
  memset(out, 0, len);
  double tmout = timeout_msec / 1000.0;
  double elapsed = 0.0;
  uint32_t count = 0;
  while (count < len) {
    if (tmout <= elapsed) break;
    if (!wait_readable(self->fd, tmout - elapsed)) {
      me_last_error = ME_ETMOUT;
      return count;
    }
    errno = 0;
    ssize_t n = read(self->fd, out + count, len - count);
    if (n > 0) {
      count += static_cast<uint32_t>(n);
    } else {
      // A read of 0 is the end of the stream, whatever errno holds from
      // an earlier call.
      int err = n == 0 ? 0 : errno;
      fprintf(stderr, "ERR - read[%lld] sock[%d] [%d/%s]\n", static_cast<long long>(n), self->fd, err, strerror(err));
      ReadFault fault = classify(err);
      if (fault.message != nullptr)
        fprintf(stderr, fault.message, self->fd);
      else
        fprintf(stderr, "read: socket %d unrecognized err [%d/%s] setting socket error\n", self->fd, err,
                strerror(err));
      if (!fault.retry) {
        me_last_error = fault.error;
        return -1;
      }
      if (me_last_error == ME_ETMOUT || me_last_error == ME_ESOCK || me_last_error == ME_EOF) break;
    }
    elapsed = mtime_etime() - start;
  }
  if (count == len) {
    me_last_error = ME_OK;
  } else if (count < len && me_last_error == ME_OK && tmout <= elapsed && timeout_msec > 0) {
    me_last_error = ME_ETMOUT;
  }
  return count;
}

int msock_close(msock_socket *self) {
  return self != nullptr ? close(self->fd) : -1;
}

msock_socket *msock_wrap_fd(int fd) {
  auto *self = static_cast<msock_socket *>(calloc(1, sizeof(msock_socket)));
  if (self == nullptr) return nullptr;
  self->addr = msock_addr_new();
  if (self->addr == nullptr) {
    free(self);
    return nullptr;
  }
  self->type = ST_TCP;
  self->status = SS_WRAPPED;
  self->fd = fd;
  return self;
}

char *msock_addr2str(msock_socket *self, char *dest, size_t len) {
  return nullptr;
}

msock_connection *msock_connection_new(void) {
  auto *self = static_cast<msock_connection *>(calloc(1, sizeof(msock_connection)));
  if (self == nullptr) return nullptr;
  self->addr = msock_addr_new();
  if (self->addr == nullptr) {
    free(self);
    return nullptr;
  }
  msock_addr_init(self->addr);
  return self;
}

void msock_connection_free(msock_connection *self) {
  if (self == nullptr) return;
  msock_addr_destroy(&self->addr);
  if (self->sock != nullptr) msock_socket_destroy(&self->sock);
  free(self);
}

void msock_connection_destroy(msock_connection **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  msock_connection_free(*pself);
  *pself = nullptr;
}

int msock_connection_addr2str(msock_connection *self) {
  if (self == nullptr || self->addr == nullptr || self->addr->ainfo == nullptr ||
      self->addr->ainfo->ai_addr == nullptr) {
    fprintf(stderr, "%s:%d ERR - ", "msock_connection_addr2str", 266);
    fprintf(stderr, "invalid arguments self[%p] addr[%p] ainfo[%p]\n", static_cast<void *>(self),
            self != nullptr ? static_cast<void *>(self->addr) : nullptr,
            self != nullptr && self->addr != nullptr ? static_cast<void *>(self->addr->ainfo) : nullptr);
    return -1;
  }
  const auto *sin = reinterpret_cast<const sockaddr_in *>(self->addr->ainfo->ai_addr);
  if (inet_ntop(AF_INET, &sin->sin_addr, self->chost, sizeof self->chost) == nullptr) {
    fprintf(stderr, "%s:%d ERR - ", "msock_connection_addr2str", 261);
    fprintf(stderr, "inet_ntop failed peer [%d %s]\n", errno, strerror(errno));
    return -1;
  }
  int port = ntohs(sin->sin_port);
  snprintf(self->service, sizeof self->service, "%d", port);
  return port;
}

void msock_pstats_show(msock_pstats *self, bool verbose, uint16_t indent) {
  if (self == nullptr) return;
  const char *p = pad(indent);
  fprintf(stderr, "%*s[self         %10p]\n", indent, p, static_cast<void *>(self));
  fprintf(stderr, "%*s[t_connect    %10ld]\n", indent, p, static_cast<long>(self->t_connect));
  fprintf(stderr, "%*s[t_disconnect %10ld]\n", indent, p, static_cast<long>(self->t_disconnect));
  fprintf(stderr, "%*s[tx_count     %10u]\n", indent, p, self->tx_count);
  fprintf(stderr, "%*s[tx_bytes     %10u]\n", indent, p, self->tx_bytes);
  fprintf(stderr, "%*s[rx_count     %10u]\n", indent, p, self->rx_count);
  fprintf(stderr, "%*s[rx_bytes     %10u]\n", indent, p, self->rx_bytes);
  fprintf(stderr, "%*s[hbeats       %10u]\n", indent, p, self->hbeats);
  fprintf(stderr, "%*s[err_count    %10u]\n", indent, p, self->err_count);
}

void msock_set_debug(int level) {
  g_debug_level = level;
}

int msock_get_opt(msock_socket *self, int opt, void *val, uint32_t *len) {
  if (self == nullptr) return -1;
  return getsockopt(self->fd, SOL_SOCKET, opt, val, reinterpret_cast<socklen_t *>(len));
}

int msock_set_opt(msock_socket *self, int opt, const void *val, uint32_t len) {
  if (self == nullptr) return -1;
  return setsockopt(self->fd, SOL_SOCKET, opt, val, len);
}

}  // extern "C"
