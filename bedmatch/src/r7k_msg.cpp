// 7k messages: build, serialise, send, receive; the record subscription.
#include "bedmatch/r7k.h"

#include "sonarcore/io/qz_bytes.hpp"
#include "r7k_fw.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace bm7k;

namespace {

constexpr uint32_t kHeaders = R7K_NF_BYTES + R7K_DRF_BYTES;

struct FreeDeleter {
  void operator()(void *p) const { free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

struct MsgDeleter {
  // m is a copy of the stored pointer, so the null that r7k_msg_destroy writes back has no effect
  // on the owner.
  void operator()(r7k_msg *m) const { r7k_msg_destroy(&m); }
};
using MsgPtr = std::unique_ptr<r7k_msg, MsgDeleter>;

void show_msg_dump(const char *what, const r7k_msg *m) {
  R7K_PRINT(MOD_R7K, MM_DEBUG, "%s", what);
  if (channel_on(MOD_R7K, R7K_DUMP_MASK) && m != nullptr) r7k_msg_show(m, true, 3);
}

// Reads one message from a socket that wraps an open descriptor.
int64_t receive(msock_socket *s, r7k_msg **dest, uint32_t timeout_msec) {
  if (s == nullptr || s->status != SS_WRAPPED) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "invalid socket or status s[%p]\n", static_cast<void *>(s));
    return -1;
  }
  // The time-out bounds a silence, not the message: a peer slower than it
  // still delivers.
  uint8_t head[kHeaders];
  // Too few bytes means silence for a whole time-out, the end of the stream or a read error. Bytes
  // already taken are gone from the stream, also when a later check fails.
  const uint32_t nh = gather(s, head, kHeaders, timeout_msec);
  if (nh < kHeaders) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "incomplete header read? nbytes[%lld] header_len[%lld]\n", static_cast<long long>(nh),
              static_cast<long long>(kHeaders));
    return -1;
  }
  R7K_PRINT(MOD_R7K, MM_DEBUG, "read headers [%lld/%lld]\n", static_cast<long long>(nh),
            static_cast<long long>(kHeaders));
  const uint32_t size = qz::get_le<uint32_t>(head + R7K_NF_BYTES + 8);
  // The debug line below uses rest before size is checked, so a size smaller than the header must
  // give 0 here rather than wrap around.
  const uint32_t rest = size >= R7K_DRF_BYTES ? size - R7K_DRF_BYTES : 0;
  R7K_PRINT(MOD_R7K, MM_DEBUG, "data_len[%u] read_len[%u]\n", size >= R7K_DRF_MIN_BYTES ? size - R7K_DRF_MIN_BYTES : 0,
            rest);
  // Passing this means that rest holds at least the checksum, which the read of the last
  // R7K_CHECKSUM_BYTES of body depends on.
  if (size < R7K_DRF_MIN_BYTES) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "read_len <= 0 nbytes[%lld] read_len[%u]\n", static_cast<long long>(kHeaders), rest);
    return -1;
  }
  // The size comes off the wire: bound it before allocating anything.
  if (size > R7K_MAX_FRAME_BYTES) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "frame size too large [%u/%u]\n", size, R7K_MAX_FRAME_BYTES);
    return -1;
  }
  // A record frame read by a size its network frame does not give would
  // take its end from the frame behind it.
  const uint32_t total = qz::get_le<uint32_t>(head + 16);
  if (total != size) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "nf total_size invalid [%u/%u]\n", total, size);
    return -1;
  }
  Owned<uint8_t> body(static_cast<uint8_t *>(malloc(rest)));
  if (!body) {
    R7K_ERR("msg_new failed\n");
    return -1;
  }
  const uint32_t nb = gather(s, body.get(), rest, timeout_msec);
  if (nb < rest) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "incomplete data read nbytes[%lld] data_len[%u]\n", static_cast<long long>(nb),
              size - R7K_DRF_MIN_BYTES);
    return -1;
  }
  R7K_PRINT(MOD_R7K, MM_DEBUG, "read data [%lld/%d] -> %p\n", static_cast<long long>(nb), static_cast<int>(rest),
            static_cast<void *>(body.get()));
  // Allocated only once the whole body has arrived. The defaults and the time stamp that
  // r7k_msg_new sets are overwritten by the received headers.
  MsgPtr m(r7k_msg_new(size - R7K_DRF_MIN_BYTES));
  if (!m) {
    R7K_ERR("msg_new failed\n");
    return -1;
  }
  memcpy(m->nf, head, R7K_NF_BYTES);
  memcpy(m->drf, head + R7K_NF_BYTES, R7K_DRF_BYTES);
  if (m->data_size > 0) memcpy(m->data, body.get(), m->data_size);
  m->checksum = qz::get_le<uint32_t>(body.get() + rest - R7K_CHECKSUM_BYTES);
  *dest = m.release();
  return static_cast<int64_t>(kHeaders) + rest;
}

}  // namespace

