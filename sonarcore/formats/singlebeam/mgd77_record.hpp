// The 120-character MGD77 data record, shared by the fixed-record formats
// 161 and 173: the work record both keep between file and store, the column
// table both directions use, and the header-sequence rule.
#ifndef SONARCORE_FORMATS_SINGLEBEAM_MGD77_RECORD_HPP
#define SONARCORE_FORMATS_SINGLEBEAM_MGD77_RECORD_HPP

#include <cstddef>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_io.h"

namespace qz::mgd77 {

inline constexpr size_t kRecord = 120;
inline constexpr size_t kIdEnd = 9;  // the survey identifier: columns 2 to 9 (1 to 8 from 0)
inline constexpr int kHeaderRecords = 16;
inline constexpr int kSaveHeaderCount = 0;  // save_int entry of the header count

struct Record {
  int kind;
  char survey_id[8];
  double time_d;
  int time_i[7];
  int timezone;
  double longitude, latitude;
  double heading, speed;
  int pos_type, nav_qualco;
  double roll, pitch, heave;
  int flag;
  double tt, bath;
  int bat_cpco, bat_typco;
  double mag_tot, mag_tot2, mag_res;
  int mag_ressen;
  double mag_dicorr, mag_sdepth, gra_obs, eotvos, freeair;
  int seismic_line, seismic_shot;
  size_t comment_used;  // see qz::singlebeam::clear_record
  char comment[QZSYS_SINGLEBEAM_COMMENT_LENGTH];
};

// The cleared record: numbers 0 except the codes that mean "unknown".
// Only the used part of the comment is cleared, so a data record does not
// pay for the whole comment.
void clear(Record &r);

// Kind of a record from its first character, counting header sequences in
// the descriptor; header records need their text set by the caller.
int classify(qz_io_descriptor &d, char first);

// Decodes a data record of layout "5" or "3" from 120 characters. It sets
// every member of r, so the record needs no clear() first.
void decode(const char *rec, Record &r);

// True when none of the 120 characters at rec is `a` or `b`: the test that
// a record in a stream's buffer can be read where it stands.
bool free_of(const char *rec, char a, char b);

// Encodes a data record in layout "5" into 120 characters.
void encode(const Record &r, char *rec);

// Copies between the work record and the store; `comment` bytes of the
// comment travel (the rest of the store's comment is cleared on reading).
void to_store(const Record &r, qzsys_singlebeam &s, size_t comment);
void from_store(const qzsys_singlebeam &s, Record &r, size_t comment);

// The slot bodies of the two 120-character formats, around each format's
// own record reader and writer.
using RecordReader = int (*)(qz_io_descriptor &d, Record &r, int *error);
using RecordWriter = int (*)(qz_io_descriptor &d, const Record &r, int *error);
int alloc_work(int verbose, qz_io_descriptor &d, int *error);
int free_work(int verbose, qz_io_descriptor &d, int *error);
int read_slot(qz_io_descriptor &d, void *store_ptr, RecordReader read, size_t comment, int *error);
int write_slot(qz_io_descriptor &d, void *store_ptr, RecordWriter write, size_t comment, int *error);

}  // namespace qz::mgd77

#endif
