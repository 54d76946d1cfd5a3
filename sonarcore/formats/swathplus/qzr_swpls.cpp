// Drivers of formats 221 (SXI, intermediate) and 222 (SXP, processed): the
// record loop with resynchronisation, which records each format decodes and
// which it passes over, the hand-over of the map projection between file,
// store and descriptor, the interpolation lists, and what the writers put in
// front of the data. Records are those of the SWATHplus codec
// (qzr_swpls_codec.cpp); the slots are the system module's.
//
// The record buffer, the last ids and the counters live in the descriptor's
// saved block (swathplus_internal.hpp): the writer's swpls_wr_data encodes
// into the same buffer the reader reads into.
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sonarcore/formats/swathplus/phasemb_recordbuf.hpp"
#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/formats/swathplus/swathplus_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace {

using Store = qzsys_swathplus;
using namespace qz::swpls;

// Tells the two formats apart in the code they share. The C entry points at the end pass it down,
// and it decides which record ids are decoded, which samples feed the interpolation lists and what
// is written ahead of the data.
enum class Form { kSxi, kSxp };

const char *driver_name(Form f) { return f == Form::kSxi ? "QZR_SWPLSSXI" : "QZR_SWPLSSXP"; }

// Decodes a record the format takes; false when the format passes it over.
bool decode(int verbose, Form f, uint32_t id, const char *buf, Store &s, int *status, int *error) {
  using Decoder = int (*)(int, const char *, void *, int *);
  // Decoders with the common signature are only picked in the switch and run by the single call at
  // the bottom. The processed ping decoder also needs the record id, so its case calls it directly
  // and returns.
  Decoder dec = nullptr;
  if (f == Form::kSxp) {
    switch (id) {
      case SWPLS_ID_SXP_HEADER_DATA: dec = swpls_rd_sxpheader; break;
      case SWPLS_ID_PROCESSED_PING:
      case SWPLS_ID_PROCESSED_PING2:
        *status = swpls_rd_sxpping(verbose, buf, &s, static_cast<int>(id), error);
        return true;
      case SWPLS_ID_COMMENT: dec = swpls_rd_comment; break;
      case SWPLS_ID_PROJECTION: dec = swpls_rd_projection; break;
      // Leaves *status as it was; read_data then loops on to the next record, so an id not listed
      // for the format is no error.
      default: return false;
    }
  } else {
    switch (id) {
      case SWPLS_ID_SXI_HEADER_DATA: dec = swpls_rd_sxiheader; break;
      case SWPLS_ID_SXI_PARSED_PING: dec = swpls_rd_sxiping; break;
      case SWPLS_ID_PARSED_ATTITUDE: dec = swpls_rd_attitude; break;
      case SWPLS_ID_PARSED_POSITION_LL: dec = swpls_rd_posll; break;
      case SWPLS_ID_PARSED_POSITION_EN: dec = swpls_rd_posen; break;
      case SWPLS_ID_PARSED_SSV: dec = swpls_rd_ssv; break;
      case SWPLS_ID_PARSED_ECHOSOUNDER: dec = swpls_rd_echosounder; break;
      case SWPLS_ID_SXI_PARSED_TIDE: dec = swpls_rd_tide; break;
      case SWPLS_ID_PARSED_AGDS: dec = swpls_rd_agds; break;
      case SWPLS_ID_COMMENT: dec = swpls_rd_comment; break;
      case SWPLS_ID_POS_OFFSET: dec = swpls_rd_pos_offset; break;
      case SWPLS_ID_IMU_OFFSET: dec = swpls_rd_imu_offset; break;
      case SWPLS_ID_TXER_OFFSET: dec = swpls_rd_txer_offset; break;
      case SWPLS_ID_WL_OFFSET: dec = swpls_rd_wl_offset; break;
      default: return false;
    }
  }
  *status = dec(verbose, buf, &s, error);
  // True means the record was taken, not that it decoded well. A failed decoder reports through
  // *status, and read_data returns that status instead of trying the next record.
  return true;
}

