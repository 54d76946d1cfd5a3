// Helpers of the format 261 tests (see kmall_support.hpp).
#include "kmall_support.hpp"

#include <cstdio>
#include <cstring>

#include "sonarcore/geo/navint_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace kmalltest {

// Hops from one leading length field to the next without checking the trailing copy. A tail
// shorter than 24 bytes is ignored, so a damaged file yields the datagrams before the damage.
std::vector<Datagram> walk(const Bytes &file) {
  std::vector<Datagram> out;
  std::size_t at = 0;
  while (at + 24 <= file.size()) {
    const uint32_t n = get<uint32_t>(file, at);
    // 24 is the 20-byte header plus the trailing length. Refusing less also keeps the loop
    // advancing, since a length of 0 would leave `at` where it is.
    if (n < 24 || at + n > file.size()) break;
    out.push_back({std::string(reinterpret_cast<const char *>(file.data() + at + 4), 4), at,
                   Bytes(file.begin() + at, file.begin() + at + n)});
    at += n;
  }
  return out;
}

// Keeps file order and copies each match with its bytes, so the result does not depend on `all`
// staying alive.
std::vector<Datagram> of_type(const std::vector<Datagram> &all, const std::string &type) {
  std::vector<Datagram> out;
  for (const auto &d : all)
    if (d.type == type) out.push_back(d);
  return out;
}

std::string sample(const std::string &name) {
  return qz::test::testdata("kmall/" + name);
}

Bytes make_dgm(const char *type, uint32_t time_sec, const Bytes &body, uint8_t version) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  // The 24 covers 20 header bytes and the 4-byte length repeated after the body. An empty body
  // thus gives a 24-byte datagram, the smallest that walk() accepts.
  const auto n = static_cast<uint32_t>(24 + body.size());
  b.u32(n).text(type, 4).u8(version).u8(0).u16(2040).u32(time_sec).u32(0).raw(body).u32(n);
  return b.data();
}

