// Frame reads of the 7k reader: network frames, data record frames, or both,
// validated, resynchronised and counted.
#include "bedmatch/r7kr.h"

#include "sonarcore/io/qz_bytes.hpp"
#include "r7k_fw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace bm7k;

namespace {

constexpr int64_t kStale = -2;  // internal: a record frame dropped for its time

// Record frame header fields.
constexpr size_t kDrfSync = 4, kDrfSize = 8, kDrfTime = 20, kDrfType = 32, kDrfFlags = 48;
// Network frame fields.
constexpr size_t kNfOffset = 2, kNfTotalRecords = 8, kNfPacketSize = 12, kNfTotalSize = 16;

void count_event(r7kr_reader *r, int idx) {
  if (r->stats != nullptr && r->stats->events != nullptr && static_cast<uint32_t>(idx) < r->stats->ev_n)
    r->stats->events[idx]++;
}

void count_status(r7kr_reader *r, int idx, uint64_t n) {
  if (r->stats != nullptr && r->stats->status != nullptr && static_cast<uint32_t>(idx) < r->stats->st_n)
    r->stats->status[idx] += static_cast<uint32_t>(n);
}

// Running byte sums of a buffer, so that the checksum of any stretch of it
// costs two look-ups: a resynchronisation may test thousands of candidates
// lying over one another. The sum of the first k bytes is at [shift + k];
// entries up to buffer position `end` are good until the bytes under them
// change. When the bytes move to the buffer's start, their sums stay where
// they are and the shift grows; room for twice the bytes summed makes
// the rare real move cost no more than the shifts it undoes.
class ByteSums {
 public:
  ByteSums() = default;
  ByteSums(const ByteSums &) = delete;
  ByteSums &operator=(const ByteSums &) = delete;
  ~ByteSums() { free(sum_); }

  void changed_from(uint32_t pos) {
    if (end_ > pos) end_ = pos;
  }

  // The `kept` bytes from position `by` on have moved to the start.
  void moved(uint32_t by, uint32_t kept) {
    if (end_ < by) {
      end_ = 0;
      shift_ = 0;
      return;
    }
    end_ = std::min(end_ - by, kept);
    shift_ += by;
  }

  // Sum of buf[from, to) of a buffer of len bytes; computed directly when
  // no room can be had.
  uint32_t range(const uint8_t *buf, uint32_t len, uint32_t from, uint32_t to) {
    if (2 * (to + 1ULL) > cap_) {
      const uint64_t want = std::min<uint64_t>(std::max<uint64_t>(2 * cap_, 2 * (to + 1ULL)), 2 * (len + 1ULL));
      auto *grown = static_cast<uint32_t *>(realloc(sum_, static_cast<size_t>(want) * sizeof(uint32_t)));
      if (grown == nullptr) return r7k_checksum(buf + from, to - from);
      sum_ = grown;
      cap_ = want;
    }
    if (shift_ + to >= cap_) {
      memmove(sum_, sum_ + shift_, (static_cast<size_t>(end_) + 1) * sizeof(uint32_t));
      shift_ = 0;
    }
    uint32_t *sum = sum_ + shift_;
    if (end_ == 0) sum[0] = 0;  // else any base: only differences are used
    for (; end_ < to; end_++) sum[end_ + 1] = sum[end_] + buf[end_];
    return sum[to] - sum[from];
  }

 private:
  uint32_t *sum_ = nullptr;
  uint64_t cap_ = 0;
  uint64_t shift_ = 0;
  uint32_t end_ = 0;
};

// The bytes of one read: the caller's buffer, what it holds, what is wanted.
// A record frame read holds its bytes from `start` on, so that dropping the
// bytes before a resynchronisation candidate moves nothing; they go to the
// buffer's start when its end is reached and when the read ends (settle).
struct Frame {
  r7kr_reader *r;
  uint8_t *buf;
  uint32_t len;
  uint32_t timeout;
  uint32_t have = 0;
  uint32_t want = 0;
  uint32_t discarded = 0;
  uint32_t read_len = 0;  // bytes asked of the latest socket read
  uint32_t start = 0;
  uint32_t dirty = 0;  // end of what this read has written into the buffer
  uint32_t torn = 0;   // bytes a failed socket read left behind those held
  ByteSums sums{};

