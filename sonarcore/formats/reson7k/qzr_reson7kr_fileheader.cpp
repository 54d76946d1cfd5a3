// Format 88 file header record (7200): reader, writer and dumps.
//
// Record data (from byte 64 as written):
//   OFFSET SIZE  FIELD
//   0      16    file_identifier (raw bytes)
//   16     2     version                 18   2   reserved
//   20     16    session_identifier      36   4   record_data_size
//   40     4     number_subsystems (at most 10 here)
//   44     64    recording_name          108  16  recording_version
//   124    64    user_defined_name       188  128 notes
//   316    6 x n subsystem entries: device_identifier u32, system_enumerator u16
// Written length: 384 + 6 x number_subsystems. Optional data is neither read
// nor written.
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// This is the sum of the fields walked by fixed_fields: 16 + 2 + 2 + 16 + 4 + 4 + 64 + 16 + 64 +
// 128 = 316. The writer computes its record length from it, so adding or resizing a field there
// means changing this number too.
constexpr std::size_t kFixedBytes = 316;
constexpr std::size_t kEntryBytes = 6;

// The reader, the writer and the dump each pass their own walker over this single list, so the
// order of the calls is the byte order of the record. Moving a line changes what is read and
// written, not only how the dump looks.
template <typename Walk, typename F>
void fixed_fields(Walk &&io, F &f) {
  io("file_identifier", f.file_identifier);
  io("version", f.version);
  io("reserved", f.reserved);
  io("session_identifier", f.session_identifier);
  io("record_data_size", f.record_data_size);
  io("number_subsystems", f.number_subsystems);
  io("recording_name", f.recording_name);
  io("recording_version", f.recording_version);
  io("user_defined_name", f.user_defined_name);
  io("notes", f.notes);
}

template <typename Walk, typename S>
void entry_fields(Walk &&io, S &s) {
  io("device_identifier", s.device_identifier);
  io("system_enumerator", s.system_enumerator);
}

// The identifier is raw bytes, dumped in hexadecimal.
struct PrintIdentifierInHex : Print {
  // Hides the base operator and chooses by type, not by name: a uint8_t[16] field is printed byte
  // by byte, and a field of another type goes on to Print.
  template <typename T>
  void operator()(const char *name, const T &v) const {
    if constexpr (std::is_same_v<T, uint8_t[16]>) {
      std::fprintf(stderr, "%s     %s:            0x", prefix, name);
      for (std::size_t i = 0; i < sizeof(T); ++i) std::fprintf(stderr, "%hhx", v[i]);
      std::fprintf(stderr, "\n");
    } else {
      Print::operator()(name, v);
    }
  }
};

}  // namespace

extern "C" {

int qzr_reson7kr_rd_fileheader(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  qzsys_reson7k_fileheader &f = store->fileheader;
  const int status = read_record(
      verbose, buffer, store, f.header, QZ_DATA_HEADER,
      [&](qz::r7k::Cursor &c) {
        fixed_fields(Decode{c}, f);
        // The count comes from the data, so it is tested against both the fixed subsystem array
        // and the bytes left before the loop uses it; 10 entries need 60 bytes. On refusal the
        // count is zeroed, so that a later dump or write of this structure does not walk entries
        // that were never decoded.
        if (f.number_subsystems > QZSYS_RESON7K_MAX_SUBSYSTEMS || !c.fits(f.number_subsystems, kEntryBytes)) {
          f.number_subsystems = 0;
          return false;
        }
        for (uint32_t i = 0; i < f.number_subsystems; ++i) entry_fields(Decode{c}, f.subsystem[i]);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_fileheader(verbose, &f, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_fileheader(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                               int *size, int *error) try {
  qzsys_reson7k_fileheader &f = store->fileheader;
  // A header that already belongs to a file header record keeps its time and device fields. One
  // left over from another record type is blanked first, so that none of its values end up in the
  // 7200 record.
  if (f.header.record_type_id != R7KRECID_7kFileHeader) {
    f.header = qzsys_reson7k_header{};
    f.header.record_type_id = R7KRECID_7kFileHeader;
  }
  // The optional data of a file header read is not written back.
  f.header.opt_data_offset = 0;
  f.header.opt_data_id = 0;
  // Must come before the length is computed and the entries are walked, because both use the count
  // as it stands.
  if (f.number_subsystems > QZSYS_RESON7K_MAX_SUBSYSTEMS) {
    *size = 0;
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  if (verbose >= 2) qzsys_reson7k_print_fileheader(verbose, &f, error);
  // With two subsystems this gives 64 + 316 + 12 + 4 = 396 bytes.
  const std::size_t length =
      qz::r7k::kHeaderBytes + kFixedBytes + kEntryBytes * f.number_subsystems + qz::r7k::kChecksumBytes;
  return write_record(
      verbose, bufferalloc, bufferptr, f.header, length,
      [&](auto &w) {
        fixed_fields(Encode{w}, f);
        for (uint32_t i = 0; i < f.number_subsystems; ++i) entry_fields(Encode{w}, f.subsystem[i]);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_fileheader(int verbose, const qzsys_reson7k_fileheader *fileheader, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_fileheader";
  const char *prefix = print_open(verbose, func, "fileheader", fileheader, fileheader->header);
  // The outer braces build the derived printer and the inner ones its Print base, which holds the
  // prefix.
  fixed_fields(PrintIdentifierInHex{{prefix}}, *fileheader);
  // The dump can be handed a structure that neither the reader nor the writer has checked, so the
  // count is capped at the array size here as well.
  const uint32_t n = fileheader->number_subsystems < QZSYS_RESON7K_MAX_SUBSYSTEMS ? fileheader->number_subsystems
                                                                                  : QZSYS_RESON7K_MAX_SUBSYSTEMS;
  for (uint32_t i = 0; i < n; ++i) entry_fields(Print{prefix}, fileheader->subsystem[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_subsystem(int verbose, const qzsys_reson7k_subsystem *subsystem, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_subsystem";
  const char *prefix = verbose >= 2 ? "dbg2  " : "  ";
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", func);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
    std::fprintf(stderr, "dbg2       subsystem:  %p\n", static_cast<const void *>(subsystem));
  }
  entry_fields(Print{prefix}, *subsystem);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
