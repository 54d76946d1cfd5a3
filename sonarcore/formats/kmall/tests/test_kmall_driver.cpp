// Format 261 through the library: files copied record by record, vendor
// pings preprocessed on reading with the file's own navigation, attitude and
// heading, the suite's copy read back without preprocessing, and the writer's
// record kinds and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_kmall_driver {

namespace {

using kmalltest::Bytes;
using kmalltest::Datagram;
using kmalltest::get;

// Near 1.7e9 seconds a double resolves about 0.24 microseconds, which is ample for ordering
// datagrams but does not keep the last nanoseconds.
double dgm_time(const Bytes &b) {
  return get<uint32_t>(b, 12) + get<uint32_t>(b, 16) * 1e-9;
}

// The three lists own their bytes, so they outlive the files and the tests can hold pointers and
// references into them. They stay empty when the sample is missing.
struct Copied {
  std::vector<Datagram> in, out, again;
};

// Copies a sample, then the copy; the three files walked by their lengths.
Copied copy_twice(const std::string &name, qz::test::TempDir &dir) {
  Copied c;
  const std::string path = kmalltest::sample(name);
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "missing sample file " << path;
    return c;
  }
  const std::string first = dir.path("first.kmall"), second = dir.path("second.kmall");
  // Reaching the end of the file is reported as a fatal error, so QZ_ERROR_READ_EOF is the normal
  // outcome of a complete copy and not a failure.
  const auto r1 = qz::test::copy_file(QZF_KEMKMALL, path, first);
  EXPECT_EQ(r1.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r1.write_error, 0);
  const auto r2 = qz::test::copy_file(QZF_KEMKMALL, first, second);
  EXPECT_EQ(r2.fatal_error, QZ_ERROR_READ_EOF);
  c.in = kmalltest::walk(qz::test::read_file(path));
  c.out = kmalltest::walk(qz::test::read_file(first));
  c.again = kmalltest::walk(qz::test::read_file(second));
  EXPECT_EQ(qz::test::read_file(first), qz::test::read_file(second)) << "copying the copy changes nothing";
  return c;
}

// Byte ranges of an #MRZ that preprocessing rewrites: heading, transducer
// depth, sound speed and position in the ping information; the version byte;
// and the flag bytes 10-11 of every sounding.
std::vector<bool> rewritable(const Bytes &mrz) {
  // True marks a byte that may differ between input and copy. The mask is built from the input
  // datagram, so it applies to the copy only while both have the same size and layout.
  std::vector<bool> mask(mrz.size(), false);
  const auto o = kmalltest::mrz_offsets(mrz);
  mask[8] = true;
  // Three separate 4-byte floats are marked here. The 16 bytes at 124 marked next are two doubles,
  // latitude and then longitude.
  for (std::size_t k : {96u, 100u, 104u}) std::fill_n(mask.begin() + o.info + k, 4, true);
  std::fill_n(mask.begin() + o.info + 124, 16, true);
  for (int h = 0; h < o.nsoundings; h++)
    mask[o.soundings + h * o.sounding_size + 10] = mask[o.soundings + h * o.sounding_size + 11] = true;
  return mask;
}

