// Format 58: installation start ("I") and stop ("i") datagrams, which also
// carry comments (a start datagram of date 0 with a "COM=" item).
//
// The body is a short binary header and a list of "KEY=value," items. The
// reader fills the par_ fields from the items it knows. The writer rebuilds
// the list from those fields, except that a list read from a file and not
// changed since is sent again as it was: the sonar's own key order, number
// formats and keys the store has no field for would otherwise be lost.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em_install_items.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Turns installation text into store fields and back. read_install takes the fixed header, cuts
// the text at commas and gives each token to parse_item, which finds its key in kKeys through the
// sorted index kKeyOrder and has eminstall::set_value store the value. It then keeps the raw text
// together with a hash of the fields. write_install_as takes the hash again: if it is equal the
// kept text is copied, otherwise write_items builds a new list through ItemWriter. install_codecs
// offers both directions to the dispatch tables.
constexpr std::size_t kInstallHeader = 14;  // date, msec, line, serial 1, serial 2
// A token may have up to 2047 bytes before its comma; read_install skips one of 2048 or more.
constexpr std::size_t kTokenMax = 2048;

using eminstall::Conv;
using eminstall::Key;
using eminstall::text_byte;

// Numbers are parsed from the whole token; a one-character pair gets a NUL.
constexpr eminstall::ValueRules kRules{kTokenMax, '\0'};

// The table holds byte offsets because the fields differ in type; the Conv value beside each
// offset tells how the bytes there are to be filled.
#define QZ_PAR(name) offsetof(qzsys_simrad3, name)

