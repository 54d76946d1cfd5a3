// Formats 56 and 57: installation start ("I") and stop ("i") datagrams, which
// also carry comments (a start datagram of date 0 with a "COM=" item).
//
// Body, offsets from the first byte after the model number:
//   OFFSET  SIZE  MEANING
//   0       4     date yyyymmdd (par_date)
//   4       4     ms since midnight (par_msec)
//   8       2     survey line number (par_line_num)
//   10      2     serial number of head 1 (par_serial_1)
//   12      2     serial number of head 2, 0 when none (par_serial_2)
//   14      t     items "KEY=value," ... and one more comma when written
//   14+t    0/1   NUL pad making the length field even
//           1     ETX, then the 2-byte checksum
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em_install_items.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

constexpr std::size_t kInstallHeader = 14;
constexpr std::size_t kItemMax = 2048;  // item buffer, with its comma and a terminator
constexpr std::size_t kNumberMax = 199;  // characters a number is parsed from

using eminstall::Conv;
using eminstall::Key;
using eminstall::text_byte;

// Numbers are parsed from at most their first 199 characters; a one-character
// pair takes the item's comma as its second.
constexpr eminstall::ValueRules kRules{kNumberMax, ','};

#define QZ_PAR(name) offsetof(qzsys_simrad2, name)

// Every key, in the order the writer emits them.
constexpr Key kKeys[] = {
    {"WLZ=", Conv::Double, QZ_PAR(par_wlz), 0},   {"SMH=", Conv::Int, QZ_PAR(par_smh), 0},
    {"S1Z=", Conv::Double, QZ_PAR(par_s1z), 0},   {"S1X=", Conv::Double, QZ_PAR(par_s1x), 0},
    {"S1Y=", Conv::Double, QZ_PAR(par_s1y), 0},   {"S1H=", Conv::Double, QZ_PAR(par_s1h), 0},
    {"S1R=", Conv::Double, QZ_PAR(par_s1r), 0},   {"S1P=", Conv::Double, QZ_PAR(par_s1p), 0},
    {"S1N=", Conv::Int, QZ_PAR(par_s1n), 0},      {"S2Z=", Conv::Double, QZ_PAR(par_s2z), 0},
    {"S2X=", Conv::Double, QZ_PAR(par_s2x), 0},   {"S2Y=", Conv::Double, QZ_PAR(par_s2y), 0},
    {"S2H=", Conv::Double, QZ_PAR(par_s2h), 0},   {"S2R=", Conv::Double, QZ_PAR(par_s2r), 0},
    {"S2P=", Conv::Double, QZ_PAR(par_s2p), 0},   {"S2N=", Conv::Int, QZ_PAR(par_s2n), 0},
    {"GO1=", Conv::Double, QZ_PAR(par_go1), 0},   {"GO2=", Conv::Double, QZ_PAR(par_go2), 0},
    {"TSV=", Conv::Text, QZ_PAR(par_tsv), 15},    {"RSV=", Conv::Text, QZ_PAR(par_rsv), 15},
    {"BSV=", Conv::Text, QZ_PAR(par_bsv), 15},    {"PSV=", Conv::Text, QZ_PAR(par_psv), 15},
    {"OSV=", Conv::Text, QZ_PAR(par_osv), 15},    {"DSD=", Conv::Double, QZ_PAR(par_dsd), 0},
    {"DSO=", Conv::Double, QZ_PAR(par_dso), 0},   {"DSF=", Conv::Double, QZ_PAR(par_dsf), 0},
    {"DSH=", Conv::TwoChars, QZ_PAR(par_dsh), 2}, {"APS=", Conv::Int, QZ_PAR(par_aps), 0},
    {"P1M=", Conv::Int, QZ_PAR(par_p1m), 0},      {"P1T=", Conv::Int, QZ_PAR(par_p1t), 0},
    {"P1Z=", Conv::Double, QZ_PAR(par_p1z), 0},   {"P1X=", Conv::Double, QZ_PAR(par_p1x), 0},
    {"P1Y=", Conv::Double, QZ_PAR(par_p1y), 0},   {"P1D=", Conv::Double, QZ_PAR(par_p1d), 0},
    {"P1G=", Conv::Text, QZ_PAR(par_p1g), 15},    {"P2M=", Conv::Int, QZ_PAR(par_p2m), 0},
    {"P2T=", Conv::Int, QZ_PAR(par_p2t), 0},      {"P2Z=", Conv::Double, QZ_PAR(par_p2z), 0},
    {"P2X=", Conv::Double, QZ_PAR(par_p2x), 0},   {"P2Y=", Conv::Double, QZ_PAR(par_p2y), 0},
    {"P2D=", Conv::Double, QZ_PAR(par_p2d), 0},   {"P2G=", Conv::Text, QZ_PAR(par_p2g), 15},
    {"P3M=", Conv::Int, QZ_PAR(par_p3m), 0},      {"P3T=", Conv::Int, QZ_PAR(par_p3t), 0},
    {"P3Z=", Conv::Double, QZ_PAR(par_p3z), 0},   {"P3X=", Conv::Double, QZ_PAR(par_p3x), 0},
    {"P3Y=", Conv::Double, QZ_PAR(par_p3y), 0},   {"P3D=", Conv::Double, QZ_PAR(par_p3d), 0},
    {"P3G=", Conv::Text, QZ_PAR(par_p3g), 15},    {"MSZ=", Conv::Double, QZ_PAR(par_msz), 0},
    {"MSX=", Conv::Double, QZ_PAR(par_msx), 0},   {"MSY=", Conv::Double, QZ_PAR(par_msy), 0},
    {"MRP=", Conv::TwoChars, QZ_PAR(par_mrp), 2}, {"MSD=", Conv::Double, QZ_PAR(par_msd), 0},
    {"MSR=", Conv::Double, QZ_PAR(par_msr), 0},   {"MSP=", Conv::Double, QZ_PAR(par_msp), 0},
    {"MSG=", Conv::Double, QZ_PAR(par_msg), 0},   {"GCG=", Conv::Double, QZ_PAR(par_gcg), 0},
    {"CPR=", Conv::Text, QZ_PAR(par_cpr), 3},     {"ROP=", Conv::Text, QZ_PAR(par_rop), 255},
    {"SID=", Conv::Text, QZ_PAR(par_sid), 255},   {"PLL=", Conv::Text, QZ_PAR(par_pll), 255},
    {"COM=", Conv::Comment, QZ_PAR(par_com), 255},
};