// Its length lives in a save_int slot, where the record writer finds it too.
struct Buffer : qz::phasemb::RecordBuffer<int> {
  // Binds references to the descriptor's slots, so a reserve made through this object is still
  // there on the next call. The object owns nothing: it can be made afresh per call, and the
  // memory stays until free_driver releases it.
  explicit Buffer(qz_io_descriptor &d) : RecordBuffer{d.save_value[kSaveBuffer].p, d.save_int[kSaveBufferAlloc]} {}
  char *bytes() const { return data<char>(); }
};

// Reports bytes passed over before a frame was recognised. With negative verbose it returns before
// counting, so the long notice remains due for a later call.
void skip_report(int verbose, qz_io_descriptor &d, Form f, long long skipped, uint32_t previous, uint32_t id) {
  if (verbose < 0) return;
  // The notice goes out only while the count is 0, that is once after alloc_driver cleared it; the
  // trace line below goes out for each skip reported.
  if (d.save_int[kSaveSkips] == 0)
    std::fprintf(stderr,
                 "\nThe %s module skipped data between identified\n"
                 "data records. Something is broken, most probably the data...\n"
                 "However, the data may include a data record type that we\n"
                 "haven't seen yet, or there could be an error in the code.\n"
                 "If skipped data are reported multiple times, \n"
                 "we recommend you send a data sample and problem \n"
                 "description to the QZ-Suite team \n"
                 "(through the project's issue tracker)\n",
                 driver_name(f));
  qz::trace::skipped_between(driver_name(f), skipped, previous, static_cast<int>(previous), id, static_cast<int>(id));
  d.save_int[kSaveSkips]++;
}

// Reads until decode takes a record or something fails: get a frame, slide on to a valid one, make
// room, read the body, decode. Unwanted records are read in full and passed over. The offset lives
// in the saved block, so it keeps counting from one call to the next.
int read_data(int verbose, qz_io_descriptor &d, Store &s, Form f, int *error) {
  Buffer buffer{d};
  // Counted rather than asked of the stream: ftell costs a system call.
  int64_t &offset = d.save_value[kSaveOffset].i;
  // Set once before the loop, so it marks where this call began, ahead of skipped bytes and of
  // records passed over.
  d.file_record_pos = static_cast<int>(static_cast<uint32_t>(offset));
  *error = QZ_ERROR_NONE;
  // Each return after this point goes through here, so the byte count is brought up to date on
  // failure as well. It is the running offset, not the bytes of this call alone.
  const auto finish = [&](int status) {
    d.file_bytes_read = static_cast<int>(static_cast<uint32_t>(offset));
    return status;
  };
  // The offset grows by the count qz_fileio_get leaves in size, and does so before success is
  // looked at, so a failed read still goes through the count.
  const auto get = [&](char *to, size_t n) {
    size_t size = n;
    const bool ok = qz_fileio_get(verbose, &d, to, &size, error) == QZ_SUCCESS;
    offset += static_cast<int64_t>(size);
    return ok;
  };
  for (;;) {
    std::array<unsigned char, kFrame> head{};
    if (!get(reinterpret_cast<char *>(head.data()), kFrame)) return finish(QZ_FAILURE);
    // A byte count from kByteCountLimit on gives a length no int32 holds: such
    // a frame is no record.
    const auto is_header = [&](const std::array<unsigned char, kFrame> &w) {
      // The scan tries this check on windows that may be plain data, so id, size and error go to
      // locals: a rejected window must not leave its error in *error, which the caller sees.
      int id = 0, size = 0, e = 0;
      return swpls_chk_header(verbose, &d, reinterpret_cast<const char *>(w.data()), &id, &size, &e) == QZ_SUCCESS &&
             static_cast<uint32_t>(size) < kByteCountLimit;
    };
    // The first lambda feeds the scan one more byte at a time through get, so bytes skipped while
    // searching for a header are in the offset too.
    const auto scan = qz::frame_scan(
        head, [&](unsigned char &b) { return get(reinterpret_cast<char *>(&b), 1); }, is_header);
    if (!scan.found) return finish(QZ_FAILURE);
    // The whole frame has been counted by now, so the record starts kFrame bytes before the
    // offset, even after a resynchronisation.
    const qz::FrameWatch watch(driver_name(f), "record", offset - kFrame, [&] { return *error == QZ_ERROR_READ_EOF; });
    const uint32_t id = qz::get_le<uint32_t>(head.data());
    const uint32_t count = qz::get_le<uint32_t>(head.data() + 4);
    // Must come before the previous id is overwritten below, because the report names the records
    // on both sides of the gap.
    if (scan.skipped > 0)
      skip_report(verbose, d, f, scan.skipped, static_cast<uint32_t>(d.save_int[kSavePreviousId]), id);
    // Noted before the body is read, so these slots describe the record even when its body is cut
    // short. Records the format passes over are noted too, and so can be the previous id of a
    // later skip report.
    d.save_int[kSaveRecordId] = static_cast<int>(id);
    d.save_int[kSaveRecordSize] = static_cast<int>(count);
    d.save_int[kSavePreviousId] = static_cast<int>(id);
    s.type = static_cast<int>(id);
    // Widened before adding, so a large count is not wrapped at 32 bits.
    const size_t length = size_t{count} + kFrame;
    // The count came from the file, so hold compares it with what is left before it grows the
    // buffer. With a count of 5000000, a smaller buffer and 200 bytes left in a regular file, it
    // allocates nothing, adds 200 to the offset and fails with QZ_ERROR_READ_EOF.
    if (!buffer.hold(verbose, d, length, count, offset, error)) return finish(QZ_FAILURE);
    // Fetch the pointer only after hold, which may have moved the buffer.
    char *buf = buffer.bytes();
    // Decoders get the record in one piece, frame first: a count of 100 fills kFrame + 100 bytes,
    // with the body starting at buf + kFrame.
    std::memcpy(buf, head.data(), kFrame);
    if (!get(buf + kFrame, count)) return finish(QZ_FAILURE);
    int status = QZ_SUCCESS;
    if (decode(verbose, f, id, buf, s, &status, error)) return finish(status);
  }
}