// Every key the reader knows. The writer has its own order and conditions.
constexpr Key kKeys[] = {
    {"WLZ=", Conv::Double, QZ_PAR(par_wlz), 0},   {"SMH=", Conv::Int, QZ_PAR(par_smh), 0},
    {"HUN=", Conv::Int, QZ_PAR(par_hun), 0},      {"HUT=", Conv::Double, QZ_PAR(par_hut), 0},
    {"TXS=", Conv::Int, QZ_PAR(par_txs), 0},      {"T2X=", Conv::Int, QZ_PAR(par_t2x), 0},
    {"R1S=", Conv::Int, QZ_PAR(par_r1s), 0},      {"R2S=", Conv::Int, QZ_PAR(par_r2s), 0},
    {"STC=", Conv::Int, QZ_PAR(par_stc), 0},      {"S0Z=", Conv::Double, QZ_PAR(par_s0z), 0},
    {"S0X=", Conv::Double, QZ_PAR(par_s0x), 0},   {"S0Y=", Conv::Double, QZ_PAR(par_s0y), 0},
    {"S0H=", Conv::Double, QZ_PAR(par_s0h), 0},   {"S0R=", Conv::Double, QZ_PAR(par_s0r), 0},
    {"S0P=", Conv::Double, QZ_PAR(par_s0p), 0},   {"S1Z=", Conv::Double, QZ_PAR(par_s1z), 0},
    {"S1X=", Conv::Double, QZ_PAR(par_s1x), 0},   {"S1Y=", Conv::Double, QZ_PAR(par_s1y), 0},
    {"S1H=", Conv::Double, QZ_PAR(par_s1h), 0},   {"S1R=", Conv::Double, QZ_PAR(par_s1r), 0},
    {"S1P=", Conv::Double, QZ_PAR(par_s1p), 0},   {"S1N=", Conv::Int, QZ_PAR(par_s1n), 0},
    {"S2Z=", Conv::Double, QZ_PAR(par_s2z), 0},   {"S2X=", Conv::Double, QZ_PAR(par_s2x), 0},
    {"S2Y=", Conv::Double, QZ_PAR(par_s2y), 0},   {"S2H=", Conv::Double, QZ_PAR(par_s2h), 0},
    {"S2R=", Conv::Double, QZ_PAR(par_s2r), 0},   {"S2P=", Conv::Double, QZ_PAR(par_s2p), 0},
    {"S2N=", Conv::Int, QZ_PAR(par_s2n), 0},      {"S3Z=", Conv::Double, QZ_PAR(par_s3z), 0},
    {"S3X=", Conv::Double, QZ_PAR(par_s3x), 0},   {"S3Y=", Conv::Double, QZ_PAR(par_s3y), 0},
    {"S3H=", Conv::Double, QZ_PAR(par_s3h), 0},   {"S3R=", Conv::Double, QZ_PAR(par_s3r), 0},
    {"S3P=", Conv::Double, QZ_PAR(par_s3p), 0},   {"S1S=", Conv::Int, QZ_PAR(par_s1s), 0},
    {"S2S=", Conv::Int, QZ_PAR(par_s2s), 0},      {"GO1=", Conv::Double, QZ_PAR(par_go1), 0},
    {"GO2=", Conv::Double, QZ_PAR(par_go2), 0},   {"OBO=", Conv::Double, QZ_PAR(par_obo), 0},
    {"FGD=", Conv::Double, QZ_PAR(par_fgd), 0},   {"TSV=", Conv::Text, QZ_PAR(par_tsv), 15},
    {"RSV=", Conv::Text, QZ_PAR(par_rsv), 15},    {"BSV=", Conv::Text, QZ_PAR(par_bsv), 15},
    {"PSV=", Conv::Text, QZ_PAR(par_psv), 15},    {"DDS=", Conv::Text, QZ_PAR(par_dds), 15},
    {"OSV=", Conv::Text, QZ_PAR(par_osv), 15},    {"DSV=", Conv::Text, QZ_PAR(par_dsv), 15},
    {"DSX=", Conv::Double, QZ_PAR(par_dsx), 0},   {"DSY=", Conv::Double, QZ_PAR(par_dsy), 0},
    {"DSZ=", Conv::Double, QZ_PAR(par_dsz), 0},   {"DSD=", Conv::Int, QZ_PAR(par_dsd), 0},
    {"DSO=", Conv::Double, QZ_PAR(par_dso), 0},   {"DSF=", Conv::Double, QZ_PAR(par_dsf), 0},
    {"DSH=", Conv::TwoChars, QZ_PAR(par_dsh), 2}, {"APS=", Conv::Int, QZ_PAR(par_aps), 0},
    {"P1Q=", Conv::Int, QZ_PAR(par_p1q), 0},      {"P1M=", Conv::Int, QZ_PAR(par_p1m), 0},
    {"P1T=", Conv::Int, QZ_PAR(par_p1t), 0},      {"P1Z=", Conv::Double, QZ_PAR(par_p1z), 0},
    {"P1X=", Conv::Double, QZ_PAR(par_p1x), 0},   {"P1Y=", Conv::Double, QZ_PAR(par_p1y), 0},
    {"P1D=", Conv::Double, QZ_PAR(par_p1d), 0},   {"P1G=", Conv::Text, QZ_PAR(par_p1g), 15},
    {"P2Q=", Conv::Int, QZ_PAR(par_p2q), 0},      {"P2M=", Conv::Int, QZ_PAR(par_p2m), 0},
    {"P2T=", Conv::Int, QZ_PAR(par_p2t), 0},      {"P2Z=", Conv::Double, QZ_PAR(par_p2z), 0},
    {"P2X=", Conv::Double, QZ_PAR(par_p2x), 0},   {"P2Y=", Conv::Double, QZ_PAR(par_p2y), 0},
    {"P2D=", Conv::Double, QZ_PAR(par_p2d), 0},   {"P2G=", Conv::Text, QZ_PAR(par_p2g), 15},
    {"P3Q=", Conv::Int, QZ_PAR(par_p3q), 0},      {"P3M=", Conv::Int, QZ_PAR(par_p3m), 0},
    {"P3T=", Conv::Int, QZ_PAR(par_p3t), 0},      {"P3Z=", Conv::Double, QZ_PAR(par_p3z), 0},
    {"P3X=", Conv::Double, QZ_PAR(par_p3x), 0},   {"P3Y=", Conv::Double, QZ_PAR(par_p3y), 0},
    {"P3D=", Conv::Double, QZ_PAR(par_p3d), 0},   {"P3G=", Conv::Text, QZ_PAR(par_p3g), 15},
    {"P3S=", Conv::Int, QZ_PAR(par_p3s), 0},      {"MSZ=", Conv::Double, QZ_PAR(par_msz), 0},
    {"MSX=", Conv::Double, QZ_PAR(par_msx), 0},   {"MSY=", Conv::Double, QZ_PAR(par_msy), 0},
    {"MRP=", Conv::TwoChars, QZ_PAR(par_mrp), 2}, {"MSD=", Conv::Double, QZ_PAR(par_msd), 0},
    {"MSR=", Conv::Double, QZ_PAR(par_msr), 0},   {"MSP=", Conv::Double, QZ_PAR(par_msp), 0},
    {"MSG=", Conv::Double, QZ_PAR(par_msg), 0},   {"NSZ=", Conv::Double, QZ_PAR(par_nsz), 0},
    {"NSX=", Conv::Double, QZ_PAR(par_nsx), 0},   {"NSY=", Conv::Double, QZ_PAR(par_nsy), 0},
    {"NRP=", Conv::TwoChars, QZ_PAR(par_nrp), 2}, {"NSD=", Conv::Double, QZ_PAR(par_nsd), 0},
    {"NSR=", Conv::Double, QZ_PAR(par_nsr), 0},   {"NSP=", Conv::Double, QZ_PAR(par_nsp), 0},
    {"NSG=", Conv::Double, QZ_PAR(par_nsg), 0},   {"GCG=", Conv::Double, QZ_PAR(par_gcg), 0},
    {"MAS=", Conv::Double, QZ_PAR(par_mas), 0},   {"SHC=", Conv::Int, QZ_PAR(par_shc), 0},
    {"PPS=", Conv::Int, QZ_PAR(par_pps), 0},      {"CLS=", Conv::Int, QZ_PAR(par_cls), 0},
    {"CLO=", Conv::Int, QZ_PAR(par_clo), 0},      {"VSN=", Conv::Int, QZ_PAR(par_vsn), 0},
    {"VSU=", Conv::Int, QZ_PAR(par_vsu), 0},      {"VSE=", Conv::Int, QZ_PAR(par_vse), 0},
    {"VTU=", Conv::Int, QZ_PAR(par_vtu), 0},      {"VTE=", Conv::Int, QZ_PAR(par_vte), 0},
    {"ARO=", Conv::Int, QZ_PAR(par_aro), 0},      {"AHE=", Conv::Int, QZ_PAR(par_ahe), 0},
    {"AHS=", Conv::Int, QZ_PAR(par_ahs), 0},      {"VSI=", Conv::Text, QZ_PAR(par_vsi), 15},
    {"VSM=", Conv::Text, QZ_PAR(par_vsm), 15},    {"MCA1=", Conv::Text, QZ_PAR(par_mca1), 15},
    {"MCU1=", Conv::Int, QZ_PAR(par_mcu1), 0},    {"MCI1=", Conv::Text, QZ_PAR(par_mci1), 15},
    {"MCP1=", Conv::Int, QZ_PAR(par_mcp1), 0},    {"MCA2=", Conv::Text, QZ_PAR(par_mca2), 15},
    {"MCU2=", Conv::Int, QZ_PAR(par_mcu2), 0},    {"MCI2=", Conv::Text, QZ_PAR(par_mci2), 15},
    {"MCP2=", Conv::Int, QZ_PAR(par_mcp2), 0},    {"MCA3=", Conv::Text, QZ_PAR(par_mca3), 15},
    {"MCU3=", Conv::Int, QZ_PAR(par_mcu3), 0},    {"MCI3=", Conv::Text, QZ_PAR(par_mci3), 15},
    {"MCP3=", Conv::Int, QZ_PAR(par_mcp3), 0},    {"MCA4=", Conv::Text, QZ_PAR(par_mca4), 15},
    {"MCU4=", Conv::Int, QZ_PAR(par_mcu4), 0},    {"MCI4=", Conv::Text, QZ_PAR(par_mci4), 15},
    {"MCP4=", Conv::Int, QZ_PAR(par_mcp4), 0},    {"SNL=", Conv::Int, QZ_PAR(par_snl), 0},
    {"CPR=", Conv::Text, QZ_PAR(par_cpr), 3},     {"ROP=", Conv::Text, QZ_PAR(par_rop), 255},
    {"SID=", Conv::Text, QZ_PAR(par_sid), 255},   {"RFN=", Conv::Text, QZ_PAR(par_rfn), 255},
    {"PLL=", Conv::Text, QZ_PAR(par_pll), 255},   {"COM=", Conv::Comment, QZ_PAR(par_com), 255},
};