#undef QZ_PAR

void set_value(qz_io_descriptor *d, qzsys_simrad2 *store, const Key &k, std::string_view value) {
  eminstall::set_value(reinterpret_cast<unsigned char *>(store), k, value, kRules);
  int version = 0;
  if (k.offset == offsetof(qzsys_simrad2, par_psv) && d != nullptr &&
      eminstall::version_of(store->par_psv, &version))
    d->save_int[kVersionSlot] = version;
}

void print_install(bool reading, const char *function, const qzsys_simrad2 &s) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       par_date:        %d\ndbg5       par_msec:        %d\n", s.par_date, s.par_msec);
  std::fprintf(stderr, "dbg5       par_line_num:    %d\n", s.par_line_num);
  std::fprintf(stderr, "dbg5       par_serial_1:    %d\ndbg5       par_serial_2:    %d\n", s.par_serial_1,
               s.par_serial_2);
  std::fprintf(stderr, "dbg5       par_psv:         %s\ndbg5       par_com:         %s\n", s.par_psv, s.par_com);
}

// Appends "KEY=value," items to a buffer of fixed room; remembers when one
// did not fit rather than cutting it.
class ItemText {
 public:
  explicit ItemText(std::size_t room) : room_(room) {}

  template <typename... A>
  void item(const char *fmt, A... args) {
    if (overflow_) return;
    const int n = std::snprintf(text_ + size_, room_ - size_ + 1, fmt, args...);
    if (n < 0 || size_ + static_cast<std::size_t>(n) > room_) {
      overflow_ = true;
      return;
    }
    size_ += static_cast<std::size_t>(n);
  }
  void key_text(const char *key, const char *value, std::size_t width) {
    char v[QZSYS_SIMRAD2_COMMENT_LENGTH];
    const std::size_t n = strnlen(value, width);
    std::memcpy(v, value, n);
    v[n] = '\0';
    item("%s%s,", key, v);
  }
  bool overflow() const { return overflow_; }
  std::size_t size() const { return size_; }
  const char *data() const { return text_; }