// The store's projection made in force on the descriptor, or the
// descriptor's projection given to a store that has none.
int hand_over_projection(int verbose, qz_io_descriptor &d, Store &s, Form f, int status, int *error) {
  // The read status is not looked at here, so a projection already in the store is put in force
  // even if this read failed.
  if (s.projection_set != 0 && d.projection_active == 0) {
    const char *id = s.projection.projection_id != nullptr ? s.projection.projection_id : "";
    int e = QZ_ERROR_NONE;
    // Uses its own error variable; the caller is given QZ_ERROR_BAD_PROJECTION whatever code
    // qz_proj_init sets.
    const int made = qz_proj_init(verbose, id, &d.pjptr, &e);
    std::strncpy(d.projection_id, id, QZ_NAME_LENGTH - 1);
    // strncpy adds no terminator when the id fills the space it was given.
    d.projection_id[QZ_NAME_LENGTH - 1] = '\0';
    // Set even when the projection could not be made. Later reads then do not try again, and
    // projection_unusable recognises the case by an active projection with a null pjptr.
    d.projection_active = 1;
    if (made != QZ_SUCCESS) {
      std::fprintf(stderr, "\n%s: the projection \"%s\" of file %s cannot be made; its positions are not read\n",
                   driver_name(f), d.projection_id, d.file);
      *error = QZ_ERROR_BAD_PROJECTION;
      return QZ_FAILURE;
    }
  } else if (s.projection_set == 0 && d.projection_active != 0 && status == QZ_SUCCESS) {
    // The store gets its own copy of the id. For "UTM19N", n is 6: at least 7 bytes are needed,
    // nchars becomes 6 and the terminator goes to index 6.
    auto &p = s.projection;
    const size_t n = strnlen(d.projection_id, QZ_NAME_LENGTH - 1);
    if (p.nchars_alloc < n + 1 || p.projection_id == nullptr) {
      if (QZ_REALLOCD(verbose, n + 1, &p.projection_id, error) != QZ_SUCCESS) {
        // With the capacity at 0, the next attempt allocates again instead of relying on the old
        // size.
        p.nchars_alloc = 0;
        return QZ_FAILURE;
      }
      p.nchars_alloc = n + 1;
    }
    // This projection did not come from a record with a time of its own, so it is stamped with the
    // current time.
    p.time_d = static_cast<int32_t>(std::time(nullptr));
    p.microsec = 0;
    p.nchars = static_cast<int32_t>(n);
    std::memcpy(p.projection_id, d.projection_id, n);
    p.projection_id[n] = '\0';
    s.projection_set = 1;
  }
  return status;
}