// Appends the blocks in file order and fills in the total length last. The sizes written into the
// blocks are the ones mrz_offsets() navigates by, so a change of layout has to be made in both.
Bytes make_mrz(const MrzSpec &s) {
  const bool v1 = s.version >= 1;
  const uint16_t info = v1 ? 152 : 144;
  const uint16_t sector = v1 ? 48 : 36;
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  // The leading length is a placeholder until the whole size is known.
  b.u32(0).text("#MRZ", 4).u8(s.version).u8(0).u16(2040).u32(s.time_sec).u32(s.time_nanosec);
  b.u16(s.numOfDgms).u16(1);
  b.u16(12).u16(s.pingCnt).u8(s.rxFansPerPing).u8(s.rxFanIndex).u8(1).u8(0).u8(0).u8(0).u8(1).u8(0);
  // Ping information: every field numbered by its offset so misplaced reads show.
  const std::size_t p = b.size();
  b.u16(info).u16(0).f32(2.5f);
  b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0);
  for (int k = 0; k < 11; k++) b.f32(16.0f + 4 * k);  // offsets 16..56
  b.i16(-60).i16(62).u8(64).u8(65).u16(66).u32(68);
  b.f32(72.0f).f32(76.0f).f32(80.0f).u16(84).u16(0).f32(88.0f);
  // These two land at offsets 92 and 94 of the ping information, where mrz_offsets() looks for
  // them.
  b.u16(s.numTxSectors).u16(sector);
  b.f32(96.0f).f32(1500.0f).f32(4.25f).f32(-0.5f).f32(112.0f).f32(116.0f);
  b.u8(1).u8(2).u8(3).u8(123).f64(s.latitude).f64(s.longitude).f32(140.0f);
  if (v1) b.f32(144.0f).u8(1).u8(0).u16(150);
  // Stops the test run when the fields written do not add up to the size declared at the start of
  // the block.
  if (b.size() - p != info) std::abort();
  for (int i = 0; i < s.numTxSectors; i++) {
    b.u8(static_cast<uint8_t>(i)).u8(0).u8(0).u8(0);
    // The value tells both sector and field: field 2 of the second sector holds 202.
    for (int k = 0; k < 7; k++) b.f32(100.0f * (i + 1) + k);
    b.u8(1).u8(2).u16(0);
    if (v1) b.f32(36.0f).f32(40.0f).f32(44.0f);
  }
  const auto nsound = static_cast<uint16_t>(s.soundings.size());
  // Extra detections are counted within `soundings`, so five soundings with two extra are written
  // as 3 main and 2 extra. numExtraDetections must not exceed the list size, or the unsigned main
  // count wraps.
  b.u16(32).u16(static_cast<uint16_t>(nsound - s.numExtraDetections)).u16(nsound).u16(120);
  b.f32(1000.0f).f32(2000.0f).f32(-20.0f).f32(-25.0f);
  b.u16(0).u16(s.numExtraDetections).u16(s.numExtraDetectionClasses).u16(4);
  for (int j = 0; j < s.numExtraDetectionClasses; j++) b.u16(static_cast<uint16_t>(j)).i8(0).u8(1);
  for (std::size_t h = 0; h < s.soundings.size(); h++) {
    const Sounding &x = s.soundings[h];
    const std::size_t at = b.size();
    b.u16(static_cast<uint16_t>(h)).u8(0).u8(x.detectionType).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0);
    b.u8(x.pad10).u8(x.pad11).f32(1.0f).f32(x.qualityFactor);
    for (int k = 0; k < 4; k++) b.f32(20.0f + 4 * k);
    b.u16(36).u16(38);
    // Half the sounding index is added to the offset, so offset 44 of sounding 3 holds 45.5 and a
    // read from the wrong sounding shows too.
    for (int k = 0; k < 14; k++) b.f32(40.0f + 4 * k + 0.5f * static_cast<float>(h));  // offsets 40..92
    b.f32(x.z).f32(static_cast<float>(h)).f32(0.0f).f32(0.0f);
    // The sample count sits at offset 118 of the sounding, which mrz_offsets() relies on to total
    // the samples.
    b.u16(0).u16(0).u16(0).u16(x.SInumSamples);
    if (b.size() - at != 120) std::abort();
  }
  // The samples of all soundings follow the last sounding as one run, and the counter is not reset
  // between them: counts of 3 and 2 give 1, 2, 3 and then 4, 5.
  int16_t v = 1;
  for (const Sounding &x : s.soundings)
    for (int k = 0; k < x.SInumSamples; k++) b.i16(v++);
  // Reserves the trailing length, so that `n` includes it before both copies are patched.
  b.u32(0);
  const auto n = static_cast<uint32_t>(b.size());
  b.patch<uint32_t>(0, n).patch<uint32_t>(n - 4, n);
  return b.data();
}

// Unlike in a #MRZ, each beam's samples directly follow its own fields. A version 1 beam of 5
// samples with phase flag 2 takes 16 + 5 + 10 = 31 bytes.
Bytes make_mwc(uint8_t version, uint8_t phase_flag, const std::vector<uint16_t> &samples, uint16_t sectors, uint8_t fan,
               uint16_t ping) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u32(0).text("#MWC", 4).u8(version).u8(0).u16(2040).u32(1700000000).u32(5);
  b.u16(1).u16(1).u16(12).u16(ping).u8(1).u8(fan).u8(1).u8(0).u8(0).u8(0).u8(1).u8(0);
  b.u16(12).u16(sectors).u16(16).i16(0).f32(0.75f);
  for (int j = 0; j < sectors; j++) b.f32(-1.5f * j).f32(300000.0f).f32(1.0f).u16(static_cast<uint16_t>(j)).i16(0);
  b.u16(16).u16(static_cast<uint16_t>(samples.size())).u8(version >= 1 ? 16 : 12).u8(phase_flag).u8(1).u8(30);
  b.f32(15000.0f).f32(1480.0f);
  for (std::size_t i = 0; i < samples.size(); i++) {
    const uint16_t n = samples[i];
    b.f32(-60.0f + i).u16(static_cast<uint16_t>(i)).u16(static_cast<uint16_t>(n / 2)).u16(0).u16(n);
    // The quarter keeps this apart from the integer field above: 5 samples give 2 there and 2.75
    // here.
    if (version >= 1) b.f32(n / 2.0f + 0.25f);
    for (int k = 0; k < n; k++) b.i8(static_cast<int8_t>(i + k));
    // Flag 1 adds one phase byte per sample and flag 2 a 16-bit value; other flags add no phase
    // block.
    if (phase_flag == 1)
      for (int k = 0; k < n; k++) b.i8(static_cast<int8_t>(-k));
    if (phase_flag == 2)
      for (int k = 0; k < n; k++) b.i16(static_cast<int16_t>(1000 - k));
  }
  b.u32(0);
  const auto n = static_cast<uint32_t>(b.size());
  b.patch<uint32_t>(0, n).patch<uint32_t>(n - 4, n);
  return b.data();
}

