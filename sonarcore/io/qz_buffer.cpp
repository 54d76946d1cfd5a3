// The record buffer: a window of up to QZ_BUFFER_MAX whole records of one
// open file, each a store of its own made by the format's store_alloc slot.
#include <algorithm>
#include <cstring>

#include "io/qz_trace.hpp"
#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

qz_buffer *buffer_of(void *p) {
  return static_cast<qz_buffer *>(p);
}

// An id is a position in the window, not a lasting name for a record: after three of five records
// are released, the record that had id 4 has id 1. The null test comes first because the range
// test reads the buffer.
bool valid_id(const qz_buffer *b, int id) {
  return b != nullptr && id >= 0 && id < b->nbuffer;
}

// Writes (when an output is given) and releases the oldest records, keeping
// the nhold newest ones, which move down to the front.
int release_oldest(int verbose, qz_buffer *b, void *sonarcore_ptr, void *oqz_ptr, bool write, int nhold, int *ndump,
                   int *nbuff, int *error) {
  int status = QZ_SUCCESS;
  *ndump = b->nbuffer - nhold;
  // The empty case is tested first so that it gets its own code; with nhold at 0 or above it would
  // otherwise fall into the branch below. That branch also resets ndump, which is negative when
  // more records are to be held than exist: 2 buffered and 5 held gives -3.
  if (b->nbuffer <= 0) {
    *error = QZ_ERROR_BUFFER_EMPTY;
    *ndump = 0;
    status = QZ_FAILURE;
  } else if (*ndump <= 0) {
    *error = QZ_ERROR_NO_DATA_DUMPED;
    *ndump = 0;
    status = QZ_FAILURE;
  } else {
    // With 5 records and nhold 2, ndump is 3: records 0 to 2 go, oldest first, so the output keeps
    // the order in which they were read. Nothing in the loop leaves early, so the shift below can
    // count on all ndump slots being finished with.
    for (int i = 0; i < *ndump; i++) {
      int write_status = status;
      if (write && oqz_ptr != nullptr) write_status = qz_write_ping(verbose, oqz_ptr, b->buffer[i], error);
      // The record goes whether or not it could be written.
      const int release = qz_deall(verbose, sonarcore_ptr, &b->buffer[i], error);
      b->buffer[i] = nullptr;
      if (write)
        status = (release == QZ_SUCCESS && write_status == QZ_SUCCESS) ? QZ_SUCCESS : QZ_FAILURE;
      else
        status = release;
    }
    const int keep = b->nbuffer - *ndump;
    // Only the pointers and kinds move, not the stores themselves. Each source index lies above
    // its target (ndump is at least 1 here), so copying upwards does not overwrite an entry still
    // to be moved. In the example above, 3 and 4 go to 0 and 1.
    for (int i = 0; i < keep; i++) {
      b->buffer[i] = b->buffer[*ndump + i];
      b->buffer_kind[i] = b->buffer_kind[*ndump + i];
    }
    // The vacated slots would otherwise still point at stores that now belong to lower slots.
    // qz_buffer_load fills the slot at nbuffer and releases whatever it finds there when a step
    // fails, so a stale pointer could cost a live record its store.
    for (int i = keep; i < b->nbuffer; i++) {
      b->buffer[i] = nullptr;
      b->buffer_kind[i] = QZ_DATA_NONE;
    }
    b->nbuffer = keep;
  }
  *nbuff = b->nbuffer;
  return status;
}

}  // namespace

