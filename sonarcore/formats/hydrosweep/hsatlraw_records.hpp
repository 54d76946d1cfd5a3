// Records of the raw text Hydrosweep DS format 21 (see
// qzr_hsatlraw_records.cpp): line reads, label types, record readers and the
// record writer, used by the format's driver.
#ifndef SONARCORE_FORMATS_ATLAS_HSATLRAW_RECORDS_HPP
#define SONARCORE_FORMATS_ATLAS_HSATLRAW_RECORDS_HPP

#include <cstddef>
#include <cstdio>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/qzsys_hsds.h"

namespace qz::hsatlraw {

using hsds::Output;

// Label types, numbered as the label table.
enum LabelType {
  kNone = 0,
  kRawLine = 1,
  kHydi = 2,
  kPara = 3,
  kPosi = 4,
  kEich = 5,
  kMess = 6,
  kSlzt = 7,
  kCtds = 8,
  kAmpl = 9,
  kCmnt = 10,
  kLabelCount = 11,
};

// Characters of a line that are kept; the rest of a longer line is dropped.
constexpr int kLineMax = 199;

struct Line {
  char text[kLineMax + 1];
  // The line's characters: where the stream holds them (valid until its next
  // read) or, for a line split across a refill, in text.
  const char *chars;
  int readable;  // bytes that may be loaded from chars, at least length + 1
  int length;    // after trailing newline, carriage-return and blank characters are removed
  int full;      // before the trailing blanks are removed: the columns the line had
  long bytes;    // every byte read into this line so far, short lines included
};

// The header columns (position and time) last read into a record being
// assembled: the next record of the same ping mostly repeats them, and the
// same text gives the same values, so they are not read again. Forgotten
// when a new record begins.
struct SeenHeader {
  static constexpr int kWidth = 38;
  char text[kWidth];
  bool valid;
};

// The text a table of columns last read and the values it gave: a line
// that repeats the text gives the same values, which are then copied rather
// than read again. Kept for the settings line only; motion and heading lines
// change from ping to ping.
struct SeenColumns {
  static constexpr int kText = 64;    // widest text held
  static constexpr int kFields = 24;  // most fields of a table
  int length = -1;                    // characters held; -1 for none yet
  char text[kText];
  unsigned char values[kFields][8];
};

// What a reader of records keeps of the lines read before.
struct Seen {
  SeenHeader header;  // forgotten when a record begins
  SeenColumns ampl;
};

// Reads the next whole line of at least min_length characters (its newline
// counted); shorter lines are skipped. 0, or 4 at the end of the file.
int read_line(std::FILE *fp, int min_length, Line &line);

// The line's characters in text, NUL-terminated.
const char *terminated(Line &line);

// Label type of a line (kRawLine when it carries no label) and its shift.
int classify(const Line &line, int *shift);

const char *label_text(int type);

// Reads the lines of a record of `type` that follow its label line into `s`:
// 0, -9 for an unintelligible record, 4 at the end of the file.
int read_record(std::FILE *fp, int type, int shift, qzsys_hsds &s, Line &line, Seen &seen);

// The records of the store's kind; false for a kind that has none.
bool write_record(Output &out, const qzsys_hsds &s);

}  // namespace qz::hsatlraw

#endif
