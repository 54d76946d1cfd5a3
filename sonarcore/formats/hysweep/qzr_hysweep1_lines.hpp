// The lines of HSX text files (format 201): each record line's fields with
// their parse rule, the store field the reader fills and the writer's
// printf piece, in one table that the reader and the writer share.
//
//   const Line *line = find_line("POS");
//   Values v;  int n = parse_fields(*line, text + 4, v);   // fields converted
//   assign(*line, v, n, store);                            // into the store
//   format_values(*line, values_of(*line, store), buf);   // "POS %d %.3f %.2f %.2f\r\n"
#ifndef SONARCORE_FORMATS_GENERIC_QZR_HYSWEEP1_LINES_HPP
#define SONARCORE_FORMATS_GENERIC_QZR_HYSWEEP1_LINES_HPP

#include <cstdint>
#include <cstddef>
#include <string_view>

#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/io/qz_text_format.hpp"

namespace qz::hsx {

enum class Rule : uint8_t { Dec, Int, Hex };

// One field of a record line. At most one target is set; a field without a
// target is read and dropped, and the writer prints `write` as it stands.
struct Field {
  Rule rule;
  const char *write;  // printf piece of the writer ("%d", "%.3f", "%x", ...)
  qz::text::Conversion conversion;  // of `write`, for a field with a target
  int qzsys_hysweep::*si = nullptr;
  double qzsys_hysweep::*sd = nullptr;
  int qzsys_hysweep_device::*di = nullptr;
  double qzsys_hysweep_device::*dd = nullptr;
  int qzsys_hysweep_offset::*oi = nullptr;
  double qzsys_hysweep_offset::*od = nullptr;
};

inline constexpr int kMaxFields = 13;

enum class Target : uint8_t {
  Store,   // fields of the store
  Device,  // fields of the device named by field 0
  Offset,  // the next offset of the device named by field 0
};

struct Line {
  std::string_view code;
  Target target;
  bool device_checked;  // field 0 is a device number that must be 0 to 11
  int required;         // fields that must convert
  int nfields;
  Field fields[kMaxFields];
};

// Record lines with numeric fields. FTP, VER, TND, INF, DEV, PRI, PRJ, EOH,
// COM and the ignored codes are read by hand; their writer formats follow.
const Line *find_line(std::string_view code);

inline constexpr const char *kWriteFtp = "FTP %s\r\n";
inline constexpr const char *kWriteVer = "VER %s\r\n";
inline constexpr const char *kWriteTnd = "TND %2.2d:%2.2d:%2.2d %2.2d/%2.2d/%4.4d\r\n";
inline constexpr const char *kWriteInf = "INF \"%s\" \"%s\" \"%s\" \"%s\" %.2f %.2f %.2f\r\n";
inline constexpr const char *kWriteDev = "DEV %d %d \"%s\"\r\n";
inline constexpr const char *kWritePri = "PRI %d\r\n";
inline constexpr const char *kWritePrj = "PRJ %s\r\n";
inline constexpr const char *kWriteEoh = "EOH\r\n";
inline constexpr const char *kWriteCom = "COM %s\r\n";

// Codes recognised and ignored.
bool is_ignored(std::string_view code);

union Value {
  double d;
  int i;
};
struct Values {
  Value v[kMaxFields];
};

// Converts the fields of `text` (the line from its fifth character) by the
// line's rules, at most line.nfields; returns how many converted before the
// first that did not. `surplus` (when given) tells whether text follows.
int parse_fields(const Line &line, const char *text, Values &out, bool *surplus = nullptr);

// Stores converted values in the store, or in device/offset fields of the
// device named by value 0 (which the caller has checked).
void assign(const Line &line, const Values &v, int count, qzsys_hysweep &s);

// The values of a record line as the writer takes them: from the store, or
// from `device` and `offset` for device lines.
Values values_of(const Line &line, const qzsys_hysweep &s, const qzsys_hysweep_device *device = nullptr,
                 const qzsys_hysweep_offset *offset = nullptr);

// Writes the record line (code, the values by the fields' pieces, "\r\n")
// into out, which holds kLineMax bytes; returns its length. With `open` the
// line is left without its end, for values that follow.
inline constexpr size_t kLineMax = 8192;
size_t format_values(const Line &line, const Values &v, char *out, bool open = false);

// Number scanning of the lines: one number by rule, its end in *end.
bool scan_int(const char *&p, int &value);
bool scan_hex(const char *&p, int &value);
bool scan_dec(const char *&p, double &value);

}  // namespace qz::hsx

#endif
