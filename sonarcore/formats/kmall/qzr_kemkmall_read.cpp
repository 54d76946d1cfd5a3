// Format 261: the record reader. Datagrams come in index order (or one per
// delivery from a caller's input function) and are decoded until one record
// of the store is complete: one datagram for most types, every receive fan
// of a ping (with its water column, and with the suite's extensions when the
// file carries them) for a survey record.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::kmall {

namespace {

constexpr std::size_t kWorkStep = 64000;
constexpr std::size_t kInputArea = 2097152;

// Grows the work area to hold `need` bytes: to the next multiple of 64,000 above it.
bool grow_work_area(int verbose, qz_io_descriptor *d, std::size_t need, int *error) {
  if (d->work_area_size > 0 && static_cast<std::size_t>(d->work_area_size) > need) return true;
  const std::size_t size = kWorkStep * (need / kWorkStep + 1);
  if (size > static_cast<std::size_t>(INT_MAX)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return false;
  }
  if (qz_reallocd(verbose, __FILE__, __LINE__, size, &d->work_area, error) != QZ_SUCCESS) {
    d->work_area_size = 0;
    return false;
  }
  d->work_area_size = static_cast<int>(size);
  return true;
}

int clamp_int(long long v) noexcept {
  return static_cast<int>(std::clamp<long long>(v, 0, INT_MAX));
}

constexpr std::size_t kWindowBytes = 1024 * 1024;
constexpr uint64_t kNearAhead = 64 * 1024;
constexpr uint32_t kAloneToMove = 8;

// The window reaches no further than the end of the last datagram listed: a
// small file takes a block of its own size, holding what the full one would.
uint64_t window_bytes(const qzr_kemkmall_dgm_index_table &t) {
  uint64_t end = 0;
  for (uint64_t i = 0; i < t.num_dgms; i++)
    end = std::max<uint64_t>(end, t.entries[i].file_offset + t.entries[i].header.numBytesDgm);
  return std::clamp<uint64_t>(end, 1, kWindowBytes);
}

// The n bytes of the datagram at `at`, read by position. The reading order
// mostly follows the file: those datagrams come through the table's window,
// which moves on with them, and are decoded where they lie. One behind the
// window or far ahead of it (the header groups come first, and a datagram's
// time may put it before its neighbours) or larger than the window is read
// alone into the work area, so the window stays where the run goes on.
const char *fetch(int verbose, qz_io_descriptor *d, qzr_kemkmall_dgm_index_table &t, uint64_t at, std::size_t n,
                  int *error) {
  const uint64_t end = t.window_start + t.window_held;
  const bool in_window = t.window != nullptr && at >= t.window_start && at + n <= end;
  // A run picks up again where the last datagram ended: ahead of the window
  // (unlisted data passed over), or anywhere once several datagrams in a
  // row were read alone.
  const bool onward = (at >= t.window_start && at <= end + kNearAhead) ||
                      (at == t.last_end && (at > end || t.alone_in_a_row >= kAloneToMove));
  if (t.window_size == 0) t.window_size = window_bytes(t);
  if (!in_window && onward && n <= t.window_size) {
    if (t.window == nullptr && QZ_MALLOCD(verbose, t.window_size, &t.window, error) != QZ_SUCCESS) return nullptr;
    t.window_start = at;
    t.window_held = read_at(fileno(d->qzfp), t.window, t.window_size, at);
  }
  if (t.window != nullptr && at >= t.window_start && at + n <= t.window_start + t.window_held) {
    t.last_end = at + n;
    t.alone_in_a_row = 0;
    return reinterpret_cast<const char *>(t.window + (at - t.window_start));
  }
  if (!grow_work_area(verbose, d, n, error)) return nullptr;
  if (read_at(fileno(d->qzfp), d->work_area, n, at) != n) {
    // The scan found the datagram whole: the file was cut short since.
    qz::trace::cut_short("qzr_kemkmall_rd_data", "datagram", static_cast<long>(at));
    *error = QZ_ERROR_READ_EOF;
    return nullptr;
  }
  t.last_end = at + n;
  t.alone_in_a_row++;
  return static_cast<const char *>(d->work_area);
}

bool fans_complete(const qzsys_kmbes &s) noexcept {
  return s.num_mrz > 0 && s.num_mrz == s.num_mrz_expected;
}

// Counts the records 0..expected-1 holding the ping counter of `ping`.
template <typename R>
int count_fans(const R *records, int expected, uint16_t ping) noexcept {
  int n = 0;
  for (int i = 0; i < expected; i++)
    if (records[i].cmnPart.pingCnt == ping) n++;
  return n;
}

}  // namespace