// The par_ fields after the header ones, par_wlz through par_com.
constexpr std::size_t kGroupBegin = QZ_PAR(par_wlz);
// The range takes in whatever lies between the two members, padding included. A field added
// between them is covered without further work, but a change to one placed outside would go
// unnoticed and the old text would be sent.
constexpr std::size_t kGroupEnd = QZ_PAR(par_com) + sizeof(qzsys_simrad3::par_com);

#undef QZ_PAR

// Each byte is XORed in before the multiplication, so the order of the bytes counts as well as
// their values. Raw bytes are compared, not meanings: a difference after a string's NUL also
// counts as a change, which costs no more than rebuilding the list.
unsigned long long group_hash(const qzsys_simrad3 *store) {
  const auto *p = reinterpret_cast<const unsigned char *>(store);
  unsigned long long h = 1469598103934665603ULL;
  for (std::size_t i = kGroupBegin; i < kGroupEnd; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

// Every key ends in its only "=": a key starts a token exactly when it is
// the token up to the token's first "=".
constexpr bool keys_end_in_their_only_equals() {
  // Checked at compile time through the static_assert below. parse_item cuts a token after its
  // first "=", so a key such as "A=B=" could never be found.
  for (const Key &k : kKeys)
    if (k.key.empty() || k.key.find('=') != k.key.size() - 1) return false;
  return true;
}
static_assert(keys_end_in_their_only_equals());

// Places in kKeys in the keys' order (a key listed twice, first place
// first), for a halving search instead of a walk through all keys a token.
constexpr auto kKeyOrder = [] {
  // Only the indices are sorted, so kKeys itself can stay in an order that suits people.
  std::array<std::uint16_t, std::size(kKeys)> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    // The tie on position makes the search in parse_item land on the first of two equal keys.
    return kKeys[a].key < kKeys[b].key || (kKeys[a].key == kKeys[b].key && a < b);
  });
  return order;
}();