  uint8_t *at() const { return buf + start; }

  // Clears what a previous attempt left (the rest of the buffer is zero).
  void restart(uint32_t header) {
    memset(buf, 0, have);
    have = 0;
    want = header;
  }

  // Moves the bytes from position i to the buffer's start.
  void keep_from(uint32_t i, uint32_t n) {
    memmove(buf, buf + i, n);
    memset(buf + n, 0, have - n);
    have = n;
  }

  // Record frames: drops the i bytes held before a candidate.
  void drop_front(uint32_t i) {
    start += i;
    have -= i;
  }

  // Record frames: drops all that is held.
  void drop_all(uint32_t header) {
    start = 0;
    have = 0;
    want = header;
  }

  // Drops what a resynchronisation held behind a frame of size bytes.
  void drop_behind(uint32_t size) {
    if (have <= size) return;
    discarded += have - size;
    have = size;
  }

  // The held bytes at the buffer's start and nothing but zeros behind them,
  // as a caller finds the buffer.
  void settle() {
    const uint32_t kept = have + torn;
    if (start > 0 && kept > 0) memmove(buf, buf + start, kept);
    if (dirty > kept) memset(buf + kept, 0, dirty - kept);
    start = 0;
    dirty = kept;
    torn = 0;
  }

  // Sum of the first n bytes held.
  uint32_t held_sum(uint32_t n) { return sums.range(buf, len, start, start + n); }

  // Reads the wanted bytes behind those held. False on a read error, with
  // me_last_error telling which.
  bool fill(int ev_short, int ev_read) {
    if (want == 0) return true;
    if (static_cast<uint64_t>(have) + want > len) {
      set_error(ME_ENOSPACE);
      return false;
    }
    if (static_cast<uint64_t>(start) + have + want > len) {
      memmove(buf, buf + start, have);
      sums.moved(start, have);
      start = 0;
    }
    sums.changed_from(start + have);
    bool failed = false;
    const uint32_t got = gather(r->sockif, buf + start + have, want, timeout, [&](uint32_t asked, int64_t n) {
      read_len = asked;
      if (n < static_cast<int64_t>(asked)) count_event(r, ev_short);
      if (n < 0) {
        failed = true;
        count_event(r, ev_read);
      }
    });
    have += got;
    want -= got;
    // A failed read may leave bytes of its own behind those held.
    if (failed) torn = want;
    const uint32_t end = start + have + (failed ? want : 0);
    if (end > dirty) dirty = end;
    if (want == 0) return true;
    if (stream_ended()) count_event(r, R7KR_EV_E_SOCK);
    return false;
  }
};

void report_read_error(uint32_t need, uint32_t len) {
  switch (last_error()) {
    case ME_ESOCK:
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "socket disconnected - quitting\n");
      break;
    case ME_EOF:
      R7K_PRINT(MOD_R7KR, MM_ERR, "end of file\n");
      break;
    case ME_ENOSPACE:
      R7K_PRINT(MOD_R7KR, MM_ERR, "buffer full [%u/%u]\n", need, len);
      break;
    default:
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "read error [%d/%s]\n", last_error(), me_strerror(last_error()));
      break;
  }
}

// Where a network frame read stands, for the resynchronisation traces.
void print_frame_state(const Frame &f, uint32_t mask) {
  R7K_PRINT(MOD_R7KR, mask, "dest[%p] pbuf[%p] ofs[%d]\n", static_cast<void *>(f.buf),
            static_cast<void *>(f.buf + f.have), static_cast<int>(f.have));
  R7K_PRINT(MOD_R7KR, mask, "read_len[%u]\n", f.read_len);
  R7K_PRINT(MOD_R7KR, mask, "frame_bytes[%lld]\n", static_cast<long long>(f.have));
  R7K_PRINT(MOD_R7KR, mask, "lost_bytes[%lld]\n", static_cast<long long>(f.discarded));
}