// The table is static, so the returned pointer stays valid for the whole run. The match is exact,
// and types without a row, such as #MRZ and #MWC, give null, to be checked before dereferencing
// for read_with() or write_with().
const Codec *codec(const std::string &type) {
  static const Codec table[] = {
      {"#SPO", qzr_kemkmall_rd_spo, qzr_kemkmall_wr_spo, QZ_DATA_NAV},
      {"#SKM", qzr_kemkmall_rd_skm, qzr_kemkmall_wr_skm, QZ_DATA_NAV1},
      {"#SCL", qzr_kemkmall_rd_scl, qzr_kemkmall_wr_scl, QZ_DATA_CLOCK},
      {"#SDE", qzr_kemkmall_rd_sde, qzr_kemkmall_wr_sde, QZ_DATA_SONARDEPTH},
      {"#SHI", qzr_kemkmall_rd_shi, qzr_kemkmall_wr_shi, QZ_DATA_HEIGHT},
      {"#SHA", qzr_kemkmall_rd_sha, qzr_kemkmall_wr_sha, QZ_DATA_HEADING},
      {"#CPO", qzr_kemkmall_rd_cpo, qzr_kemkmall_wr_cpo, QZ_DATA_NAV2},
      {"#CHE", qzr_kemkmall_rd_che, qzr_kemkmall_wr_che, QZ_DATA_HEAVE},
      {"#IIP", qzr_kemkmall_rd_iip, qzr_kemkmall_wr_iip, QZ_DATA_INSTALLATION},
      {"#IOP", qzr_kemkmall_rd_iop, qzr_kemkmall_wr_iop, QZ_DATA_RUN_PARAMETER},
      {"#IBE", qzr_kemkmall_rd_ibe, qzr_kemkmall_wr_ibe, QZ_DATA_BIST},
      {"#IBR", qzr_kemkmall_rd_ibr, qzr_kemkmall_wr_ibr, QZ_DATA_BIST1},
      {"#IBS", qzr_kemkmall_rd_ibs, qzr_kemkmall_wr_ibs, QZ_DATA_BIST2},
      {"#SVP", qzr_kemkmall_rd_svp, qzr_kemkmall_wr_svp, QZ_DATA_VELOCITY_PROFILE},
      {"#SVT", qzr_kemkmall_rd_svt, qzr_kemkmall_wr_svt, QZ_DATA_SSV},
      {"#FCF", qzr_kemkmall_rd_fcf, qzr_kemkmall_wr_fcf, QZ_DATA_BSCALIBRATIONFILE},
      {"#XQB", qzr_kemkmall_rd_xqb, qzr_kemkmall_wr_xqb, QZ_DATA_QZSUITE},
      {"#XQC", qzr_kemkmall_rd_xqc, qzr_kemkmall_wr_xqc, QZ_DATA_COMMENT},
      {"#XQS", qzr_kemkmall_rd_xqs, qzr_kemkmall_wr_xqs, QZ_DATA_DATA},
  };
  for (const auto &c : table)
    if (type == c.type) return &c;
  return nullptr;
}

// The header is decoded first because the codec takes it as a separate argument. The status
// returned is the codec's alone.
int read_with(const Codec &c, qzsys_kmbes *store, const Bytes &dgm, int *error) {
  qzsys_kmbes_header h{};
  int type = 0;
  qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(dgm.data()), &h, &type, error);
  return c.rd(0, reinterpret_cast<const char *>(dgm.data()), store, &h, error);
}

// The writer starts with no buffer and allocates its own; the bytes are copied out before that
// buffer is released.
Bytes write_with(const Codec &c, qzsys_kmbes *store, int *error) {
  int alloc = 0;
  char *buffer = nullptr;
  size_t size = 0;
  Bytes out;
  if (c.wr(0, &alloc, &buffer, store, &size, error) == QZ_SUCCESS) out.assign(buffer, buffer + size);
  // A separate error variable keeps the release from overwriting the writer's error, and the
  // buffer is released even when the write failed.
  int e = 0;
  if (buffer != nullptr) qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &e);
  return out;
}