void parse_item(qzsys_simrad3 *store, std::string_view token) {
  // Only the first "=" divides the token: "COM=a=b" gives the key "COM=" and the value "a=b". A
  // token without one is ignored.
  const std::size_t equals = token.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = token.substr(0, equals + 1);
  const auto at = std::lower_bound(kKeyOrder.begin(), kKeyOrder.end(), name,
                                   [](std::uint16_t i, std::string_view n) { return kKeys[i].key < n; });
  // The search yields the first key not below the name, which need not be the same key: "WLA="
  // lands on "WLZ=" and is refused here, while a name above all keys gives end().
  if (at == kKeyOrder.end() || kKeys[*at].key != name) return;
  const Key &k = kKeys[*at];
  // The key's offset counts from the start of the store, hence the byte pointer.
  eminstall::set_value(reinterpret_cast<unsigned char *>(store), k, token.substr(k.key.size()), kRules);
}

int read_install(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  *goodend = 0;
  store->type = in.type;
  store->sonar = in.sonar;
  // The header takes 4 + 4 + 2 + 2 + 2 bytes. A shorter body fails here with type and sonar
  // already set, but with kind and the par_ fields untouched.
  if (in.size < kInstallHeader) return unintelligible(error);
  // Of the item fields only the comment is cleared. Others keep their earlier values when this
  // datagram has no item for them.
  store->par_com[0] = '\0';

  // These five reads must keep the widths and order that write_install_as uses, for the text
  // begins directly after them.
  Decode dec{qz::Reader(in.body, in.swap)};
  io<int32_t>(dec, store->par_date);
  io<int32_t>(dec, store->par_msec);
  io<uint16_t>(dec, store->par_line_num);
  io<uint16_t>(dec, store->par_serial_1);
  io<uint16_t>(dec, store->par_serial_2);
  store->date = store->par_date;
  store->msec = store->par_msec;

  // Items up to the first byte that cannot belong to the text. A token that
  // outgrows the buffer is dropped whole rather than cut.
  const char *text = reinterpret_cast<const char *>(in.body) + kInstallHeader;
  // Positions count from the start of the body, while text already points past the header; that is
  // why the header size is subtracted again when a token is cut out.
  std::size_t pos = kInstallHeader;
  std::size_t token_start = pos;
  // Tokens are handled only when their comma is met, so a last item that no comma closes is not
  // parsed.
  for (; pos < in.size && text_byte(in.body[pos]); ++pos) {
    if (in.body[pos] != ',') continue;
    const std::size_t len = pos - token_start;  // without the comma
    // At least five bytes are needed before the comma, a four-byte key and one of value: "PPS=1"
    // is parsed, while "PPS=" is skipped and leaves its field alone.
    if (len + 1 > 5 && len < kTokenMax) parse_item(store, std::string_view(text + (token_start - kInstallHeader), len));
    token_start = pos + 1;
  }

  if (in.type == QZSYS_SIMRAD3_STOP)
    store->kind = QZ_DATA_STOP;
  else
    store->kind = store->par_date != 0 ? QZ_DATA_START : QZ_DATA_COMMENT;

  // ETX at the end byte or within the two bytes after it (comma and pad).
  std::size_t etx = in.size;
  // Three places are tried, starting where the text stopped. After a list padded by the writer, a
  // zero stands at pos and the 0x03 at pos + 1. If none is found, etx stays at in.size, which
  // marks the end as bad.
  for (std::size_t i = pos; i < pos + 3 && i < in.size; ++i)
    if (in.body[i] == 0x03) {
      etx = i;
      break;
    }
  *goodend = etx < in.size;

  // Keep the text as read, through the closing comma and pad, for a copy
  // that changes nothing.
  const std::size_t kept = etx - kInstallHeader;
  // The text is kept only if its end was found and it fits the store's buffer. Otherwise a size of
  // 0 makes write_install_as rebuild the list from the fields.
  if (*goodend && kept <= sizeof(store->par_text)) {
    std::memcpy(store->par_text, in.body + kInstallHeader, kept);
    store->par_text_size = static_cast<int>(kept);
    // Taken after the items are parsed; any earlier and reading the datagram would itself look
    // like a change.
    store->par_text_hash = group_hash(store);
  } else {
    store->par_text_size = 0;
    store->par_text_hash = 0;
  }
  *error = QZ_ERROR_NONE;
  // A missing end byte is no error here: the fields read so far stay, and *goodend at 0 tells the
  // caller.
  return QZ_SUCCESS;
}