// Occurrences of `what` in `text`.
int count_of(const std::string &text, const std::string &what) {
  // The search resumes one character after each match, not past its end, so overlapping
  // occurrences would count too.
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Real files carry datagrams the type table does not list (#SPE): each kind
// of skip is reported once per file at verbose 0 and every time from verbose
// 1, and the counts come when the file is closed. The listed datagrams all
// read as before.
TEST(KmallDriverNotices, UnlistedDatagramsAreReportedOncePerType) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto all = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(all.size(), 36u);
  Bytes file;
  for (std::size_t k = 0; k < all.size(); k++) {
    file.insert(file.end(), all[k].bytes.begin(), all[k].bytes.end());
    // 126-byte #SPE datagrams after the first ten, two of another unlisted
    // type, and two runs of bytes that frame nothing.
    const uint32_t t = kmalltest::get<uint32_t>(all[k].bytes, 12);
    // With the 24 bytes that make_dgm adds, an #SPE takes 102 + 24 = 126 bytes and ten of them
    // 1260; a #ZZ9 takes 40 and two of them 80; the two runs of 37 make 74. The totals expected at
    // closing are these sums.
    Bytes extra;
    if (k < 10) extra = kmalltest::make_dgm("#SPE", t, Bytes(102, static_cast<unsigned char>(k)));
    if (k == 20 || k == 30) extra = kmalltest::make_dgm("#ZZ9", t, Bytes(16, 1));
    if (k == 12 || k == 25) extra = Bytes(37, 0xA5);
    file.insert(file.end(), extra.begin(), extra.end());
  }
  qz::test::TempDir dir;
  const std::string spe = dir.path("spe.kmall");
  ASSERT_TRUE(qz::test::write_file(spe, file));

  // Records of a file read to its end, and what was printed meanwhile.
  const auto read_all = [](const std::string &name, int verbose, std::string *err) {
    testing::internal::CaptureStderr();
    void *ptr = qz::test::open_unbounded(name, QZF_KEMKMALL);
    int records = 0;
    if (ptr != nullptr) {
      auto *d = static_cast<qz_io_descriptor *>(ptr);
      // The bound keeps a reader that never reports a positive error from looping for ever. A
      // failed read with error at or below zero still counts as a record and reading goes on.
      for (int guard = 0; guard < 1000; guard++) {
        int kind = 0, error = 0;
        if (qz_read_ping(verbose, ptr, d->own_store, &kind, &error) != QZ_SUCCESS && error > 0) break;
        records++;
      }
      int error = 0;
      // The file is closed before the capture ends, because the totals are printed on closing.
      // verbose is 0 here in both runs, so the totals must not depend on it.
      qz_close(0, &ptr, &error);
    }
    *err = testing::internal::GetCapturedStderr();
    return records;
  };
  std::string err;
  const int plain = read_all(path, 0, &err);
  EXPECT_EQ(err, "");
  for (int verbose : {0, 1}) {
    SCOPED_TRACE(verbose);
    // The spoiled file has to give as many records as the plain one: skipped datagrams and gaps
    // neither count as records nor cost a neighbouring datagram.
    EXPECT_EQ(read_all(spe, verbose, &err), plain);
    EXPECT_EQ(count_of(err, "The QZF_KEMKMALL module skipped data"), 1) << err;
    EXPECT_EQ(count_of(err, "bytes of datagram #SPE"), verbose == 0 ? 1 : 10) << err;
    // The line above counts any notice about #SPE, and this one pins the full wording with the
    // size. The closing totals say "datagrams #SPE" and so match neither.
    EXPECT_EQ(count_of(err, "QZF_KEMKMALL skipped 126 bytes of datagram #SPE at file pos"), verbose == 0 ? 1 : 10);
    EXPECT_EQ(count_of(err, "bytes of datagram #ZZ9"), verbose == 0 ? 1 : 2) << err;
    EXPECT_EQ(count_of(err, "QZF_KEMKMALL skipped 37 bytes before record"), verbose == 0 ? 1 : 2) << err;
    EXPECT_EQ(count_of(err, "QZF_KEMKMALL skipped 10 datagrams #SPE (1260 bytes)\n"), 1) << err;
    EXPECT_EQ(count_of(err, "QZF_KEMKMALL skipped 2 datagrams #ZZ9 (80 bytes)\n"), 1) << err;
    EXPECT_EQ(count_of(err, "QZF_KEMKMALL skipped 74 bytes in 2 gaps between datagrams\n"), 1) << err;
  }
}

// The 87 datagrams are the 36 of the input, one #XQB, and an #XQT and an #XQS for each of the 25
// pings. Order is checked first, then the contents of the vendor datagrams by type, and last the
// pings byte by byte under the mask.
TEST(KmallDriverCopy, EgCopyHoldsEveryDatagramInReadingOrder) {
  qz::test::TempDir dir;
  const Copied c = copy_twice("em2040_eg.kmall", dir);
  ASSERT_EQ(c.in.size(), 36u);
  ASSERT_EQ(c.out.size(), 87u);
  std::vector<std::string> types;
  for (const auto &g : c.out) types.push_back(g.type);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"#IIP", "#XQB", "#IOP", "#SVP"}));
  // After each #MRZ one #XQT and one #XQS; the rest in time order.
  int mrz = 0;
  for (std::size_t i = 0; i < types.size(); i++) {
    if (types[i] != "#MRZ") continue;
    mrz++;
    ASSERT_LT(i + 2, types.size());
    EXPECT_EQ(types[i + 1], "#XQT");
    EXPECT_EQ(types[i + 2], "#XQS");
  }
  EXPECT_EQ(mrz, 25);
  // The suite's own ping datagrams are passed over, so a datagram that follows an #XQS is compared
  // with the one three places back, the #MRZ of that ping. Starting at 5 keeps those indexes in
  // range.
  for (std::size_t i = 5; i < c.out.size(); i++) {
    if (c.out[i].type == "#XQT" || c.out[i].type == "#XQS") continue;
    EXPECT_LE(dgm_time(c.out[i - 1].type == "#XQS" ? c.out[i - 3].bytes : c.out[i - 1].bytes), dgm_time(c.out[i].bytes))
        << i;
  }

  // Vendor datagrams against the input.
  std::map<std::string, std::vector<const Datagram *>> in_by_type, out_by_type;
  // The maps hold pointers into c, which must not be changed while they are in use.
  for (const auto &g : c.in) in_by_type[g.type].push_back(&g);
  for (const auto &g : c.out) out_by_type[g.type].push_back(&g);
  for (const auto &[type, ins] : in_by_type) {
    SCOPED_TRACE(type);
    // A type that is absent from the copy gives an empty list here, and the size check then
    // reports it before anything is indexed.
    const auto &outs = out_by_type[type];
    ASSERT_EQ(outs.size(), ins.size());
    if (type == "#MRZ") continue;
    for (std::size_t k = 0; k < ins.size(); k++) {
      Bytes want = ins[k]->bytes;
      if (type == "#SVP") {
        // The 20 bytes before the closing length go, which turns 592 into 572 and leaves that
        // length at 568 for the second patch.
        want.erase(want.end() - 24, want.end() - 4);
        qz::put_le<uint32_t>(want.data(), 572);
        qz::put_le<uint32_t>(want.data() + 568, 572);
      }
      EXPECT_EQ(outs[k]->bytes, want);
    }
  }
  // Pings: sounding records and seabed-image samples unchanged; elsewhere
  // only the version byte and the rewritten ping fields may differ.
  const auto &ins = in_by_type["#MRZ"], &outs = out_by_type["#MRZ"];
  for (std::size_t k = 0; k < ins.size(); k++) {
    const Bytes &a = ins[k]->bytes, &b = outs[k]->bytes;
    ASSERT_EQ(a.size(), b.size());
    const auto mask = rewritable(a);
    // The counter limits the report to three bytes for each ping; a shift in the layout would
    // otherwise flood the log.
    int diffs = 0;
    for (std::size_t i = 0; i < a.size(); i++)
      if (!mask[i] && a[i] != b[i] && diffs++ < 3) ADD_FAILURE() << "ping " << k << " byte " << i;
    EXPECT_EQ(b[8], 2);
  }
}