int read_datagram(int verbose, const char *buffer, qzsys_kmbes *store, const qzsys_kmbes_header &h, int type, int *fan,
                  int *error) {
  *fan = 0;
  switch (type) {
    case QZSYS_KMBES_IIP:
      return qzr_kemkmall_rd_iip(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IOP:
      return qzr_kemkmall_rd_iop(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBE:
      return qzr_kemkmall_rd_ibe(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBR:
      return qzr_kemkmall_rd_ibr(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBS:
      return qzr_kemkmall_rd_ibs(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SPO:
      return qzr_kemkmall_rd_spo(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SKM:
      return qzr_kemkmall_rd_skm(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SVP:
      return qzr_kemkmall_rd_svp(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SVT:
      return qzr_kemkmall_rd_svt(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SCL:
      return qzr_kemkmall_rd_scl(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SDE:
      return qzr_kemkmall_rd_sde(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SHI:
      return qzr_kemkmall_rd_shi(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SHA:
      return qzr_kemkmall_rd_sha(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_MRZ:
      return qzr_kemkmall_rd_mrz(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_MWC:
      return qzr_kemkmall_rd_mwc(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_CPO:
      return qzr_kemkmall_rd_cpo(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_CHE:
      return qzr_kemkmall_rd_che(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_FCF:
      return qzr_kemkmall_rd_fcf(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQB:
      return qzr_kemkmall_rd_xqb(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQT:
      return qzr_kemkmall_rd_xqt(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_XQC:
      return qzr_kemkmall_rd_xqc(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQS:
      return qzr_kemkmall_rd_xqs(verbose, buffer, store, &h, error);
    default:
      return unintelligible(error);
  }
}

namespace {

enum class Step { Complete, More, Failed };

// Decodes one datagram and says whether the record is complete.
Step decode(int verbose, const char *buffer, qzsys_kmbes *s, const qzsys_kmbes_header &h, int type,
            int mwc_fans_per_ping, int *status, int *error) {
  int fan = 0;
  switch (type) {
    case QZSYS_KMBES_UNKNOWN:
      *status = QZ_SUCCESS;
      return Step::Complete;
    case QZSYS_KMBES_MRZ: {
      *status = qzr_kemkmall_rd_mrz(verbose, buffer, s, &h, &fan, error);
      if (*status != QZ_SUCCESS) return Step::Failed;
      const qzsys_kmbes_mrz &m = s->mrz[fan];
      s->num_mrz_expected = m.cmnPart.rxFansPerPing;
      s->num_mrz = count_fans(s->mrz, s->num_mrz_expected, m.cmnPart.pingCnt);
      s->num_soundings = 0;
      s->num_backscatter_samples = 0;
      s->num_pixels = 0;
      if (s->num_mrz != s->num_mrz_expected) return Step::More;
      for (int f = 0; f < s->num_mrz_expected; f++) {
        const qzsys_kmbes_mrz &r = s->mrz[f];
        const int n = r.rxInfo.numSoundingsMaxMain + r.rxInfo.numExtraDetections;
        s->num_soundings += n;
        for (int i = 0; i < n && i < QZSYS_KMBES_MAX_NUM_BEAMS; i++)
          s->num_backscatter_samples += r.sounding[i].SInumSamples;
      }
      if (s->xqb.watercolumn &&
          !(s->num_mwc > 0 && s->num_mwc == s->num_mwc_expected && s->mwc[fan].cmnPart.pingCnt == m.cmnPart.pingCnt))
        return Step::More;
      return s->xqb.qzsuite_extensions ? Step::More : Step::Complete;
    }
    case QZSYS_KMBES_MWC: {
      *status = qzr_kemkmall_rd_mwc(verbose, buffer, s, &h, &fan, error);
      if (*status != QZ_SUCCESS) return Step::Failed;
      s->xqb.watercolumn = 1;
      const uint16_t ping = s->mwc[fan].cmnPart.pingCnt;
      // Water-column fans beyond the 32 ping fans have no #MRZ to match.
      const bool with_mrz =
          fans_complete(*s) && fan < QZSYS_KMBES_MAX_NUM_MRZ_DGMS && s->mrz[fan].cmnPart.pingCnt == ping;
      s->num_mwc_expected = mwc_fans_per_ping;
      s->num_mwc = count_fans(s->mwc, s->num_mwc_expected, ping);
      return with_mrz && s->num_mwc == s->num_mwc_expected && !s->xqb.qzsuite_extensions ? Step::Complete : Step::More;
    }
    case QZSYS_KMBES_XQT:
      qzr_kemkmall_rd_xqt(verbose, buffer, s, &h, &fan, error);
      *error = QZ_ERROR_NONE;
      return Step::More;
    case QZSYS_KMBES_XQS:
      *status = qzr_kemkmall_rd_xqs(verbose, buffer, s, &h, error);
      if (*status != QZ_SUCCESS) {
        *error = QZ_ERROR_NONE;
        return Step::More;
      }
      // Only a file written with the suite's extensions ends its pings with
      // #XQS; elsewhere the ping was already returned at its last fan.
      return s->xqb.qzsuite_extensions && fans_complete(*s) && s->mrz[0].cmnPart.pingCnt == s->xqs.pingCnt
                 ? Step::Complete
                 : Step::More;
    default:
      *status = read_datagram(verbose, buffer, s, h, type, &fan, error);
      return *status == QZ_SUCCESS ? Step::Complete : Step::Failed;
  }
}

bool split_ping_datagram(const unsigned char *b, int type) {
  return (type == QZSYS_KMBES_MRZ || type == QZSYS_KMBES_MWC) && get_le<uint16_t>(b + 20) != 1;
}

int read_indexed(int verbose, qz_io_descriptor *d, qzsys_kmbes *s, int *error) {
  if (!d->save_int[kIndexBuiltSlot] && qzr_kemkmall_index_data(verbose, d, s, error) != QZ_SUCCESS &&
      *error == QZ_ERROR_NO_MEMORY)
    return QZ_FAILURE;
  if (d->save_int[kIndexBuiltSlot] == kIndexRefused) {
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  auto *table = index_table(d);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // Offset of the first datagram of a ping still waiting for its others.
  long long open_ping_at = -1;
  for (;;) {
    const auto cursor = static_cast<uint64_t>(d->save_int[kCursorSlot]);
    if (table == nullptr || cursor >= table->num_dgms) {
      // A ping whose other datagrams never came is lost: say so.
      if (open_ping_at >= 0) qz::trace::cut_short("qzr_kemkmall_rd_data", "ping", static_cast<long>(open_ping_at));
      *error = QZ_ERROR_READ_EOF;
      status = QZ_FAILURE;
      break;
    }
    const qzr_kemkmall_dgm_index &e = table->entries[cursor];
    d->save_int[kCursorSlot]++;
    s->time_d = e.time_d;
    qz_get_date(verbose, s->time_d, s->time_i);
    const std::size_t n = e.header.numBytesDgm;
    const char *buffer = fetch(verbose, d, *table, e.file_offset, n, error);
    if (buffer == nullptr) {
      status = QZ_FAILURE;
      break;
    }
    d->file_record_pos = clamp_int(static_cast<long long>(e.file_offset + n));
    qzsys_kmbes_header h{};
    int type = 0;
    qzr_kemkmall_rd_hdr(verbose, buffer, &h, &type, error);
    const auto *b = reinterpret_cast<const unsigned char *>(buffer);
    if (split_ping_datagram(b, type)) {
      std::fprintf(stderr,
                   "Dropping partial MRZ or MWC datagram numOfDgms:%d dgmNum:%d size:%12d cnt:%d ping:%10d "
                   "time_d:%.9f\n",
                   get_le<uint16_t>(b + 20), get_le<uint16_t>(b + 22), static_cast<int>(h.numBytesDgm),
                   static_cast<int>(e.file_order), static_cast<int>(e.pingCnt), e.time_d);
      *error = QZ_ERROR_UNINTELLIGIBLE;
      status = QZ_FAILURE;
      break;
    }
    const Step step = decode(verbose, buffer, s, h, type, e.rxFansPerPing, &status, error);
    if (step == Step::Failed) break;
    if (step == Step::More && open_ping_at < 0) open_ping_at = static_cast<long long>(e.file_offset);
    if (step == Step::Complete) {
      status = QZ_SUCCESS;
      *error = QZ_ERROR_NONE;
      break;
    }
  }
  if (table != nullptr) d->file_bytes_read = clamp_int(static_cast<long long>(table->last_end));
  return status;
}

// Each delivery of the input function is one datagram; one that overfills
// the work area or disagrees with its own length is not decoded.
int read_delivered(int verbose, qz_io_descriptor *d, qzsys_kmbes *s, int *error) {
  *error = QZ_ERROR_NONE;
  for (;;) {
    if (d->work_area_size < static_cast<int>(kInputArea)) {
      if (qz_reallocd(verbose, __FILE__, __LINE__, kInputArea, &d->work_area, error) != QZ_SUCCESS) {
        d->work_area_size = 0;
        return QZ_FAILURE;
      }
      d->work_area_size = static_cast<int>(kInputArea);
    }
    auto *buffer = static_cast<char *>(d->work_area);
    std::size_t got = static_cast<std::size_t>(d->work_area_size);
    if (qz_fileio_get(verbose, d, buffer, &got, error) != QZ_SUCCESS) return QZ_FAILURE;
    if (*error > QZ_ERROR_NONE) return QZ_FAILURE;
    d->file_record_pos = clamp_int(static_cast<long long>(d->file_record_pos) + static_cast<long long>(got));
    if (got > static_cast<std::size_t>(d->work_area_size) || got < kHeaderSize + kTrailerSize) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    qzsys_kmbes_header h{};
    int type = 0;
    qzr_kemkmall_rd_hdr(verbose, buffer, &h, &type, error);
    if (h.numBytesDgm != got) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    s->time_d = header_time(h);
    qz_get_date(verbose, s->time_d, s->time_i);
    if (split_ping_datagram(reinterpret_cast<const unsigned char *>(buffer), type)) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    int status = QZ_SUCCESS;
    const int fans = type == QZSYS_KMBES_MWC ? static_cast<unsigned char>(buffer[28]) : 0;
    const Step step = decode(verbose, buffer, s, h, type, fans, &status, error);
    if (step == Step::Failed) return status;
    if (step == Step::Complete) {
      *error = QZ_ERROR_NONE;
      return QZ_SUCCESS;
    }
  }
}

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

int qzr_kemkmall_rd_unknown(int verbose, const char *, void *, const qzsys_kmbes_header *, int *) {
  (void)verbose;
  return QZ_SUCCESS;
}

int qzr_kemkmall_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *func = "qzr_kemkmall_rd_data";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_kmbes *>(store_ptr);
  const int status = d->qzfp != nullptr ? read_indexed(verbose, d, s, error) : read_delivered(verbose, d, s, error);
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