// ---- Writing ---------------------------------------------------------------

class ItemWriter {
 public:
  // Only a reference to the output is held, so out must outlive this object.
  ItemWriter(DatagramOut &out, bool omit_unset_pairs) : out_(out), omit_unset_pairs_(omit_unset_pairs) {}

  void item(const char *key, const char *fmt, double v) { emit(key, fmt, v); }
  void item(const char *key, int v) { emit(key, "%d", v); }
  void text(const char *key, const char *field, std::size_t width) {
    // The width bounds the search, as a field filled to its width may have no NUL. The NUL itself
    // is not sent.
    const std::size_t n = strnlen(field, width);
    out_.bytes(key, std::strlen(key));
    out_.bytes(field, n);
    comma();
  }
  // A NUL would end the text for the reader and lose every item after it:
  // an unset character is left out.
  void two(const char *key, const char *field) {
    // With the flag set, an unset pair loses its key too. Without it "DSH=," goes out, and
    // read_install passes over that because four bytes are too few for an item.
    if (omit_unset_pairs_ && strnlen(field, 2) == 0) return;
    out_.bytes(key, std::strlen(key));
    out_.bytes(field, strnlen(field, 2));
    comma();
  }
  void comment(const char *field, std::size_t width) {
    const std::size_t n = strnlen(field, width);
    out_.bytes("COM=", 4);
    // Commas would end the item early: they travel as "^".
    for (std::size_t i = 0; i < n; ++i) {
      // One byte replaces one byte, so "a,b" becomes "a^b" and the length stays the same.
      const char c = field[i] == ',' ? '^' : field[i];
      out_.bytes(&c, 1);
    }
    comma();
  }
  // The item methods finish here, which makes the comma the end of an item, not a separator: the
  // last item has one as well.
  void comma() {
    const char c = ',';
    out_.bytes(&c, 1);
    ++count_;
  }
  std::size_t count() const { return count_; }

 private:
  template <typename T>
  void emit(const char *key, const char *fmt, T v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof(buf), fmt, v);
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, not the length it stored. A very large double under
    // "%.3f" can want hundreds of characters; capping at 63 keeps the copy inside buf at the price
    // of a cut number.
    if (n >= static_cast<int>(sizeof(buf))) n = sizeof(buf) - 1;
    out_.bytes(key, std::strlen(key));
    out_.bytes(buf, static_cast<std::size_t>(n));
    comma();
  }
  DatagramOut &out_;
  bool omit_unset_pairs_;
  std::size_t count_ = 0;
};

// A double counts as set when it is nonzero; NaN counts as set.
bool set(double v) {
  return v != 0.0 || std::isnan(v);
}