 private:
  char text_[kInstallMax + 1] = {};
  std::size_t size_ = 0;
  std::size_t room_;
  bool overflow_ = false;
};

void write_items(qzsys_simrad2 &s, ItemText &w) {
  w.item("WLZ=%.2f,", s.par_wlz);
  w.item("SMH=%d,", s.par_smh);
  w.item("S1Z=%.2f,", s.par_s1z);
  w.item("S1X=%.2f,", s.par_s1x);
  w.item("S1Y=%.2f,", s.par_s1y);
  w.item("S1H=%.2f,", s.par_s1h);
  w.item("S1R=%.2f,", s.par_s1r);
  w.item("S1P=%.2f,", s.par_s1p);
  if (s.par_s1n > 0) w.item("S1N=%d,", s.par_s1n);
  w.item("S2Z=%.2f,", s.par_s2z);
  w.item("S2X=%.2f,", s.par_s2x);
  w.item("S2Y=%.2f,", s.par_s2y);
  w.item("S2H=%.2f,", s.par_s2h);
  w.item("S2R=%.2f,", s.par_s2r);
  w.item("S2P=%.2f,", s.par_s2p);
  if (s.par_s2n > 0) w.item("S2N=%d,", s.par_s2n);
  if (s.par_go1 != 0.0) w.item("GO1=%.2f,", s.par_go1);
  if (s.par_go2 != 0.0) w.item("GO2=%.2f,", s.par_go2);
  w.key_text("TSV=", s.par_tsv, 15);
  if (s.par_rsv[0] != '\0') w.key_text("RSV=", s.par_rsv, 15);
  w.key_text("BSV=", s.par_bsv, 15);
  w.key_text("PSV=", s.par_psv, 15);
  w.key_text("OSV=", s.par_osv, 15);
  if (s.par_dsd != 0.0)
    w.item("DSD=%.1f,", s.par_dsd);
  else
    w.item("DSD=,");
  w.item("DSO=%.6f,", s.par_dso);
  w.item("DSF=%.6f,", s.par_dsf);
  // A NUL in the text would end the list for a reader: an unset character
  // is left out.
  w.key_text("DSH=", s.par_dsh, 2);
  w.item("APS=%d,", s.par_aps);
  struct Positioning {
    int n, m, t;
    double z, x, y, dly;
    const char *g;
  };
  const Positioning systems[] = {
      {1, s.par_p1m, s.par_p1t, s.par_p1z, s.par_p1x, s.par_p1y, s.par_p1d, s.par_p1g},
      {2, s.par_p2m, s.par_p2t, s.par_p2z, s.par_p2x, s.par_p2y, s.par_p2d, s.par_p2g},
      {3, s.par_p3m, s.par_p3t, s.par_p3z, s.par_p3x, s.par_p3y, s.par_p3d, s.par_p3g},
  };
  for (const Positioning &p : systems) {
    w.item("P%dM=%d,", p.n, p.m);
    w.item("P%dT=%d,", p.n, p.t);
    w.item("P%dZ=%.2f,", p.n, p.z);
    w.item("P%dX=%.2f,", p.n, p.x);
    w.item("P%dY=%.2f,", p.n, p.y);
    w.item("P%dD=%.1f,", p.n, p.dly);
    char key[8];
    std::snprintf(key, sizeof(key), "P%dG=", p.n);
    w.key_text(key, p.g, 15);
  }
  w.item("MSZ=%.2f,", s.par_msz);
  w.item("MSX=%.2f,", s.par_msx);
  w.item("MSY=%.2f,", s.par_msy);
  w.key_text("MRP=", s.par_mrp, 2);
  w.item("MSD=%.2f,", s.par_msd);
  w.item("MSR=%.2f,", s.par_msr);
  w.item("MSP=%.2f,", s.par_msp);
  w.item("MSG=%.2f,", s.par_msg);
  w.item("GCG=%.2f,", s.par_gcg);
  if (s.par_cpr[0] != '\0') w.key_text("CPR=", s.par_cpr, 3);
  if (s.par_rop[0] != '\0') w.key_text("ROP=", s.par_rop, 255);
  if (s.par_sid[0] != '\0') w.key_text("SID=", s.par_sid, 255);
  if (s.par_pll[0] != '\0') w.key_text("PLL=", s.par_pll, 255);
  if (s.par_com[0] != '\0') {
    // Commas would end the item early: they travel as '^', in the store too.
    for (std::size_t i = 0; i < sizeof(s.par_com) && s.par_com[i] != '\0'; ++i)
      if (s.par_com[i] == ',') s.par_com[i] = '^';
    w.key_text("COM=", s.par_com, 255);
  }
  w.item(",");
}

}  // namespace

