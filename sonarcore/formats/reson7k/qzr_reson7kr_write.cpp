// Format 88 writing road: a file header first, then a survey ping as its
// records in fixed order, or the one record the store holds.
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/formats/reson7k/qzr_reson7kr_records.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_open.h"

namespace {

using namespace qz::reson7k;

// Appends the first `size` bytes of the descriptor's buffer. The pointer is read from its slot in
// the descriptor, so a caller stores it there before the call.
int put_record(int verbose, qz_io_descriptor *d, int size, int *error) {
  std::size_t n = static_cast<std::size_t>(size);
  return qz_fileio_put(verbose, d, static_cast<const char *>(saved_ptr(d, kBuffer)), &n, error);
}

// Encodes with `write` into the descriptor's buffer and appends the record.
int write_one(int verbose, qz_io_descriptor *d, qzsys_reson7k &store, qzr_reson7kr_writer_t write, int *error) {
  int size = 0;
  auto *buffer = static_cast<unsigned char *>(saved_ptr(d, kBuffer));
  // The encoder gets the addresses of the pointer and of its capacity, so it may put another block
  // in place. The slot takes the pointer back before the status is tested, or a failure could
  // leave a stale one there.
  const int status = write(verbose, &saved(d, kBufferAlloc), &buffer, &store, &size, error);
  saved_ptr(d, kBuffer) = buffer;
  if (status != QZ_SUCCESS) return status;
  return put_record(verbose, d, size, error);
}

}  // namespace

extern "C" {

int qzr_reson7kr_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &store = *static_cast<qzsys_reson7k *>(store_ptr);
  *error = QZ_ERROR_NONE;

  // A header goes out when the store holds one, and also ahead of the first record written through
  // a descriptor whose header count is still 0.
  if (store.type == R7KRECID_7kFileHeader || saved(d, kFileheaderCount) == 0) {
    int size = 0;
    auto *buffer = static_cast<unsigned char *>(saved_ptr(d, kBuffer));
    int status = qzr_reson7kr_wr_fileheader(verbose, &saved(d, kBufferAlloc), &buffer, &store, &size, error);
    saved_ptr(d, kBuffer) = buffer;
    saved(d, kFileheaderCount)++;
    if (status != QZ_SUCCESS) return status;
    status = put_record(verbose, d, size, error);
    store.nrec_fileheader++;
    if (status != QZ_SUCCESS) return status;
  }

  if (store.kind == QZ_DATA_DATA) {
    for (const uint32_t type : kPingWriteOrder) {
      const RecordEntry *entry = record_entry(type, 0, 0);
      // Records the ping does not hold have a presence flag of 0 and are passed over, so a ping
      // may lack some of the ordered types.
      if (entry == nullptr || entry->flag == nullptr || store.*(entry->flag) == 0) continue;
      // `type` follows the record being encoded, so after a ping it names the last one tried.
      store.type = static_cast<int>(type);
      if (entry->write == nullptr) {
        *error = QZ_ERROR_BAD_WRITE_KIND;
        return QZ_FAILURE;
      }
      const int status = write_one(verbose, d, store, entry->write, error);
      if (status != QZ_SUCCESS) return status;
    }
    return QZ_SUCCESS;
  }

  // The header was already put out above; going on would treat it as a record of its own.
  if (store.type == R7KRECID_7kFileHeader) return QZ_SUCCESS;
  const RecordEntry *entry = write_entry(store);
  // An entry with a presence flag belongs to a ping and is accepted here only when marked
  // `write_alone`.
  if (entry == nullptr || entry->write == nullptr || (entry->flag != nullptr && !entry->write_alone)) {
    std::fprintf(stderr, "call nothing bad kind: %d type %x\n", store.kind, static_cast<unsigned>(store.type));
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  return write_one(verbose, d, store, entry->write, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_reson7kr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qzr_reson7kr_wr_data(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