// The order of the calls is the order of the items in the datagram. Items under a condition vanish
// at zero or when empty, while the others go out with their zeros, so the length of the list
// depends on the store.
void write_items(const qzsys_simrad3 &s, ItemWriter &w) {
  if (set(s.par_wlz)) w.item("WLZ=", "%.3f", s.par_wlz);
  if (s.par_smh != 0) w.item("SMH=", s.par_smh);
  // par_hut decides for both items: HUN= goes out even at 0 when par_hut is set, and neither goes
  // out when it is 0.
  if (set(s.par_hut)) {
    w.item("HUN=", s.par_hun);
    w.item("HUT=", "%f", s.par_hut);
  }
  if (s.par_txs != 0) w.item("TXS=", s.par_txs);
  if (s.par_t2x != 0) w.item("T2X=", s.par_t2x);
  if (s.par_r1s != 0) w.item("R1S=", s.par_r1s);
  if (s.par_r2s != 0) w.item("R2S=", s.par_r2s);
  w.item("STC=", s.par_stc);
  // Keys and value pointers are matched by index, so both arrays must list Z, X, Y, H, R, P in the
  // same order.
  const auto transducer = [&w](const char *const keys[6], const double *const v[6]) {
    for (int i = 0; i < 6; ++i) w.item(keys[i], "%.3f", *v[i]);
  };
  // par_stc picks the blocks written: 1 gives S1 alone, 0 or 2 gives S1 and S2, 3 adds S3, and 4
  // adds S0 as well, ahead of S1.
  if (s.par_stc == 4) {
    const char *k[6] = {"S0Z=", "S0X=", "S0Y=", "S0H=", "S0R=", "S0P="};
    const double *v[6] = {&s.par_s0z, &s.par_s0x, &s.par_s0y, &s.par_s0h, &s.par_s0r, &s.par_s0p};
    transducer(k, v);
  }
  {
    const char *k[6] = {"S1Z=", "S1X=", "S1Y=", "S1H=", "S1R=", "S1P="};
    const double *v[6] = {&s.par_s1z, &s.par_s1x, &s.par_s1y, &s.par_s1h, &s.par_s1r, &s.par_s1p};
    transducer(k, v);
    w.item("S1S=", s.par_s1s);
  }
  if (s.par_stc != 1) {
    const char *k[6] = {"S2Z=", "S2X=", "S2Y=", "S2H=", "S2R=", "S2P="};
    const double *v[6] = {&s.par_s2z, &s.par_s2x, &s.par_s2y, &s.par_s2h, &s.par_s2r, &s.par_s2p};
    transducer(k, v);
    w.item("S2S=", s.par_s2s);
  }
  if (s.par_stc > 2) {
    const char *k[6] = {"S3Z=", "S3X=", "S3Y=", "S3H=", "S3R=", "S3P="};
    const double *v[6] = {&s.par_s3z, &s.par_s3x, &s.par_s3y, &s.par_s3h, &s.par_s3r, &s.par_s3p};
    transducer(k, v);
  }
  if (set(s.par_go1)) w.item("GO1=", "%.3f", s.par_go1);
  if (set(s.par_go2)) w.item("GO2=", "%.3f", s.par_go2);
  if (set(s.par_obo)) w.item("OBO=", "%.3f", s.par_obo);
  if (set(s.par_fgd)) w.item("FGD=", "%.3f", s.par_fgd);
  const std::pair<const char *, const char *> versions[] = {
      {"TSV=", s.par_tsv}, {"RSV=", s.par_rsv}, {"BSV=", s.par_bsv}, {"PSV=", s.par_psv},
      {"DDS=", s.par_dds}, {"OSV=", s.par_osv}, {"DSV=", s.par_dsv}};
  for (const auto &[key, field] : versions)
    if (field[0] != '\0') w.text(key, field, 15);
  // Six decimals here against three for the transducer values: 12.3456789 goes out as 12.345679.
  w.item("DSX=", "%.6f", s.par_dsx);
  w.item("DSY=", "%.6f", s.par_dsy);
  w.item("DSZ=", "%.6f", s.par_dsz);
  w.item("DSD=", s.par_dsd);
  w.item("DSO=", "%.6f", s.par_dso);
  w.item("DSF=", "%.6f", s.par_dsf);
  w.two("DSH=", s.par_dsh);
  w.item("APS=", s.par_aps);

  // One row gathers the fields of one system so that a single loop can write all three. The
  // strings are pointers into the store, not copies.
  struct Positioning {
    const char *prefix;
    int q, m, t;
    double z, x, y, dly;
    const char *g;
    // The format of the D item differs by system: a value of 0.123 is written as 0.1 for P1 but as
    // 0.123 for P2 and P3. A list copied unchanged does not pass through this rounding.
    const char *dfmt;
  };
  const Positioning systems[] = {
      {"P1", s.par_p1q, s.par_p1m, s.par_p1t, s.par_p1z, s.par_p1x, s.par_p1y, s.par_p1d, s.par_p1g, "%.1f"},
      {"P2", s.par_p2q, s.par_p2m, s.par_p2t, s.par_p2z, s.par_p2x, s.par_p2y, s.par_p2d, s.par_p2g, "%.3f"},
      {"P3", s.par_p3q, s.par_p3m, s.par_p3t, s.par_p3z, s.par_p3x, s.par_p3y, s.par_p3d, s.par_p3g, "%.3f"},
  };
  for (const Positioning &p : systems) {
    // A zero here drops the system's whole block, for P3 including P3S=.
    if (p.q == 0) continue;
    // Room for "P1Q=" and its NUL with a byte to spare. Each call of k overwrites the buffer, so
    // the pointer it returns holds only until the next call; the item methods copy it at once.
    char key[6];
    const auto k = [&](char c) {
      std::snprintf(key, sizeof(key), "%s%c=", p.prefix, c);
      return key;
    };
    w.item(k('Q'), p.q);
    w.item(k('M'), p.m);
    w.item(k('T'), p.t);
    w.item(k('Z'), "%.3f", p.z);
    w.item(k('X'), "%.3f", p.x);
    w.item(k('Y'), "%.3f", p.y);
    w.item(k('D'), p.dfmt, p.dly);
    w.text(k('G'), p.g, 15);
    // The third row is known by its address, which works only because the loop runs by reference;
    // a copied row would never match.
    if (&p == &systems[2]) w.item("P3S=", s.par_p3s);
  }

  w.item("MSZ=", "%.3f", s.par_msz);
  w.item("MSX=", "%.3f", s.par_msx);
  w.item("MSY=", "%.3f", s.par_msy);
  w.two("MRP=", s.par_mrp);
  w.item("MSD=", "%.3f", s.par_msd);
  w.item("MSR=", "%.3f", s.par_msr);
  w.item("MSP=", "%.3f", s.par_msp);
  w.item("MSG=", "%.3f", s.par_msg);
  w.item("NSZ=", "%.3f", s.par_nsz);
  w.item("NSX=", "%.3f", s.par_nsx);
  w.item("NSY=", "%.3f", s.par_nsy);
  w.two("NRP=", s.par_nrp);
  w.item("NSD=", "%.3f", s.par_nsd);
  w.item("NSR=", "%.3f", s.par_nsr);
  w.item("NSP=", "%.3f", s.par_nsp);
  w.item("NSG=", "%.3f", s.par_nsg);
  w.item("GCG=", "%.3f", s.par_gcg);
  if (set(s.par_mas)) w.item("MAS=", "%.3f", s.par_mas);
  const std::pair<const char *, int> ints[] = {{"SHC=", s.par_shc}, {"PPS=", s.par_pps}, {"CLS=", s.par_cls},
                                               {"CLO=", s.par_clo}, {"VSN=", s.par_vsn}, {"VSU=", s.par_vsu},
                                               {"VSE=", s.par_vse}, {"VTU=", s.par_vtu}, {"VTE=", s.par_vte},
                                               {"ARO=", s.par_aro}, {"AHE=", s.par_ahe}, {"AHS=", s.par_ahs}};
  for (const auto &[key, v] : ints) w.item(key, v);
  // Written even when empty. "VSI=," has four bytes before its comma, so read_install skips it and
  // the field keeps what it had.
  w.text("VSI=", s.par_vsi, 15);
  w.text("VSM=", s.par_vsm, 15);

  struct Multicast {
    const char *a;
    int u;
    const char *i;
    int p;
  };
  const Multicast groups[] = {{s.par_mca1, s.par_mcu1, s.par_mci1, s.par_mcp1},
                              {s.par_mca2, s.par_mcu2, s.par_mci2, s.par_mcp2},
                              {s.par_mca3, s.par_mcu3, s.par_mci3, s.par_mcp3},
                              {s.par_mca4, s.par_mcu4, s.par_mci4, s.par_mcp4}};
  // Within this function the name hides the reader's key table. Row g must belong to groups[g],
  // with the columns in the order of the four calls below.
  constexpr const char *kKeys[4][4] = {{"MCA1=", "MCU1=", "MCI1=", "MCP1="},
                                       {"MCA2=", "MCU2=", "MCI2=", "MCP2="},
                                       {"MCA3=", "MCU3=", "MCI3=", "MCP3="},
                                       {"MCA4=", "MCU4=", "MCI4=", "MCP4="}};
  for (int g = 0; g < 4; ++g) {
    // The p value alone decides: at 0 or below, all four items of the group are left out.
    if (groups[g].p <= 0) continue;
    w.text(kKeys[g][0], groups[g].a, 15);
    w.item(kKeys[g][1], groups[g].u);
    w.text(kKeys[g][2], groups[g].i, 15);
    w.item(kKeys[g][3], groups[g].p);
  }
  w.item("SNL=", s.par_snl);
  if (s.par_cpr[0] != '\0') w.text("CPR=", s.par_cpr, 3);
  const std::pair<const char *, const char *> texts[] = {
      {"ROP=", s.par_rop}, {"SID=", s.par_sid}, {"RFN=", s.par_rfn}, {"PLL=", s.par_pll}};
  for (const auto &[key, field] : texts)
    if (field[0] != '\0') w.text(key, field, 255);
  // Free text may contain commas, so it goes through comment() and not text().
  if (s.par_com[0] != '\0') w.comment(s.par_com, 255);
}

}  // namespace