// After a scan: the buffer, the position the scan stopped at (now moved to
// the start when a candidate was found), the bytes moved and still wanted.
void print_sync_state(const Frame &f, uint32_t sync_ofs, uint32_t pending) {
  R7K_PRINT(MOD_R7KR, R7KR_V2, "dest[%p] pbuf[%p] ofs[%d]\n", static_cast<void *>(f.buf),
            static_cast<void *>(f.buf + f.have), static_cast<int>(f.have));
  R7K_PRINT(MOD_R7KR, R7KR_V2, "psync[%p] ofs[%d]\n", static_cast<void *>(f.buf + sync_ofs),
            static_cast<int>(sync_ofs));
  R7K_PRINT(MOD_R7KR, R7KR_V2, "pending_bytes[%u]\n", pending);
  R7K_PRINT(MOD_R7KR, R7KR_V2, "read_len[%u]\n", f.want);
  R7K_PRINT(MOD_R7KR, R7KR_V2, "frame_bytes[%lld]\n", static_cast<long long>(f.have));
  R7K_PRINT(MOD_R7KR, R7KR_V2, "frame_bytes+read_len[%lld]\n", static_cast<long long>(f.have) + f.want);
  R7K_PRINT(MOD_R7KR, R7KR_V2, "lost_bytes[%lld]\n", static_cast<long long>(f.discarded));
}

// A held byte that may begin a frame: protocol version 5, little-endian; the
// second byte is tested only when it has arrived.
bool version_at(const Frame &f, uint32_t i) {
  const uint8_t *p = f.at();
  return p[i] == 5 && (i + 1 >= f.have || p[i + 1] == 0);
}

bool nf_valid(r7kr_reader *r, const uint8_t *p) {
  const auto ver = qz::get_le<uint16_t>(p);
  if (ver != R7K_NF_PROTO_VER) {
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - nf proto_version invalid [%hu/%hu]\n", ver,
              static_cast<uint16_t>(R7K_NF_PROTO_VER));
    count_event(r, R7KR_EV_E_NF_VER);
    return false;
  }
  const auto ofs = qz::get_le<uint16_t>(p + kNfOffset);
  if (ofs < R7K_NF_BYTES) {
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - nf offset invalid [%hu/%hu]\n", ofs, static_cast<uint16_t>(R7K_NF_BYTES));
    count_event(r, R7KR_EV_E_NF_OFFSET);
    return false;
  }
  const auto packet = qz::get_le<uint32_t>(p + kNfPacketSize);
  const auto total = qz::get_le<uint32_t>(p + kNfTotalSize);
  if (static_cast<uint64_t>(packet) != static_cast<uint64_t>(total) + R7K_NF_BYTES) {
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - nf packet_size invalid[%u/%u]\n", packet, total + R7K_NF_BYTES);
    count_event(r, R7KR_EV_E_NF_PACKETSZ);
    return false;
  }
  const auto records = qz::get_le<uint16_t>(p + kNfTotalRecords);
  if (records != 1) {
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - nf total_records invalid[%hu/%hu]\n", records, static_cast<uint16_t>(1));
    count_event(r, R7KR_EV_E_NF_TOTALREC);
    return false;
  }
  return true;
}

// Header test shared by the main path and resynchronisation candidates.
enum class Hdr { ok, proto, sync, size };