extern "C" {

int qz_buffer_init(int verbose, void **buff_ptr, int *error) try {
  qz::trace::called(verbose, "qz_buffer_init");
  void *p = nullptr;
  int status = QZ_MALLOCD(verbose, sizeof(qz_buffer), &p, error);
  if (status == QZ_SUCCESS) {
    // Zeroing makes nbuffer 0, which is what marks the window as empty for the id checks, the load
    // and the close.
    std::memset(p, 0, sizeof(qz_buffer));
    *buff_ptr = p;
  } else {
    *buff_ptr = nullptr;
  }
  qz::trace::completed(verbose, "qz_buffer_init");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_close(int verbose, void **buff_ptr, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qz_buffer_close");
  int status = QZ_SUCCESS;
  // Closing a buffer that is already null succeeds and does nothing, so a second close through the
  // same pointer is harmless.
  if (qz_buffer *b = buffer_of(*buff_ptr); b != nullptr) {
    // The stores go before the buffer, since its slots hold the pointers to them. They are
    // released through sonarcore_ptr, so the buffer has to be closed while that descriptor is
    // still open.
    for (int i = 0; i < b->nbuffer; i++) status = qz_deall(verbose, sonarcore_ptr, &b->buffer[i], error);
    const int freed = QZ_FREED(verbose, buff_ptr, error);
    status = (status == QZ_SUCCESS && freed == QZ_SUCCESS) ? QZ_SUCCESS : QZ_FAILURE;
  }
  *buff_ptr = nullptr;
  qz::trace::completed(verbose, "qz_buffer_close");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_load(int verbose, void *buff_ptr, void *sonarcore_ptr, int nwant, int *nload, int *nbuff,
                   int *error) try {
  // Each round reads one record into the descriptor's own store and copies it into a new store at
  // the end of the window. The copy is needed because the next read uses the same own store again.
  // Records of whatever kind are kept, with their kind beside them.
  qz::trace::called(verbose, "qz_buffer_load");
  qz_buffer *b = buffer_of(buff_ptr);
  qz_io_descriptor *d = qz::access::descriptor(sonarcore_ptr);
  *nload = 0;
  *error = QZ_ERROR_NONE;
  if (b == nullptr || d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  // nwant is the size the window should reach, not the number of records to add: with 4 buffered
  // and nwant 10, at most 6 are loaded. The result is zero or negative when the window is already
  // that large, and the loop then does not run.
  const int nget = std::min(nwant, QZ_BUFFER_MAX) - b->nbuffer;
  int status = QZ_SUCCESS;
  while (*nload < nget) {
    int kind = 0;
    const int read = qz_read_ping(verbose, sonarcore_ptr, d->own_store, &kind, error);
    status = (status == QZ_SUCCESS && read == QZ_SUCCESS) ? QZ_SUCCESS : QZ_FAILURE;
    if (*error < 0) qz_notice_log_error(verbose, sonarcore_ptr, *error);
    // A time gap says something about the spacing of pings, not about the record, so the record is
    // kept like any other. The code is cleared only after the notice check above has seen it.
    if (*error == QZ_ERROR_TIME_GAP) {
      *error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
    }
    // A record that came with another negative code is not stored, and since only positive codes
    // stop the loop, reading goes on with the next one.
    if (*error == QZ_ERROR_NONE && d->own_store != nullptr) {
      // The slot lies just past the counted records, and nbuffer grows only after both the
      // allocation and the copy succeed, so a half-made record never gets a valid id.
      void **slot = &b->buffer[b->nbuffer];
      status = qz_alloc(verbose, sonarcore_ptr, slot, error);
      if (status == QZ_SUCCESS) status = qz_copyrecord(verbose, sonarcore_ptr, d->own_store, *slot, error);
      if (status == QZ_SUCCESS) {
        b->buffer_kind[b->nbuffer] = kind;
        b->nbuffer++;
        (*nload)++;
      } else if (*slot != nullptr) {
        // A store that could not be filled is not kept.
        int e = QZ_ERROR_NONE;
        // The release reports into a code of its own, so that the reason for the failed allocation
        // or copy stays in *error for the tests below.
        qz_deall(verbose, sonarcore_ptr, slot, &e);
        *slot = nullptr;
      }
    }
    if (*error > 0) break;
    if (status != QZ_SUCCESS && *error == QZ_ERROR_NONE) {
      // A failure without a code would repeat forever.
      *error = QZ_ERROR_NO_MEMORY;
      break;
    }
  }
  *nbuff = b->nbuffer;
  // A load that stored anything counts as a success, even if an error ended it early: that code is
  // dropped here, and the caller sees only that nload is smaller than expected.
  if (*nload > 0) {
    *error = QZ_ERROR_NONE;
    status = QZ_SUCCESS;
  } else if (nwant <= 0) {
    *error = QZ_ERROR_NO_DATA_REQUESTED;
    // This case is tested before nget because an nwant of 0 or less makes nget 0 or less as well
    // and would be reported as a full buffer.
    status = QZ_FAILURE;
  } else if (nget <= 0) {
    *error = QZ_ERROR_BUFFER_FULL;
    // Full is measured against nwant as well as QZ_BUFFER_MAX: 3 records buffered and nwant 3 ends
    // here too.
    status = QZ_FAILURE;
  } else if (*error <= 0) {
    *error = QZ_ERROR_NO_DATA_LOADED;
    status = QZ_FAILURE;
  } else {
    // The positive code that stopped the load before its first record is passed on unchanged.
    status = QZ_FAILURE;
  }
  qz::trace::completed(verbose, "qz_buffer_load");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_dump(int verbose, void *buff_ptr, void *sonarcore_ptr, void *oqz_ptr, int nhold, int *ndump, int *nbuff,
                   int *error) try {
  qz::trace::called(verbose, "qz_buffer_dump");
  // A negative nhold counts as 0 and empties the window. Without an output descriptor the records
  // are released unwritten.
  const int status = release_oldest(verbose, buffer_of(buff_ptr), sonarcore_ptr, oqz_ptr, true, std::max(nhold, 0),
                                    ndump, nbuff, error);
  qz::trace::completed(verbose, "qz_buffer_dump");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_clear(int verbose, void *buff_ptr, void *sonarcore_ptr, int nhold, int *ndump, int *nbuff,
                    int *error) try {
  qz::trace::called(verbose, "qz_buffer_clear");
  const int status = release_oldest(verbose, buffer_of(buff_ptr), sonarcore_ptr, nullptr, false, std::max(nhold, 0),
                                    ndump, nbuff, error);
  qz::trace::completed(verbose, "qz_buffer_clear");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_extract(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, int *kind, int time_i[7],
                      double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                      int *namp, int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                      double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                      int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  if (!valid_id(b, id)) {
    *kind = QZ_DATA_NONE;
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  *kind = b->buffer_kind[id];
  *error = QZ_ERROR_NONE;
  // kind goes on by address, already holding the kind noted at load time.
  return qz_extract(verbose, sonarcore_ptr, b->buffer[id], kind, time_i, time_d, navlon, navlat, speed, heading, nbath,
                    namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack,
                    comment, error);
}
QZ_ENTRY_CATCH(error)

int qz_buffer_extract_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, int *kind, int time_i[7],
                          double *time_d, double *navlon, double *navlat, double *speed, double *heading, double *draft,
                          double *roll, double *pitch, double *heave, int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  if (!valid_id(b, id)) {
    *kind = QZ_DATA_NONE;
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  *kind = b->buffer_kind[id];
  *error = QZ_ERROR_NONE;
  return qz_extract_nav(verbose, sonarcore_ptr, b->buffer[id], kind, time_i, time_d, navlon, navlat, speed, heading,
                        draft, roll, pitch, heave, error);
}
QZ_ENTRY_CATCH(error)

int qz_buffer_get_next_data(int verbose, void *buff_ptr, void *sonarcore_ptr, int start, int *id, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                            int *namp, int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                            double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                            int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  // The search includes start itself, so a caller walking the window passes the last id plus 1. A
  // negative start begins at the oldest record, and a null buffer ends like an exhausted one, with
  // id -1.
  for (int i = std::max(start, 0); b != nullptr && i < b->nbuffer; i++) {
    if (b->buffer_kind[i] != QZ_DATA_DATA) continue;
    *id = i;
    int kind = 0;
    // The extraction needs somewhere to put a comment, but this function has no such output, so
    // the text is dropped.
    char comment[QZ_COMMENT_MAXLINE] = {0};
    return qz_buffer_extract(verbose, buff_ptr, sonarcore_ptr, i, &kind, time_i, time_d, navlon, navlat, speed, heading,
                             nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack,
                             ssalongtrack, comment, error);
  }
  *id = -1;
  *error = QZ_ERROR_NO_MORE_DATA;
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_get_next_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int start, int *id, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           double *draft, double *roll, double *pitch, double *heave, int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  const qz_io_descriptor *d = qz::access::descriptor(sonarcore_ptr);
  for (int i = std::max(start, 0); b != nullptr && d != nullptr && i < b->nbuffer; i++) {
    // The descriptor names the record kind that carries navigation. Where that is not
    // QZ_DATA_DATA, survey pings are passed over here.
    if (b->buffer_kind[i] != d->nav_source) continue;
    *id = i;
    int kind = 0;
    return qz_buffer_extract_nav(verbose, buff_ptr, sonarcore_ptr, i, &kind, time_i, time_d, navlon, navlat, speed,
                                 heading, draft, roll, pitch, heave, error);
  }
  *id = -1;
  *error = QZ_ERROR_NO_MORE_DATA;
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_insert(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, const int time_i[7], double time_d,
                     double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                     const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                     const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                     const double *ssalongtrack, const char *comment, int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  if (!valid_id(b, id)) {
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  // The values go into the buffered store itself, so a later dump writes the changed record. The
  // const on b covers the slots, not the stores they point to. The kind is the one noted at load
  // time; the caller cannot change it.
  return qz_insert(verbose, sonarcore_ptr, b->buffer[id], b->buffer_kind[id], time_i, time_d, navlon, navlat, speed,
                   heading, nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack,
                   ssalongtrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qz_buffer_insert_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, const int time_i[7], double time_d,
                         double navlon, double navlat, double speed, double heading, double draft, double roll,
                         double pitch, double heave, int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  if (!valid_id(b, id)) {
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  return qz_insert_nav(verbose, sonarcore_ptr, b->buffer[id], time_i, time_d, navlon, navlat, speed, heading, draft,
                       roll, pitch, heave, error);
}
QZ_ENTRY_CATCH(error)

int qz_buffer_get_kind(int, void *buff_ptr, void *, int id, int *kind, int *error) try {
  const qz_buffer *b = buffer_of(buff_ptr);
  // With a bad id *kind keeps its old value, unlike in the extract functions, which set it to
  // QZ_DATA_NONE.
  if (!valid_id(b, id)) {
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  *kind = b->buffer_kind[id];
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_buffer_get_ptr(int, void *buff_ptr, void *, int id, void **store_ptr, int *error) try {
  // The caller gets the buffer's own pointer, not a copy, and must not release it. It stays good
  // when the record moves to a lower id, since only pointers move, but not after a dump, clear or
  // close releases that record.
  const qz_buffer *b = buffer_of(buff_ptr);
  if (!valid_id(b, id)) {
    *error = QZ_ERROR_BAD_BUFFER_ID;
    return QZ_FAILURE;
  }
  *store_ptr = b->buffer[id];
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