extern "C" {

// Makes a message with default headers, zeroed data and the current UTC time. The sizes in nf and
// drf are not set, so a sender fills them in as r7k_subscribe does.
r7k_msg *r7k_msg_new(uint32_t data_size) {
  // Keeps msg_len from wrapping in 32 bits, which would pair a huge data_size with a tiny total.
  if (data_size > UINT32_MAX - R7K_MSG_OVERHEAD) return nullptr;
  auto *m = static_cast<r7k_msg *>(calloc(1, sizeof(r7k_msg)));
  if (m == nullptr) return nullptr;
  m->nf = r7k_nf_new();
  m->drf = r7k_drf_new();
  m->data_size = data_size;
  m->msg_len = data_size + R7K_MSG_OVERHEAD;
  if (data_size > 0) m->data = static_cast<uint8_t *>(calloc(data_size, 1));
  // One check serves all three allocations: calloc left the unset pointers null, and
  // r7k_msg_destroy copes with any mix of them.
  if (m->nf == nullptr || m->drf == nullptr || (data_size > 0 && m->data == nullptr)) {
    r7k_msg_destroy(&m);
    return nullptr;
  }
  r7k_update_time(&m->drf->_7ktime);
  return m;
}

void r7k_msg_destroy(r7k_msg **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  r7k_msg *m = *pself;
  r7k_nf_destroy(&m->nf);
  r7k_drf_destroy(&m->drf);
  free(m->data);
  free(m);
  *pself = nullptr;
}

void r7k_msg_show(const r7k_msg *self, bool verbose, uint16_t indent) {
  if (self == nullptr) return;
  const int w = indent;
  fprintf(stderr, "%*s[self     %10p]\n", w, "", static_cast<const void *>(self));
  fprintf(stderr, "%*s[msg_len %10u]\n", w, "", self->msg_len);
  fprintf(stderr, "%*s[nf       %10p]\n", w, "", static_cast<void *>(self->nf));
  if (verbose) r7k_nf_show(self->nf, verbose, static_cast<uint16_t>(indent + 3));
  fprintf(stderr, "%*s[drf      %10p]\n", w, "", static_cast<void *>(self->drf));
  if (verbose) r7k_drf_show(self->drf, verbose, static_cast<uint16_t>(indent + 3));
  fprintf(stderr, "%*s[data_size %10u]\n", w, "", self->data_size);
  fprintf(stderr, "%*s[data       %10p]\n", w, "", static_cast<void *>(self->data));
  fprintf(stderr, "%*s[checksum 0x%08X]\n", w, "", self->checksum);
}

// Adds the byte sums of the record frame header and data to what checksum already holds, and
// returns the earlier value. The total is right for a message whose checksum is still 0, as
// r7k_msg_new leaves it, so call it once, after the last change to drf or data. The network frame
// is not part of the sum.
uint32_t r7k_msg_set_checksum(r7k_msg *self) {
  if (self == nullptr) return 0;
  const uint32_t before = self->checksum;
  uint32_t sum = 0;
  if (self->drf != nullptr) sum += r7k_checksum(reinterpret_cast<const uint8_t *>(self->drf), R7K_DRF_BYTES);
  if (self->data != nullptr) sum += r7k_checksum(self->data, self->data_size);
  self->checksum = before + sum;
  return before;
}

// Returns a malloc'ed buffer of msg_len bytes for the caller to free. Messages without data are
// refused, and so is a msg_len that does not match data_size, because the buffer is sized by one
// and filled by the other.
uint8_t *r7k_msg_serialize(const r7k_msg *self) {
  if (self == nullptr || self->nf == nullptr || self->drf == nullptr || self->data == nullptr || self->data_size == 0 ||
      self->msg_len != self->data_size + R7K_MSG_OVERHEAD) {
    R7K_ERR("invalid argument\n");
    return nullptr;
  }
  auto *buf = static_cast<uint8_t *>(malloc(self->msg_len));
  if (buf == nullptr) return nullptr;
  memcpy(buf, self->nf, R7K_NF_BYTES);
  memcpy(buf + R7K_NF_BYTES, self->drf, R7K_DRF_BYTES);
  memcpy(buf + kHeaders, self->data, self->data_size);
  // The checksum ends the message; placing it by data_size keeps a header
  // with a wrong size from writing outside the buffer.
  qz::put_le<uint32_t>(buf + kHeaders + self->data_size, self->checksum);
  return buf;
}

int r7k_msg_send(msock_socket *s, const r7k_msg *self) {
  if (s == nullptr || self == nullptr) {
    R7K_PRINT(MOD_R7K, MM_DEBUG, "invalid socket or message\n");
    return -1;
  }
  Owned<uint8_t> buf(r7k_msg_serialize(self));
  int64_t sent = -1;
  if (buf) sent = msock_send(s, buf.get(), self->msg_len);
  if (sent > 0) return 0;
  // Saved before R7K_ERR prints, since fprintf may change errno.
  const int err = errno;
  R7K_ERR("send failed [%lld] [%d/%s]\n", static_cast<long long>(sent), err, strerror(err));
  return -1;
}

// On success *dest holds a new message that the caller frees with r7k_msg_destroy; on failure it
// is left as it was. An old message in *dest is not freed.
int64_t r7k_msg_receive(msock_socket *s, r7k_msg **dest, uint32_t timeout_msec) {
  if (dest == nullptr) {
    R7K_ERR("invalid argument\n");
    return -1;
  }
  return receive(s, dest, timeout_msec);
}

int r7k_subscribe(msock_socket *s, const uint32_t *records, uint32_t record_count) {
  // The limit keeps 28 + 4 * record_count plus the message overhead within 32 bits.
  if (s == nullptr || records == nullptr || record_count == 0 ||
      record_count > (UINT32_MAX - R7K_MSG_OVERHEAD - 28) / 4) {
    R7K_ERR("ERR - invalid argument\n");
    return -1;
  }
  const uint32_t data_len = R7K_SUB_DATA_BYTES(record_count);
  MsgPtr req(r7k_msg_new(data_len));
  if (!req) return -1;
  r7k_nf *nf = req->nf;
  nf->tx_id = r7k_txid();
  nf->packet_size = data_len + R7K_MSG_OVERHEAD;
  // Must equal drf->size, set below; receive refuses a message in which the two differ.
  nf->total_size = data_len + R7K_DRF_MIN_BYTES;
  nf->seq_number = 0;
  nf->dest_dev_id = 0;
  nf->dest_enumerator = 0;
  nf->src_enumerator = 0;
  nf->src_dev_id = 0;
  req->drf->size = data_len + R7K_DRF_MIN_BYTES;
  req->drf->record_type_id = R7K_RT_REMCON;
  // The data starts with R7K_RTID_SUB, has the record count at byte 24 and the record ids from
  // byte 28, 4 bytes each. For two records the ids sit at 28 and 32. Bytes 4 to 23 stay zero from
  // calloc.
  qz::put_le<uint32_t>(req->data, R7K_RTID_SUB);
  qz::put_le<uint32_t>(req->data + 24, record_count);
  for (uint32_t i = 0; i < record_count; i++) qz::put_le<uint32_t>(req->data + 28 + 4 * i, records[i]);
  // Has to follow the last write to drf and data, as both are summed.
  r7k_msg_set_checksum(req.get());

  show_msg_dump("sending SUB request:\n", req.get());
  // A request that never left is a failed subscription.
  if (r7k_msg_send(s, req.get()) != 0) return -1;

  // Whatever message comes first is read, dumped if a channel is on, and freed. Without one reply
  // stays null, which r7k_msg_destroy accepts, and the result is still 0.
  r7k_msg *reply = nullptr;
  if (s->status == SS_WRAPPED)
    receive(s, &reply, R7K_SUB_REPLY_TMOUT_MSEC);
  else
    R7K_PRINT(MOD_R7K, MM_DEBUG, "invalid socket or status s[%p]\n", static_cast<void *>(s));
  R7K_PRINT(MOD_R7K, MM_DEBUG, "SUB reply received [%p]:\n", static_cast<void *>(reply));
  if (channel_on(MOD_R7K, R7K_DUMP_MASK) && reply != nullptr) r7k_msg_show(reply, true, 3);
  r7k_msg_destroy(&reply);
  return 0;
}

int r7k_unsubscribe(msock_socket *s) {
  (void)s;
  R7K_ERR("ERR - not implemented\n");
  return -1;
}

int r7k_test(void) {
  R7K_PRINT(MOD_R7K, MM_DEBUG, "entering...\n");
  R7K_PRINT(MOD_R7K, MM_DEBUG, "create/connect socket...\n");
  msock_socket *s = msock_socket_new("localhost", 7000, ST_TCP);
  msock_connect(s);
  R7K_PRINT(MOD_R7K, MM_DEBUG, "subscribing...\n");
  const uint32_t records[] = {1000, 2000};
  const int rv = r7k_subscribe(s, records, 2);
  R7K_PRINT(MOD_R7K, MM_DEBUG, "releasing resources...\n");
  msock_socket_destroy(&s);
  return rv;
}

// Dumps raw reads until *stop is true, count passes are done or the stream ends. stop is polled
// once per pass and required: with null no pass runs and the result is -1. A count of 0 or less
// sets no limit.
int r7k_stream_show(msock_socket *s, int32_t read_size, uint32_t timeout_msec, int32_t count, const bool *stop) {
  const uint32_t len = read_size > 0 ? static_cast<uint32_t>(read_size) : 16;
  Owned<uint8_t> buf(static_cast<uint8_t *>(malloc(len)));
  if (!buf) return -1;
  int good = 0, zero = 0, errs = 0;
  for (int32_t pass = 0; stop != nullptr && !*stop && (count <= 0 || pass < count); pass++) {
    memset(buf.get(), 0, len);
    const int64_t n = msock_read_tmout(s, buf.get(), len, timeout_msec);
    if (n < 0) {
      R7K_PRINT(MOD_R7K, MM_DEBUG, "ERR [%d/%s]\n", last_error(), me_strerror(last_error()));
      errs++;
      const int32_t e = last_error();
      // These three errors end the dump; any other is counted and the next pass reads again.
      if (e == ME_ETMOUT || e == ME_ESOCK || e == ME_EOF) break;
    } else if (n == 0) {
      R7K_PRINT(MOD_R7K, MM_DEBUG, "read returned 0\n");
      zero++;
      // A time-out of 0 reads nothing, ever: the dump would spin.
      if (last_error() == ME_ESOCK || last_error() == ME_EOF || timeout_msec == 0) break;
    } else {
      good++;
      r7k_hex_show(buf.get(), static_cast<uint32_t>(n), 16, true, 3);
    }
    fprintf(stderr, "c[%d/%d] ret[%lld/%u] stat[%d] good/zero/tmout/err [%d/%d/%d/%d]\n", pass, count,
            static_cast<long long>(n), len, 0, good, zero, 0, errs);
  }
  // One read that brought bytes is enough for success, even if an error ended the dump later.
  return good > 0 ? 0 : -1;
}

}  // extern "C"