Hdr drf_header(const uint8_t *p) {
  if (qz::get_le<uint16_t>(p) != R7K_DRF_PROTO_VER) return Hdr::proto;
  if (qz::get_le<uint32_t>(p + kDrfSync) != R7K_DRF_SYNC_PATTERN) return Hdr::sync;
  const auto size = qz::get_le<uint32_t>(p + kDrfSize);
  // A frame must hold its header and checksum and stay within the limit.
  if (size > R7K_MAX_FRAME_BYTES || size < R7K_DRF_MIN_BYTES) return Hdr::size;
  return Hdr::ok;
}

bool drf_header_valid(r7kr_reader *r, const uint8_t *p) {
  switch (drf_header(p)) {
    case Hdr::ok:
      return true;
    case Hdr::proto:
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf protocol version invalid [0x%0X/0x%0X]\n", qz::get_le<uint16_t>(p),
                R7K_DRF_PROTO_VER);
      count_event(r, R7KR_EV_E_DRF_PROTO);
      return false;
    case Hdr::sync:
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf sync pattern invalid [0x%0X/0x%0X]\n",
                qz::get_le<uint32_t>(p + kDrfSync), R7K_DRF_SYNC_PATTERN);
      count_event(r, R7KR_EV_E_DRF_SYNC);
      return false;
    case Hdr::size:
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf size > max frame invalid [%u]\n", qz::get_le<uint32_t>(p + kDrfSize));
      count_event(r, R7KR_EV_E_DRF_SIZE);
      return false;
  }
  return false;
}

// A frame found by resynchronisation takes its sum from the running sums.
bool drf_checksum_valid(r7kr_reader *r, Frame &f, uint32_t size, bool resynced) {
  const uint8_t *p = f.at();
  if ((qz::get_le<uint16_t>(p + kDrfFlags) & R7K_DRF_FLAG_CHECKSUM) == 0) return true;
  const uint32_t body = size - R7K_CHECKSUM_BYTES;
  const uint32_t computed = resynced ? f.held_sum(body) : r7k_checksum(p, body);
  const auto stored = qz::get_le<uint32_t>(p + size - R7K_CHECKSUM_BYTES);
  if (computed == stored) return true;
  R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf chksum invalid [0x%08X/0x%08X]\n", computed, stored);
  count_event(r, R7KR_EV_E_DRF_CHK);
  return false;
}

int64_t read_nf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, uint32_t timeout_msec,
                uint32_t *sync_bytes) {
  set_error(ME_EINVAL);
  if (self == nullptr || self->sockif == nullptr || dest == nullptr) return -1;
  Frame f{self, dest, len, timeout_msec};
  memset(dest, 0, len);
  f.restart(R7K_NF_BYTES);
  bool valid = false;
  for (;;) {
    if (!f.fill(R7KR_EV_NF_SHORT_READ, R7KR_EV_E_NF_READ)) {
      R7K_PRINT(MOD_R7KR, R7KR_V2, "R7KR_STATE_READ_ERR\n");
      report_read_error(f.have + f.want, len);
      break;
    }
    if (nf_valid(self, dest)) {
      valid = true;
      break;
    }
    R7K_PRINT(MOD_R7KR, R7KR_V2, "R7KR_STATE_NF_INVALID\n");
    if ((flags & R7KR_NF_RESYNC) == 0) break;
    R7K_PRINT(MOD_R7KR, MM_DEBUG, ">>>>> RESYNC: NRF buffer:\n");
    r7k_hex_show(dest, R7K_NF_BYTES, 16, true, 5);
    print_frame_state(f, MM_DEBUG);
    f.discarded++;
    count_event(self, R7KR_EV_NF_RESYNC);
    if (f.have < 2) R7K_PRINT(MOD_R7KR, MM_DEBUG, "WARN - pending bytes > found frame\n");
    uint32_t i = 1;
    for (; i < f.have; i++) {
      R7K_PRINT(MOD_R7KR, R7KR_V2, "psync[%p] ofs[%d]\n", static_cast<void *>(dest + i), static_cast<int>(i));
      if (version_at(f, i)) break;
      f.discarded++;
    }
    if (i < f.have) {
      const uint32_t pending = f.have - i;
      f.keep_from(i, pending);
      f.want = R7K_NF_BYTES - f.have;
      R7K_PRINT(MOD_R7KR, R7KR_V2, "sync found\n");
      print_sync_state(f, i, pending);
      continue;
    }
    R7K_PRINT(MOD_R7KR, R7KR_V2, "nf proto_ver not found - restart lost_bytes[%lld]\n",
              static_cast<long long>(f.discarded));
    print_sync_state(f, i, 0);
    f.restart(R7K_NF_BYTES);
  }
  if (sync_bytes != nullptr) *sync_bytes += f.discarded;
  if (valid) {
    R7K_PRINT(MOD_R7KR, R7KR_V2, "NF valid - returning[%lld] lost[%lld]\n", static_cast<long long>(R7K_NF_BYTES),
              static_cast<long long>(f.discarded));
    count_event(self, R7KR_EV_NF_VALID);
    count_status(self, R7KR_STA_NF_VALID_BYTES, R7K_NF_BYTES);
    return R7K_NF_BYTES;
  }
  R7K_PRINT(MOD_R7KR, R7KR_V2, "NF invalid - returning[%lld] lost[%lld]\n", -1LL, static_cast<long long>(f.discarded));
  count_event(self, R7KR_EV_NF_INVALID);
  count_status(self, R7KR_STA_NF_INVAL_BYTES, f.discarded);
  return -1;
}