// Positions of a projected file are handed out only through a projection
// that could be made.
bool projection_unusable(const qz_io_descriptor &d) { return d.projection_active != 0 && d.pjptr == nullptr; }

// Runs after each read_ping read, in a fixed order: projection first, then the checks that refuse
// a record, then the interpolation lists. A refused record therefore adds no sample.
int after_read(int verbose, qz_io_descriptor &d, Store &s, Form f, int status, int *error) {
  status = hand_over_projection(verbose, d, s, f, status, error);
  if (status != QZ_SUCCESS) return status;
  const auto refuse = [&](int code) {
    *error = code;
    return QZ_FAILURE;
  };
  if (s.kind == QZ_DATA_DATA && s.time_i[0] < 2003) return refuse(QZ_ERROR_UNINTELLIGIBLE);
  // Pings and easting/northing fixes depend on the projection. QZ_DATA_NAV is left out because it
  // carries longitude and latitude.
  if ((s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_NAV1) && projection_unusable(d))
    return refuse(QZ_ERROR_BAD_PROJECTION);
  // A sample the lists cannot keep fails the record: later pings would be
  // placed without it.
  if (f == Form::kSxp) {
    // In this format the pings carry the position themselves, as transducer easting and northing;
    // other kinds add nothing to the lists.
    if (s.kind == QZ_DATA_DATA)
      status = qz_navint_add(verbose, &d, s.time_d, s.sxp_ping.txer_e, s.sxp_ping.txer_n, error);
    return status;
  }
  switch (s.kind) {
    // This case and the next test projection_set in opposite ways, so one navigation list is not
    // fed degrees and projected coordinates under the same setting: longitude and latitude go in
    // without a projection, easting and northing with one.
    case QZ_DATA_NAV:
      if (s.projection_set == 0)
        status = qz_navint_add(verbose, &d, s.time_d, s.posll.longitude, s.posll.latitude, error);
      break;
    case QZ_DATA_NAV1:
      if (s.projection_set != 0)
        status = qz_navint_add(verbose, &d, s.time_d, s.posen.easting, s.posen.northing, error);
      break;
    case QZ_DATA_ATTITUDE:
      status = qz_attint_add(verbose, &d, s.time_d, s.attitude.height, s.attitude.roll, s.attitude.pitch, error);
      // Skipped if the attitude was not kept, so that failure's status and error are the ones
      // returned.
      if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, &d, s.time_d, s.attitude.heading, error);
      break;
    case QZ_DATA_ALTITUDE:  // the sonar's height above the seafloor
      status = qz_altint_add(verbose, &d, s.time_d, s.echosounder.altitude, error);
      break;
    default: break;
  }
  return status;
}

int read_ping(int verbose, void *sonarcore_ptr, void *store_ptr, Form f, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  int status = read_data(verbose, d, s, f, error);
  // Called even when the read failed: the projection hand-over comes first, and a failed status is
  // then returned before any list is touched.
  status = after_read(verbose, d, s, f, status, error);
  d.new_error = *error;
  d.new_kind = s.kind;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", s.kind);
  return status;
}

// Writes a record the store holds (not its current one) as kind and type.
int write_as(int verbose, qz_io_descriptor &d, Store &s, int kind, int type, int *error) {
  // The writer goes by the store's current kind and type, so they are swapped for the call and put
  // back whether or not the write succeeded. The caller's own record can then still be written.
  const int kind0 = s.kind, type0 = s.type;
  s.kind = kind;
  s.type = type;
  const int status = swpls_wr_data(verbose, &d, &s, error);
  s.kind = kind0;
  s.type = type0;
  return status;
}