TEST(KmallDriverCopy, SingleFileCopies) {
  {
    qz::test::TempDir dir;
    const Copied c = copy_twice("em2040_mrz_versionH.kmall", dir);
    ASSERT_EQ(c.out.size(), 3u);
    EXPECT_EQ(c.out[0].type, "#MRZ");
    EXPECT_EQ(c.out[1].type, "#XQT");
    EXPECT_EQ(c.out[2].type, "#XQS");
    // The pixel count of an #XQS is at offset 28, after the 20-byte header, two 16-bit values and
    // the pixel size.
    EXPECT_EQ(get<int32_t>(c.out[2].bytes, 28), 2048);
  }
  qz::test::TempDir dir;
  const Copied c = copy_twice("em2040_mrz_versionF.kmall", dir);
  // The incomplete ping yields no record to write, yet the copy still has to end with the ordinary
  // end of file, which copy_twice checks.
  EXPECT_TRUE(c.out.empty()) << "fan 1 of its only ping is missing";
}

// The #SKM samples of the sample: time and attitude, decoded here.
struct Motion {
  // The four vectors run in parallel: one index gives the time and the angles of the same sample.
  std::vector<double> t, roll, pitch, heading;
};

// The offsets are written out here instead of using the library's reader, so the motion expected
// by the preprocessing test does not depend on the code under test.
Motion skm_motion(const std::vector<Datagram> &all) {
  Motion m;
  for (const auto &g : kmalltest::of_type(all, "#SKM")) {
    const int n = get<uint16_t>(g.bytes, 26);
    for (int k = 0; k < n; k++) {
      const std::size_t at = 32 + 132 * k;
      m.t.push_back(get<uint32_t>(g.bytes, at + 8) + get<uint32_t>(g.bytes, at + 12) * 1e-9);
      m.roll.push_back(get<float>(g.bytes, at + 40));
      m.pitch.push_back(get<float>(g.bytes, at + 44));
      m.heading.push_back(get<float>(g.bytes, at + 48));
    }
  }
  return m;
}