// Success is returned even if the buffer could not grow: out remembers that, and put_written turns
// it into an error. omit_unset_pairs matters only when the list is rebuilt, since a kept text is
// copied whatever the flag says.
int write_install_as(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error,
                     bool omit_unset_pairs) {
  // The type byte follows the record kind, so that a comment or start record
  // never goes out as a stop datagram whatever datagram the store last held.
  const unsigned type_byte = store->kind == QZ_DATA_STOP ? 'i' : 'I';
  // A store without a model is written as 710, so that the label does not carry 0.
  const int sonar = store->sonar != 0 ? store->sonar : 710;
  out.begin(type_byte, sonar);
  Encode enc{out};
  // A comment goes out with date 0, which is what makes it read back as one.
  const int date = store->kind == QZ_DATA_COMMENT ? 0 : store->par_date;
  io<int32_t>(enc, date);
  io<int32_t>(enc, store->par_msec);
  io<uint16_t>(enc, store->par_line_num);
  io<uint16_t>(enc, store->par_serial_1);
  io<uint16_t>(enc, store->par_serial_2);

  // The size tests come first: 0 means that no text was kept, and the upper bound keeps the copy
  // within par_text. The header fields are outside the hash, so a changed par_msec or line number
  // still goes out with the copied text.
  const bool unchanged = store->par_text_size > 0 &&
                         store->par_text_size <= static_cast<int>(sizeof(store->par_text)) &&
                         store->par_text_hash == group_hash(store);
  if (unchanged) {
    out.bytes(store->par_text, static_cast<std::size_t>(store->par_text_size));
  } else {
    // The label and header are already in the buffer, so the length of the list is measured from
    // here.
    const std::size_t start = out.size();
    ItemWriter w(out, omit_unset_pairs);
    write_items(*store, w);
    const std::size_t n = out.size() - start;
    out.bytes(",", 1);
    // The list, its extra comma and the pad together always come to an odd number, which makes the
    // length field even. A list of 20 bytes gives 4 + 14 + 21 + 3 = 42; one of 21 gets a zero and
    // gives 4 + 14 + 23 + 3 = 44.
    if (n % 2 == 1) out.zeros(1);
  }
  // Has to come last, since it sums the bytes written so far and fills in the length.
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

namespace {

// Gives write_install_as the signature the writer table needs; with false, unset pairs go out as
// bare keys.
int write_install(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  return write_install_as(verbose, d, store, out, error, false);
}

// One function reads both types and tells them apart by in.type. No sub-record is asked for
// because the fields lie in the store itself.
constexpr ReadEntry kReaders[] = {
    {'I', Role::Record, read_install, SubRecord::None},
    {'i', Role::Record, read_install, SubRecord::None},
};
// With a required type of 0, a store whose last datagram was of another type can still be written,
// as the type byte is derived from the kind.
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_COMMENT, 0, write_install},
    {QZ_DATA_START, 0, write_install},
    {QZ_DATA_STOP, 0, write_install},
};

}  // namespace

// Called while the dispatch tables are being built, so it must not itself use reader_for or
// writer_for.
Codecs install_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