Store::Store() {
  int error = 0;
  qzsys_kmbes_alloc(0, nullptr, reinterpret_cast<void **>(&s), &error);
}

// Pairs with the allocation in the constructor; as copying is deleted, two objects cannot release
// the same store.
Store::~Store() {
  int error = 0;
  qzsys_kmbes_deall(0, nullptr, reinterpret_cast<void **>(&s), &error);
}

// Expects a complete #MRZ. A version 2 datagram with one sector, no classes and two soundings of 3
// and 1 samples gives info 36, sectors 188, rx 236, classes and soundings 268, samples 508 and
// nsamples 4.
MrzOffsets mrz_offsets(const Bytes &g) {
  MrzOffsets o{};
  // The common part starts at 24, after the 20-byte header and the 4-byte partition, and begins
  // with its own size.
  o.info = 24 + get<uint16_t>(g, 24);
  o.nsectors = get<uint16_t>(g, o.info + 92);
  o.sector_size = get<uint16_t>(g, o.info + 94);
  o.sectors = o.info + get<uint16_t>(g, o.info);
  o.rx = o.sectors + o.nsectors * o.sector_size;
  o.nsoundings = get<uint16_t>(g, o.rx + 2) + get<uint16_t>(g, o.rx + 26);
  o.sounding_size = get<uint16_t>(g, o.rx + 6);
  o.nclasses = get<uint16_t>(g, o.rx + 28);
  o.classes = o.rx + get<uint16_t>(g, o.rx);
  o.soundings = o.classes + o.nclasses * get<uint16_t>(g, o.rx + 30);
  o.samples = o.soundings + o.nsoundings * o.sounding_size;
  o.nsamples = 0;
  // Counts samples, not bytes; each sample takes two.
  for (int h = 0; h < o.nsoundings; h++) o.nsamples += get<uint16_t>(g, o.soundings + h * o.sounding_size + 118);
  return o;
}

// make_unique value-initialises the descriptor, and the destructor's null tests rely on unset
// pointers being null. A file that cannot be opened leaves qzfp null and is not reported here.
Indexed::Indexed(const std::string &path) : d_(std::make_unique<qz_io_descriptor>()) {
  d_->qzfp = std::fopen(path.c_str(), "rb");
  int error = 0;
  qzsys_kmbes_alloc(0, d_.get(), &d_->own_store, &error);
}

// d_ is destroyed only after this body has run, so each release call still gets a live descriptor.
Indexed::~Indexed() {
  int error = 0;
  qzr_kemkmall_free_dgm_index_table(0, d_.get(), &error);
  if (d_->work_area != nullptr) qz_freed(0, __FILE__, __LINE__, &d_->work_area, &error);
  qzsys_kmbes_deall(0, d_.get(), &d_->own_store, &error);
  qz::release_interp_lists(d_.get());
  if (d_->qzfp != nullptr) std::fclose(d_->qzfp);
  // The stream's buffer, when the scan gave it one, goes after the stream.
  if (d_->stream_buffer != nullptr) qz_freed(0, __FILE__, __LINE__, &d_->stream_buffer, &error);
}

int Indexed::index(int *error) {
  return qzr_kemkmall_index_data(0, d_.get(), d_->own_store, error);
}

// Reads into the descriptor's own store, the one store() returns, so a further call can overwrite
// what a test looks at there.
int Indexed::next(int *error) {
  return qzr_kemkmall_rd_data(0, d_.get(), d_->own_store, error);
}

// Without an index table the list is empty, just as for a table with no datagrams.
std::vector<std::string> Indexed::types() const {
  std::vector<std::string> out;
  const auto *t = table();
  if (t == nullptr) return out;
  // The explicit length of 4 means the type needs no terminator.
  for (uint64_t i = 0; i < t->num_dgms; i++) out.emplace_back(t->entries[i].header.dgmType, 4);
  return out;
}

// Only the current block count is used. Comparing it before and after an operation shows whether
// tracked blocks are still held.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

}  // namespace kmalltest