// Needs ascending times and at least one entry. Times outside the range take the nearest end
// value. Inside it, upper_bound gives t[i - 1] <= at < t[i], so the divisor is above zero. Angles
// go the short way round: halfway from 359 to 1, b becomes 361, the result is 360, and it is
// returned as 0.
double interp(const std::vector<double> &t, const std::vector<double> &v, double at, bool angle = false) {
  if (at <= t.front()) return v.front();
  if (at >= t.back()) return v.back();
  const std::size_t i = std::upper_bound(t.begin(), t.end(), at) - t.begin();
  double a = v[i - 1], b = v[i];
  if (angle && b - a > 180) b -= 360;
  if (angle && a - b > 180) b += 360;
  double r = a + (b - a) * (at - t[i - 1]) / (t[i] - t[i - 1]);
  if (angle && r < 0) r += 360;
  if (angle && r >= 360) r -= 360;
  return r;
}

// The copy's #XQT and #XQS are checked against values worked out from the input alone: motion
// interpolated from #SKM, position from #SPO or from the ping itself. Pings are matched by their
// counter, at offset 26 in both #MRZ and #XQT.
TEST(KmallDriverPreprocess, PingsTakeTheFileNavigationAndMotion) {
  qz::test::TempDir dir;
  const Copied c = copy_twice("em2040_eg.kmall", dir);
  ASSERT_EQ(c.out.size(), 87u);
  const Motion motion = skm_motion(c.in);
  ASSERT_EQ(motion.t.size(), 102u);
  const auto spo = kmalltest::of_type(c.in, "#SPO");
  ASSERT_EQ(spo.size(), 2u);
  // The first #SPO in reading order is the earlier one.
  const Bytes &fix = dgm_time(spo[0].bytes) < dgm_time(spo[1].bytes) ? spo[0].bytes : spo[1].bytes;
  std::map<int, Bytes> mrz_in;
  for (const auto &g : kmalltest::of_type(c.in, "#MRZ")) mrz_in[get<uint16_t>(g.bytes, 26)] = g.bytes;

  const auto xqt = kmalltest::of_type(c.out, "#XQT");
  const auto xqs = kmalltest::of_type(c.out, "#XQS");
  ASSERT_EQ(xqt.size(), 25u);
  ASSERT_EQ(xqs.size(), 25u);
  double previous_size = 0;
  for (std::size_t k = 0; k < xqt.size(); k++) {
    const Bytes &x = xqt[k].bytes;
    const int ping = get<uint16_t>(x, 26);
    SCOPED_TRACE("ping " + std::to_string(ping));
    const Bytes &m = mrz_in[ping];
    const auto o = kmalltest::mrz_offsets(m);
    const double t = dgm_time(m);
    EXPECT_EQ(get<int32_t>(x, 92), o.nsoundings);
    // Attitude is compared from this ping on, and earlier pings are left out of the comparison.
    // The heading goes through the angle form of interp, so a crossing of north is handled.
    if (ping >= 64032) {
      EXPECT_NEAR(get<float>(x, 80), interp(motion.t, motion.roll, t), 1e-4);
      EXPECT_NEAR(get<float>(x, 84), interp(motion.t, motion.pitch, t), 1e-4);
      EXPECT_NEAR(get<double>(x, 68), interp(motion.t, motion.heading, t, true), 1e-4);
    }
    // From this ping on the position is that of the earlier #SPO, and before it the ping's own.
    // The offsets cross because #XQT stores longitude first, at 44, while #SPO and the ping
    // information store latitude first.
    if (ping >= 64050) {
      EXPECT_EQ(get<double>(x, 44), get<double>(fix, 48));
      EXPECT_EQ(get<double>(x, 52), get<double>(fix, 40));
      EXPECT_EQ(get<float>(x, 76), get<float>(fix, 56));
    } else {
      EXPECT_EQ(get<double>(x, 44), get<double>(m, o.info + 132));
      EXPECT_EQ(get<double>(x, 52), get<double>(m, o.info + 124));
    }
    const Bytes &s = xqs[k].bytes;
    EXPECT_EQ(get<uint16_t>(s, 20), ping);
    EXPECT_EQ(get<int32_t>(s, 28), 2048);
    const double size = get<float>(s, 24);
    EXPECT_GT(size, 0.0);
    // From one ping to the next the pixel size may change by 5 percent at most: after 0.1 it has
    // to lie between 0.095 and 0.105. The factor of 1e-6 allows for float rounding, and the first
    // ping has nothing to compare with.
    if (previous_size > 0) {
      EXPECT_LE(size, previous_size * 1.05 * (1 + 1e-6));
      EXPECT_GE(size, previous_size * 0.95 * (1 - 1e-6));
    }
    previous_size = size;
  }
}