// Reads one record frame. With stale_returns set (a record frame behind a
// network frame), a frame dropped for its time ends the call with kStale so
// that the caller reads the next network frame first; announced is then the
// size the network frame gave.
int64_t read_drf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                 uint32_t timeout_msec, uint32_t *sync_bytes, bool stale_returns, uint32_t announced = 0) {
  set_error(ME_EINVAL);
  if (self == nullptr || self->sockif == nullptr || dest == nullptr) return -1;
  Frame f{self, dest, len, timeout_msec};
  memset(dest, 0, len);
  f.restart(R7K_DRF_BYTES);
  bool header_pending = true;
  bool resynced = false;
  uint32_t size = 0;
  int64_t result = -1;

  for (;;) {
    if (!f.fill(R7KR_EV_DRF_SHORT_READ, R7KR_EV_E_DRF_READ)) {
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_READ_ERR\n");
      report_read_error(f.have + f.want, len);
      break;
    }
    bool invalid = false;
    const uint8_t *p = f.at();
    if (header_pending) {
      if (!drf_header_valid(self, p)) {
        invalid = true;
      } else {
        size = qz::get_le<uint32_t>(p + kDrfSize);
        if (stale_returns && size != announced) {
          // Read by a size its network frame does not give, the record
          // frame would take the frames behind it with it.
          R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - nf total_size invalid[%u/%u]\n", announced, size);
          count_event(self, R7KR_EV_E_NF_PACKETSZ);
          invalid = true;
        } else if (size > len) {
          set_error(ME_ENOSPACE);
          R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_READ_ERR\n");
          report_read_error(size, len);
          break;
        } else {
          header_pending = false;
          f.want = size - f.have;
          continue;
        }
      }
    }
    if (!invalid && !drf_checksum_valid(self, f, size, resynced)) invalid = true;
    double t = 0.0;
    if (!invalid) {
      t = r7k_7ktime2d(reinterpret_cast<const r7k_time *>(p + kDrfTime));
      if (std::isnan(t)) {
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf time invalid [%g]\n",
                  static_cast<double>(qz::get_le<float>(p + kDrfTime + 4)));
        count_event(self, R7KR_EV_E_DRF_TIME);
        invalid = true;
      }
    }
    if (!invalid) {
      f.drop_behind(size);
      if (newer_than > 0 && t <= newer_than) {
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf time invalid (stale) [%.4lf/%.4lf]\n", t, newer_than);
        count_event(self, R7KR_EV_E_DRF_TIME);
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_DRF_REJECTED\n");
        if (stale_returns) {
          f.drop_all(0);
          result = kStale;
          break;
        }
        f.drop_all(R7K_DRF_BYTES);
        header_pending = true;
        continue;
      }
      result = size;
      break;
    }

    R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_DRF_INVALID\n");
    if ((flags & R7KR_DRF_RESYNC) == 0) break;
    resynced = true;
    f.discarded++;
    count_event(self, R7KR_EV_DRF_RESYNC);
    if (f.have < 2) R7K_PRINT(MOD_R7KR, MM_DEBUG, "WARN - pending bytes > found frame\n");
    bool resumed = false, failed = false;
    for (uint32_t i = 1; i < f.have && !resumed && !failed; i++) {
      if (!version_at(f, i)) {
        f.discarded++;
        continue;
      }
      const uint32_t pending = f.have - i;
      if (pending <= R7K_DRF_BYTES) {
        f.drop_front(i);
        f.want = R7K_DRF_BYTES - pending;
        header_pending = true;
        resumed = true;
        break;
      }
      // A candidate with its whole header present must pass the same
      // tests as a header read directly.
      if (drf_header(p + i) != Hdr::ok) {
        f.discarded++;
        continue;
      }
      size = qz::get_le<uint32_t>(p + i + kDrfSize);
      if (size > len) {
        set_error(ME_ENOSPACE);
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_READ_ERR\n");
        report_read_error(size, len);
        failed = true;
        break;
      }
      // A candidate wholly present keeps the bytes behind it: should it
      // fail, the scan goes on through them, so that a later candidate is
      // completed from the bytes that follow it and not from the stream
      // past them.
      f.drop_front(i);
      f.want = pending >= size ? 0 : size - pending;
      header_pending = false;
      resumed = true;
    }
    if (failed) break;
    if (!resumed) {
      R7K_PRINT(MOD_R7KR, MM_DEBUG, "INFO - drf proto_ver not found - restart\n");
      f.drop_all(R7K_DRF_BYTES);
      header_pending = true;
    }
  }

  f.settle();
  if (sync_bytes != nullptr) *sync_bytes += f.discarded;
  if (result > 0) {
    R7K_PRINT(MOD_R7KR, R7KR_V2, "DRF valid - returning[%lld] lost[%lld] type[%u]\n", static_cast<long long>(result),
              static_cast<long long>(f.discarded), qz::get_le<uint32_t>(dest + kDrfType));
    count_event(self, R7KR_EV_DRF_VALID);
    count_status(self, R7KR_STA_DRF_VALID_BYTES, static_cast<uint64_t>(result));
    return result;
  }
  if (result == kStale) return kStale;
  R7K_PRINT(MOD_R7KR, R7KR_V2, "DRF invalid - returning[%lld] lost[%lld]\n", -1LL, static_cast<long long>(f.discarded));
  count_event(self, R7KR_EV_DRF_INVALID);
  count_status(self, R7KR_STA_DRF_INVAL_BYTES, f.discarded);
  return -1;
}

}  // namespace