int write_ping(int verbose, void *sonarcore_ptr, void *store_ptr, Form f, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // The flag is set only after a successful write, so a header that failed is tried again at the
  // next call, and one that went out is not repeated.
  if (f == Form::kSxp && s.sxp_header_set != 0 && d.save_int[kSaveHeaderWritten] == 0) {
    status = write_as(verbose, d, s, QZ_DATA_HEADER, SWPLS_ID_SXP_HEADER_DATA, error);
    if (status == QZ_SUCCESS) d.save_int[kSaveHeaderWritten] = 1;
  }
  if (s.projection_set != 0 && d.save_int[kSaveProjectionWritten] == 0) {
    status = write_as(verbose, d, s, QZ_DATA_PARAMETER, SWPLS_ID_PROJECTION, error);
    if (status == QZ_SUCCESS) d.save_int[kSaveProjectionWritten] = 1;
  }
  // These two are written by the steps above, under their own flags; going on would put the
  // store's current record out a second time.
  if (f == Form::kSxp && (s.type == SWPLS_ID_SXP_HEADER_DATA || s.type == SWPLS_ID_PROJECTION)) return status;
  return swpls_wr_data(verbose, &d, &s, error);
}

int alloc_driver(int verbose, void *sonarcore_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = 0;
  // The pointer and its length have to be cleared before reserve below, which reads both to decide
  // whether the buffer is already large enough.
  d.save_value[kSaveBuffer].p = nullptr;
  d.save_value[kSaveOffset].i = 0;
  // Clears by index, both ends included: buffer length, skip count and written flags start at 0. A
  // new slot that must start at 0 has to lie inside this range.
  for (int i = kSaveBufferAlloc; i <= kSaveHeaderWritten; i++) d.save_int[i] = 0;
  int status = qzsys_swathplus_alloc(verbose, &d, &d.own_store, error);
  if (status == QZ_SUCCESS) {
    Buffer buffer{d};
    status = buffer.reserve(verbose, kBufferStart, error) ? QZ_SUCCESS : QZ_FAILURE;
  }
  return status;
}

int free_driver(int verbose, void *sonarcore_ptr, int *error) {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  // The buffer's release reports into a local, so *error speaks only for the store's release, as
  // the returned status does.
  int e = QZ_ERROR_NONE;
  if (d.save_value[kSaveBuffer].p != nullptr) QZ_FREED(verbose, &d.save_value[kSaveBuffer].p, &e);
  // Keeps reserve and hold from taking the released buffer's length for usable room.
  d.save_int[kSaveBufferAlloc] = 0;
  int status = QZ_SUCCESS;
  if (d.own_store != nullptr) status = qzsys_swathplus_deall(verbose, &d, &d.own_store, error);
  return status;
}

}  // namespace

extern "C" {

int qzr_alm_swplssxi(int verbose, void *sonarcore_ptr, int *error) try {
  // The body is a function try block, so an exception thrown below reaches QZ_ENTRY_CATCH instead
  // of leaving through the C interface.
  qz::trace::called_on(verbose, "qzr_alm_swplssxi", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_alm_swplssxi", alloc_driver(verbose, sonarcore_ptr, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_alm_swplssxp(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_alm_swplssxp", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_alm_swplssxp", alloc_driver(verbose, sonarcore_ptr, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_swplssxi(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_dem_swplssxi", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_dem_swplssxi", free_driver(verbose, sonarcore_ptr, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_swplssxp(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_dem_swplssxp", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_dem_swplssxp", free_driver(verbose, sonarcore_ptr, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_swplssxi_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Reads and decodes only: unlike qzr_rt_swplssxi, it hands over no projection, adds nothing to
  // the interpolation lists and leaves new_kind and new_error alone.
  return read_data(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), *static_cast<Store *>(store_ptr),
                   Form::kSxi, error);
}
QZ_ENTRY_CATCH(error)

int qzr_swplssxp_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return read_data(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), *static_cast<Store *>(store_ptr),
                   Form::kSxp, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_swplssxi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_rt_swplssxi", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_rt_swplssxi", read_ping(verbose, sonarcore_ptr, store_ptr, Form::kSxi, error),
                           error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_swplssxp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_rt_swplssxp", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_rt_swplssxp", read_ping(verbose, sonarcore_ptr, store_ptr, Form::kSxp, error),
                           error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_swplssxi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_wt_swplssxi", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_wt_swplssxi",
                           write_ping(verbose, sonarcore_ptr, store_ptr, Form::kSxi, error), error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_swplssxp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzr_wt_swplssxp", sonarcore_ptr);
  return qz::trace::finish(verbose, "qzr_wt_swplssxp",
                           write_ping(verbose, sonarcore_ptr, store_ptr, Form::kSxp, error), error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