TEST(KmallDriverPreprocess, TheCopyIsReadWithoutPreprocessing) {
  qz::test::TempDir dir;
  const Copied c = copy_twice("em2040_eg.kmall", dir);
  void *in = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  // The limits run from 1930 to 3000 and the bounds cover all longitudes and latitudes, so that no
  // record is dropped for its time or place.
  const int bt[7] = {1930, 1, 1, 0, 0, 0, 0}, et[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btd = 0, etd = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_read_init(0, dir.path("first.kmall").c_str(), QZF_KEMKMALL, 1, 0, bounds, bt, et, 0.0, 1e9, &in, &btd,
                         &etd, &nb, &na, &ns, &error),
            QZ_SUCCESS);
  auto *d = static_cast<qz_io_descriptor *>(in);
  auto *s = static_cast<qzsys_kmbes *>(d->own_store);
  const auto xqt = kmalltest::of_type(c.out, "#XQT");
  int records = 0, pings = 0, kind = 0;
  while (qz_read_ping(0, in, s, &kind, &error) == QZ_SUCCESS) {
    records++;
    if (kind != QZ_DATA_DATA) continue;
    // The #XQT read back equals the one written, field for field.
    const Bytes &x = xqt[pings++].bytes;
    // Equality is exact, so a value computed afresh on reading would show unless it came out bit
    // for bit the same.
    EXPECT_EQ(s->xqt[0].longitude, get<double>(x, 44));
    EXPECT_EQ(s->xqt[0].heading, get<double>(x, 68));
    EXPECT_EQ(s->xqt[0].roll, get<float>(x, 80));
    // Sounding 5 starts at 96 + 24 * 5 = 216, and its vertical angle is 8 bytes further on, after
    // the two 16-bit values and one float.
    EXPECT_EQ(s->xqt[0].xqt_soundings[5].angle_vertical, get<float>(x, 96 + 24 * 5 + 8));
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  // 11 datagrams that are not pings, one #XQB and 25 pings make 37. The #XQT and #XQS are read as
  // part of their ping and add no records of their own.
  EXPECT_EQ(records, 37);
  EXPECT_EQ(pings, 25);
  qz_close(0, &in, &error);
}

TEST(KmallDriverWrite, KindsAndFailures) {
  qz::test::TempDir dir;
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, dir.path("w.kmall").c_str(), QZF_KEMKMALL, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
  auto *d = static_cast<qz_io_descriptor *>(out);
  auto *s = static_cast<qzsys_kmbes *>(d->own_store);
  // This kind is accepted without an error but puts nothing in the file, and the next kind is
  // refused; the empty file at the end covers both.
  s->kind = QZ_DATA_QZSUITE;
  EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_SUCCESS);
  s->kind = QZ_DATA_HEADER;
  EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
  qz_close(0, &out, &error);
  EXPECT_TRUE(qz::test::read_file(dir.path("w.kmall")).empty());

  // A full device: the first #MRZ fails and nothing after it is written.
  const std::string path = kmalltest::sample("em2040_mrz_versionH.kmall");
  QZ_REQUIRE_FILE(path);
  ASSERT_EQ(qz_write_init(0, "/dev/full", QZF_KEMKMALL, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
  // The first descriptor is closed, so both pointers have to be fetched again from the new one
  // before the store is filled.
  d = static_cast<qz_io_descriptor *>(out);
  s = static_cast<qzsys_kmbes *>(d->own_store);
  const Bytes mrz = qz::test::read_file(path);
  qzsys_kmbes_header h{};
  int type = 0, fan = 0;
  qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(mrz.data()), &h, &type, &error);
  ASSERT_EQ(qzr_kemkmall_rd_mrz(0, reinterpret_cast<const char *>(mrz.data()), s, &h, &fan, &error), QZ_SUCCESS);
  // Equal counts present the ping as complete with one #MRZ, so the write gets as far as the
  // device.
  s->num_mrz = s->num_mrz_expected = 1;
  const long before = std::ftell(d->qzfp);
  EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  // The position may move by up to one #MRZ, since part of it may have been taken before the
  // error. Anything beyond that would mean that a later datagram was tried.
  EXPECT_LE(std::ftell(d->qzfp) - before, static_cast<long>(mrz.size())) << "no #XQT or #XQS after the failure";
  qz_close(0, &out, &error);
}

TEST(KmallDriverDamage, DamagedCopiesReadToTheirEnd) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const Bytes whole = qz::test::read_file(path);
  Bytes truncated(whole.begin(), whole.begin() + whole.size() * 2 / 3);
  Bytes garbage = whole;
  // Each insertion shifts the rest, and the size is read again on each pass, so the runs of 97
  // bytes are spread over the grown buffer to its end. The next loop then inverts single bytes at
  // another spacing.
  for (std::size_t at = 5000; at < garbage.size(); at += 40013) garbage.insert(garbage.begin() + at, 97, 0x5A);
  for (std::size_t at = 3000; at < garbage.size(); at += 77777) garbage[at] ^= 0xFF;
  qz::test::TempDir dir;
  const int blocks = kmalltest::tracked_blocks();
  // Garbage lands inside nearly every ping, so few records survive it.
  const std::vector<std::pair<const Bytes *, int>> cases = {{&truncated, 20}, {&garbage, 5}};
  for (const auto &[file, survivors] : cases) {
    ASSERT_TRUE(qz::test::write_file(dir.path("d.kmall"), *file));
    testing::internal::CaptureStderr();
    const auto r = qz::test::copy_file(QZF_KEMKMALL, dir.path("d.kmall"), dir.path("o.kmall"));
    testing::internal::GetCapturedStderr();
    // Damage in the middle must not end the copy early: the reader has to skip on to the real end
    // of the file. The survivor counts are lower bounds, not exact figures.
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_GE(r.records_read, survivors);
  }
  // Records cut short or abandoned halfway must not leave memory behind, so the count of tracked
  // blocks has to return to its starting value after both copies.
  EXPECT_EQ(kmalltest::tracked_blocks(), blocks);
}

}  // namespace

}  // namespace test_kmall_driver