int read_start(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend,
               int *error) {
  *goodend = 0;
  store->type = in.type;
  store->sonar = in.sonar;
  store->par_com[0] = '\0';
  if (in.size < kInstallHeader) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  io<int32_t>(dec, store->par_date);
  io<int32_t>(dec, store->par_msec);
  io<uint16_t>(dec, store->par_line_num);
  io<uint16_t>(dec, store->par_serial_1);
  io<uint16_t>(dec, store->par_serial_2);
  store->date = store->par_date;
  store->msec = store->par_msec;
  if (store->par_serial_1 != 0 && store->par_serial_2 != 0) store->numberheads = 2;

  // Items up to the first byte that cannot belong to the text. An item that
  // outgrows the item buffer is refused, and so is the record.
  const char *text = reinterpret_cast<const char *>(in.body);
  std::size_t pos = kInstallHeader;
  std::size_t start = pos;
  bool too_long = false;
  for (; pos < in.size && text_byte(in.body[pos]); ++pos) {
    if (pos - start + 1 >= kItemMax) too_long = true;
    if (in.body[pos] != ',') continue;
    const std::size_t len = pos - start;  // without the comma
    if (!too_long && len + 1 > 5) {
      const std::string_view item(text + start, len);
      for (const Key &k : kKeys)
        if (item.substr(0, 4) == k.key) {
          set_value(d, store, k, item.substr(4));
          break;
        }
    }
    start = pos + 1;
  }

  if (store->par_com[0] != '\0' && store->par_date == 0)
    store->kind = QZ_DATA_COMMENT;
  else
    store->kind = in.type == QZSYS_SIMRAD2_STOP ? QZ_DATA_STOP : QZ_DATA_START;

  // ETX where the list ended or within the two bytes after it.
  for (std::size_t i = pos; i < pos + 3 && i < in.size; ++i)
    if (in.body[i] == 0x03) {
      *goodend = 1;
      break;
    }
  if (verbose >= 5) print_install(true, "qzr_em300raw_rd_start", *store);
  if (too_long) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_start(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  if (store->type == 0) store->type = QZSYS_SIMRAD2_START;
  if (store->sonar == 0) store->sonar = QZSYS_SIMRAD2_EM300;
  const unsigned type_byte = store->type == QZSYS_SIMRAD2_STOP ? 'i' : 'I';

  // The whole datagram fits in 2048 bytes: 25 of them are frame and header,
  // so the text with its pad holds at most 2023.
  constexpr std::size_t kFrame = kHeaderSize + kInstallHeader + 3;
  ItemText items(kInstallMax - kFrame);
  write_items(*store, items);
  const std::size_t pad = items.size() % 2 == 0 ? 1 : 0;
  if (items.overflow() || kFrame + items.size() + pad > kInstallMax) return unintelligible(error);
  if (verbose >= 5) print_install(false, "qzr_em300raw_wr_start", *store);

  out.begin(type_byte, store->sonar);
  Encode enc{out};
  io<int32_t>(enc, store->par_date);
  io<int32_t>(enc, store->par_msec);
  io<uint16_t>(enc, store->par_line_num);
  io<uint16_t>(enc, store->par_serial_1);
  io<uint16_t>(enc, store->par_serial_2);
  out.bytes(items.data(), items.size());
  out.zeros(pad);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::em300