extern "C" {

int64_t r7kr_read_nf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                     uint32_t timeout_msec, uint32_t *sync_bytes) {
  (void)newer_than;
  return read_nf(self, dest, len, flags, timeout_msec, sync_bytes);
}

int64_t r7kr_read_drf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                      uint32_t timeout_msec, uint32_t *sync_bytes) {
  return read_drf(self, dest, len, flags, newer_than, timeout_msec, sync_bytes, false);
}

int64_t r7kr_read_frame(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                        uint32_t timeout_msec, uint32_t *sync_bytes) {
  set_error(ME_OK);
  const r7kr_flags_t kinds = R7KR_NET_STREAM | R7KR_NF_STREAM | R7KR_DRF_STREAM;
  if (self == nullptr || dest == nullptr || (flags & kinds) == 0 || self->sockif == nullptr || self->sockif->fd <= 0) {
    R7K_ERR("invalid argument\n");
    return -1;
  }
  memset(dest, 0, len);
  int64_t frame = -1;
  const bool net = (flags & R7KR_NET_STREAM) != 0;
  if (net || (flags & R7KR_DRF_STREAM) == 0) {
    for (;;) {
      const uint32_t nf_len = len < R7K_NF_BYTES ? len : R7K_NF_BYTES;
      const int64_t n = read_nf(self, dest, nf_len, R7KR_NF_RESYNC, timeout_msec, sync_bytes);
      if (n != R7K_NF_BYTES) {
        R7K_PRINT(MOD_R7KR, MM_ERR, "ERR - r7kr_read_nf read_bytes[%lld] [%d/%s]\n", static_cast<long long>(n),
                  last_error(), me_strerror(last_error()));
        break;
      }
      if (!net) {
        frame = R7K_NF_BYTES;
        break;
      }
      // The network frame announces the record frame it carries; one
      // that does not match is a damaged frame, refused from its header.
      const auto total = qz::get_le<uint32_t>(dest + kNfTotalSize);
      const int64_t d =
          read_drf(self, dest + R7K_NF_BYTES, len - R7K_NF_BYTES, 0, newer_than, timeout_msec, sync_bytes, true, total);
      if (d == kStale) continue;  // dropped for its time: on to the next network frame
      if (d <= R7K_DRF_BYTES) {
        R7K_PRINT(MOD_R7KR, MM_ERR, "ERR - r7kr_read_nf read_bytes[%lld] [%d/%s]\n", static_cast<long long>(d),
                  last_error(), me_strerror(last_error()));
        break;
      }
      frame = R7K_NF_BYTES + d;
      break;
    }
  } else {
    const int64_t d = read_drf(self, dest, len, R7KR_DRF_RESYNC, newer_than, timeout_msec, sync_bytes, false);
    if (d > R7K_DRF_BYTES)
      frame = d;
    else
      R7K_PRINT(MOD_R7KR, MM_ERR, "ERR - r7kr_read_nf read_bytes[%lld] [%d/%s]\n", static_cast<long long>(d),
                last_error(), me_strerror(last_error()));
  }

  if (frame > 0) {
    R7K_PRINT(MOD_R7KR, R7KR_V2, "Frame valid - returning[%lld]\n", static_cast<long long>(frame));
    count_status(self, R7KR_STA_FRAME_VALID_BYTES, static_cast<uint64_t>(frame));
    if (self->log_id != MLOG_ID_INVALID) mlog_write(self->log_id, dest, static_cast<uint32_t>(frame));
    R7K_PRINT(MOD_R7KR, R7KR_V2, "r7kr_read_frame returning [%lld]\n", static_cast<long long>(frame));
    return frame;
  }
  R7K_PRINT(MOD_R7KR, MM_DEBUG, "R7KR_STATE_READ_ERR\n");
  R7K_PRINT(MOD_R7KR, MM_DEBUG, "Frame invalid [%d/%s] retval[%lld]\n", last_error(), me_strerror(last_error()), -1LL);
  count_event(self, R7KR_EV_FRAME_INVALID);
  R7K_PRINT(MOD_R7KR, R7KR_V2, "r7kr_read_frame returning [%lld]\n", -1LL);
  return -1;
}

int64_t r7kr_read_stripped_frame(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                                 uint32_t timeout_msec, uint32_t *sync_bytes) {
  const int64_t n = r7kr_read_frame(self, dest, len, flags, newer_than, timeout_msec, sync_bytes);
  if (n <= 0 || (flags & R7KR_NET_STREAM) == 0) return n;
  memmove(dest, dest + R7K_NF_BYTES, static_cast<size_t>(n - R7K_NF_BYTES));
  memset(dest + (n - R7K_NF_BYTES), 0, R7K_NF_BYTES);
  return n - R7K_NF_BYTES;
}

}  // extern "C"
