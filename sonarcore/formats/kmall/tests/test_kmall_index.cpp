// Format 261: the datagram index of real and damaged files, and its reading order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_kmall_index {

namespace {

using kmalltest::Bytes;
using kmalltest::Indexed;

struct Counted {
  const char *file;
  uint64_t datagrams;
};

TEST(KmallIndexFiles, SamplesIndexEveryDatagramWithoutNotice) {
  const Counted cases[] = {{"em2040_eg.kmall", 36}, {"em2040_mrz_versionF.kmall", 1}, {"em2040_mrz_versionH.kmall", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kmalltest::sample(c.file);
    QZ_REQUIRE_FILE(path);
    Indexed f(path);
    int error = -1;
    testing::internal::CaptureStderr();
    const int status = f.index(&error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    ASSERT_NE(f.table(), nullptr);
    EXPECT_EQ(f.table()->num_dgms, c.datagrams);
    EXPECT_EQ(f.d()->save_int[qz::kmall::kIndexBuiltSlot], 1);
    EXPECT_EQ(std::ftell(f.d()->qzfp), 0L) << "the scan rewinds the file";
  }
}

TEST(KmallIndexFiles, PipeIsRefusedAloud) {
  // A datagram in a named pipe: the index reads by position, which a pipe
  // cannot do, so the read fails as a file that cannot be opened rather
  // than as an empty file.
  const std::string path = kmalltest::sample("em2040_mrz_versionF.kmall");
  QZ_REQUIRE_FILE(path);
  const Bytes bytes = qz::test::read_file(path);
  ASSERT_LT(bytes.size(), 65536u) << "the pipe holds it all";
  qz::test::TempDir dir;
  const std::string fifo = dir.path("pipe.kmall");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // opens at once, and keeps the reader's open from waiting
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  {
    Indexed f(fifo);
    ASSERT_NE(f.d()->qzfp, nullptr);
    int error = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.next(&error), QZ_FAILURE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
    EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
    error = 0;
    EXPECT_EQ(f.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL) << "and so on every read";
  }
  close(writer);
}

TEST(KmallIndexFiles, EgReadingOrder) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto file = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(file.size(), 36u);
  Indexed f(path);
  int error = 0;
  ASSERT_EQ(f.index(&error), QZ_SUCCESS);
  const auto *t = f.table();
  ASSERT_EQ(t->num_dgms, 36u);
  const auto types = f.types();
  EXPECT_EQ(types[0], "#IIP");
  EXPECT_EQ(types[1], "#IOP");
  EXPECT_EQ(types[2], "#SVP");

  // Every entry points at the datagram the walk found there, with its ping counter.
  for (uint64_t i = 0; i < t->num_dgms; i++) {
    const auto &e = t->entries[i];
    const auto it = std::find_if(file.begin(), file.end(), [&](const auto &g) { return g.offset == e.file_offset; });
    ASSERT_NE(it, file.end());
    EXPECT_EQ(it->type, types[i]);
    EXPECT_EQ(e.file_order, static_cast<uint32_t>(it - file.begin()));
    EXPECT_EQ(e.time_d, kmalltest::get<uint32_t>(it->bytes, 12) + kmalltest::get<uint32_t>(it->bytes, 16) * 1e-9);
    if (it->type == "#MRZ") {
      EXPECT_EQ(e.pingCnt, kmalltest::get<uint16_t>(it->bytes, 26));
    }
  }
  // From the fourth entry on, time order; the pings ascend; the #SKM lies
  // between pings 64031 and 64032 although it is stored last.
  std::vector<uint32_t> pings;
  int skm_after = -1;
  for (uint64_t i = 3; i < t->num_dgms; i++) {
    if (i > 3) {
      EXPECT_LE(t->entries[i - 1].time_d, t->entries[i].time_d) << "entry " << i;
    }
    if (types[i] == "#MRZ") pings.push_back(t->entries[i].pingCnt);
    if (types[i] == "#SKM") skm_after = static_cast<int>(pings.back());
  }
  ASSERT_EQ(pings.size(), 25u);
  for (std::size_t i = 0; i < pings.size(); i++) EXPECT_EQ(pings[i], 64030u + i);
  EXPECT_EQ(skm_after, 64031);
}

// Entries built by hand: type, time, ping counter, fan.
qzr_kemkmall_dgm_index entry(const char *type, double time, uint32_t ping = 0, uint8_t fan = 0) {
  qzr_kemkmall_dgm_index e{};
  std::memcpy(e.header.dgmType, type, 4);
  e.emdgm_type = qz::kmall::dgm_type_id(type);
  e.time_d = time;
  e.ping_time_d = time;
  e.pingCnt = ping;
  e.rxFanIndex = fan;
  return e;
}

TEST(KmallIndexOrder, SortsIntoReadingOrderFromAnyStart) {
  // The expected order; ping 7's datagrams are timed out of order on purpose
  // but share their #MRZ's ping time, as the scan gives them.
  std::vector<qzr_kemkmall_dgm_index> want = {
      entry("#XQC", 50.0),       entry("#XQC", 60.0),       entry("#IIP", 40.0),       entry("#IIP", 45.0),
      entry("#IOP", 1.0),        entry("#SVP", 70.0),       entry("#FCF", 0.5),        entry("#XQB", 0.1),
      entry("#SPO", 9.0),        entry("#MRZ", 10.0, 7, 0), entry("#MRZ", 10.0, 7, 1), entry("#XQT", 10.0, 7, 0),
      entry("#XQT", 10.0, 7, 1), entry("#XQS", 10.0, 7),    entry("#MWC", 10.0, 7, 0), entry("#SKM", 10.5),
      entry("#SPO", 11.0),       entry("#SPO", 11.0),       entry("#MRZ", 11.0, 8, 0)};
  want[11].time_d = 10.9;  // an #XQT stamped after the next datagram
  want[14].time_d = 9.5;   // a #MWC stamped before its #MRZ
  for (std::size_t i = 0; i < want.size(); i++) want[i].file_order = static_cast<uint32_t>(i);
  // Equal times of different pings keep ping order; equal everything keeps file order.
  std::mt19937 rng(261);
  for (int round = 0; round < 20; round++) {
    auto v = want;
    std::shuffle(v.begin(), v.end(), rng);
    std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return qzr_kemkmall_dgm_compare(&a, &b) < 0; });
    for (std::size_t i = 0; i < v.size(); i++) ASSERT_EQ(v[i].file_order, want[i].file_order) << "round " << round;
  }
  // Antisymmetric and total over every pair.
  for (const auto &a : want)
    for (const auto &b : want) {
      EXPECT_EQ(qzr_kemkmall_dgm_compare(&a, &b), -qzr_kemkmall_dgm_compare(&b, &a));
      if (a.file_order != b.file_order) {
        EXPECT_NE(qzr_kemkmall_dgm_compare(&a, &b), 0);
      }
    }
}

TEST(KmallIndexOrder, PingDatagramsTakeTheirMrzTime) {
  // #MWC written before its #MRZ and stamped later than a position between them.
  qz::test::TempDir dir;
  kmalltest::MrzSpec spec;
  spec.pingCnt = 3;
  Bytes mwc = kmalltest::make_dgm("#MWC", spec.time_sec + 2, Bytes(16, 0));
  qz::put_le<uint16_t>(mwc.data() + 26, 3);
  Bytes file = mwc;
  const Bytes spo = kmalltest::make_dgm("#SPO", spec.time_sec + 1);
  const Bytes mrz = kmalltest::make_mrz(spec);
  file.insert(file.end(), spo.begin(), spo.end());
  file.insert(file.end(), mrz.begin(), mrz.end());
  ASSERT_TRUE(qz::test::write_file(dir.path("p.kmall"), file));
  Indexed f(dir.path("p.kmall"));
  int error = 0;
  ASSERT_EQ(f.index(&error), QZ_SUCCESS);
  EXPECT_EQ(f.types(), (std::vector<std::string>{"#MRZ", "#MWC", "#SPO"}));
  EXPECT_EQ(f.store()->xqb.watercolumn, 1);
}

// Damaged copies of the first datagrams of the eg sample.
struct Damage {
  const char *name;
  std::function<Bytes(const std::vector<kmalltest::Datagram> &)> make;
  std::vector<std::string> types;  // expected index in file order
  std::string notice_tail;         // expected last line of the notice, empty for none
};

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(KmallIndexDamage, DamagedFilesIndexWhatTheyHold) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto all = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(all.size(), 36u);
  // all[3] #SCL (76 bytes), all[4] #SVT, all[5] #SPO, all[9] #MRZ.
  auto with_length = [](Bytes g, uint32_t n) {
    qz::put_le<uint32_t>(g.data(), n);
    return g;
  };
  const std::vector<Damage> cases = {
      {"garbage before a datagram",
       [](const auto &a) {
         return join({a[3].bytes, Bytes(37, 0xA5), a[4].bytes});
       },
       {"#SCL", "#SVT"},
       "QZF_KEMKMALL skipped 37 bytes before record #SVT at file pos " + std::to_string(76 + 37 + 20) + "\n"},
      {"bad trailing length",
       [](const auto &a) {
         Bytes bad = a[4].bytes;
         bad.back() ^= 0x01;
         return join({a[3].bytes, bad, a[5].bytes});
       },
       {"#SCL", "#SPO"},
       "QZF_KEMKMALL skipped 60 bytes before record #SPO at file pos " + std::to_string(76 + 68 + 20) + "\n"},
      {"length 0",
       [&](const auto &a) {
         return join({a[3].bytes, with_length(a[4].bytes, 0), a[5].bytes});
       },
       {"#SCL", "#SPO"},
       "skipped 60 bytes before record #SPO"},
      {"length 4",
       [&](const auto &a) {
         return join({a[3].bytes, with_length(a[4].bytes, 4), a[5].bytes});
       },
       {"#SCL", "#SPO"},
       "skipped 60 bytes before record #SPO"},
      {"length past the end of file",
       [&](const auto &a) {
         return join({a[3].bytes, with_length(a[4].bytes, 100000000), a[5].bytes});
       },
       {"#SCL", "#SPO"},
       "skipped 60 bytes before record #SPO"},
      {"cut inside the last #MRZ",
       [](const auto &a) {
         Bytes cut = a[9].bytes;
         cut.resize(cut.size() / 2);
         return join({a[3].bytes, a[4].bytes, cut});
       },
       {"#SCL", "#SVT"},
       "cut short inside a datagram at byte 144"},  // the warning of a cut file, not a skip
      {"nothing", [](const auto &) { return Bytes{}; }, {}, ""},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.path("d.kmall");
    ASSERT_TRUE(qz::test::write_file(file, c.make(all)));
    Indexed f(file);
    int error = 0;
    testing::internal::CaptureStderr();
    const int status = f.index(&error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.types.empty() ? QZ_FAILURE : QZ_SUCCESS);
    EXPECT_EQ(error, c.types.empty() ? QZ_ERROR_READ_EOF : QZ_ERROR_NONE);
    EXPECT_EQ(f.types(), c.types);
    if (c.notice_tail.empty()) {
      EXPECT_EQ(err, "");
    } else if (c.notice_tail.starts_with("cut short")) {
      EXPECT_NE(err.find(c.notice_tail), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("The QZF_KEMKMALL module skipped data"), std::string::npos) << err;
      EXPECT_NE(err.find(c.notice_tail), std::string::npos) << err;
      EXPECT_EQ(err.find("The QZF_KEMKMALL module skipped data"), err.rfind("The QZF_KEMKMALL module skipped data"))
          << "one notice";
    }
  }
}

TEST(KmallIndexDamage, SkipAcrossTheFirstMegabyte) {
  // The scan reads the file a megabyte at a time: garbage that begins just
  // before the first megabyte ends and the datagram behind it must be found
  // as anywhere else, and a datagram whose trailer lies in the next
  // megabyte still indexed.
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto all = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(all.size(), 36u);
  const Bytes &scl = all[3].bytes;  // 76 bytes
  ASSERT_EQ(scl.size(), 76u);
  const std::size_t copies = (1u << 20) / scl.size();  // ends 4 bytes short of 1 MiB
  struct Case {
    const char *name;
    std::size_t garbage;
  };
  for (const Case c : {Case{"garbage across the boundary", 37}, Case{"datagram across the boundary", 0}}) {
    SCOPED_TRACE(c.name);
    Bytes file;
    for (std::size_t k = 0; k < copies; ++k) file.insert(file.end(), scl.begin(), scl.end());
    file.insert(file.end(), c.garbage, 0xA5);
    file.insert(file.end(), all[4].bytes.begin(), all[4].bytes.end());
    file.insert(file.end(), all[9].bytes.begin(), all[9].bytes.end());
    qz::test::TempDir dir;
    const std::string name = dir.path("m.kmall");
    ASSERT_TRUE(qz::test::write_file(name, file));
    Indexed f(name);
    int error = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(f.index(&error), QZ_SUCCESS);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto types = f.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "#SCL"), static_cast<long>(copies));
    EXPECT_EQ(std::count(types.begin(), types.end(), "#SVT"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "#MRZ"), 1);
    const std::size_t svt = copies * scl.size() + c.garbage;
    const auto *t = f.table();
    ASSERT_EQ(t->num_dgms, copies + 2);
    std::vector<uint64_t> offsets;
    for (uint64_t i = 0; i < t->num_dgms; ++i) offsets.push_back(t->entries[i].file_offset);
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(offsets[copies], svt);
    EXPECT_EQ(offsets[copies + 1], svt + all[4].bytes.size());
    if (c.garbage > 0)
      EXPECT_NE(err.find("skipped 37 bytes before record #SVT at file pos " + std::to_string(svt + 20)),
                std::string::npos)
          << err;
    else
      EXPECT_EQ(err, "");
  }
}

TEST(KmallReading, OutOfFileOrderAndAcrossTheReadWindow) {
  // Datagrams come in time order: a run written in falling time is read
  // backwards, one datagram at a time; a run in rising time behind 200 KB of
  // an unlisted datagram is read forwards through the reader's megabyte
  // window, which moves on where a datagram runs past its end. Every
  // datagram must arrive whole: its clock offset numbers it.
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto all = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(all.size(), 36u);
  const Bytes &scl = all[3].bytes;  // 76 bytes; offset_sec at 28
  ASSERT_EQ(scl.size(), 76u);
  constexpr int kBackwards = 2000, kForwards = 15000;  // the forward run spans more than a megabyte
  const uint32_t t0 = kmalltest::get<uint32_t>(scl, 12);
  Bytes file;
  const auto add = [&](uint32_t time_sec, float number) {
    Bytes g = scl;
    std::memcpy(g.data() + 12, &time_sec, 4);
    std::memcpy(g.data() + 28, &number, 4);
    file.insert(file.end(), g.begin(), g.end());
  };
  for (int k = 0; k < kBackwards; ++k) add(t0 + kBackwards - k, static_cast<float>(k));
  const Bytes unlisted = kmalltest::make_dgm("#ZZZ", t0, Bytes(200000, 0x5A));
  file.insert(file.end(), unlisted.begin(), unlisted.end());
  for (int k = 0; k < kForwards; ++k) add(t0 + kBackwards + 1 + k, static_cast<float>(kBackwards + k));

  qz::test::TempDir dir;
  const std::string name = dir.path("order.kmall");
  ASSERT_TRUE(qz::test::write_file(name, file));
  Indexed f(name);
  int error = 0;
  testing::internal::CaptureStderr();
  std::vector<int> numbers;
  while (f.next(&error) == QZ_SUCCESS) numbers.push_back(static_cast<int>(f.store()->scl.offset_sec));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_NE(err.find("skipped 200024 bytes of datagram #ZZZ"), std::string::npos) << err;
  std::vector<int> expected;
  for (int k = kBackwards - 1; k >= 0; --k) expected.push_back(k);
  for (int k = 0; k < kForwards; ++k) expected.push_back(kBackwards + k);
  ASSERT_EQ(numbers.size(), expected.size());
  EXPECT_TRUE(numbers == expected);
  for (std::size_t i = 0; i < numbers.size() && i < expected.size(); ++i)
    if (numbers[i] != expected[i]) {
      ADD_FAILURE() << "record " << i << " is datagram " << numbers[i] << ", not " << expected[i];
      break;
    }
}

TEST(KmallIndexLargeFile, UnlistedDatagramsPastTwoAndFourGigabytes) {
  // Two unlisted datagrams of 4 GB less 256 bytes and 2 GB plus 64 bytes,
  // mostly a hole of a sparse file: the datagrams behind them lie past 2^32,
  // and the skip is counted whole.
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto all = kmalltest::walk(qz::test::read_file(path));
  ASSERT_EQ(all.size(), 36u);
  constexpr uint32_t kFirst = 0xFFFFFF00u, kSecond = 0x80000040u;
  qz::test::TempDir dir;
  const std::string name = dir.path("large.kmall");
  const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const auto put = [fd](const Bytes &b, off_t at) {
    return pwrite(fd, b.data(), b.size(), at) == static_cast<ssize_t>(b.size());
  };
  const auto unlisted = [&](uint32_t length, off_t at) {
    Bytes head = kmalltest::make_dgm("#ZZZ", kmalltest::get<uint32_t>(all[4].bytes, 12));
    head.resize(20);
    qz::put_le<uint32_t>(head.data(), length);
    Bytes tail(4);
    qz::put_le<uint32_t>(tail.data(), length);
    return put(head, at) && put(tail, at + length - 4);
  };
  const off_t behind = off_t{kFirst} + kSecond;
  const bool written = unlisted(kFirst, 0) && unlisted(kSecond, kFirst) && put(all[4].bytes, behind) &&
                       put(all[5].bytes, behind + static_cast<off_t>(all[4].bytes.size()));
  close(fd);
  ASSERT_TRUE(written);
  Indexed f(name);
  int error = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(f.index(&error), QZ_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("skipped 4294967040 bytes of datagram #ZZZ at file pos 0\n"), std::string::npos) << err;
  EXPECT_EQ(f.types(), (std::vector<std::string>{"#SPO", "#SVT"}));
  std::vector<uint64_t> offsets;
  for (uint64_t i = 0; i < f.table()->num_dgms; ++i) offsets.push_back(f.table()->entries[i].file_offset);
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<uint64_t>{static_cast<uint64_t>(behind), behind + all[4].bytes.size()}));
  Indexed read(name);
  int records = 0;
  testing::internal::CaptureStderr();
  while (read.next(&error) == QZ_SUCCESS) ++records;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(records, 2);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST(KmallReading, FileCutAfterTheScanIsReportedCutShort) {
  // The file loses its second half between the scan and the reading (a
  // copy still being written, or a truncation): the datagrams the scan found
  // there are gone, and the user is told where, as for any file cut short.
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const Bytes bytes = qz::test::read_file(path);
  qz::test::TempDir dir;
  const std::string name = dir.path("cut.kmall");
  ASSERT_TRUE(qz::test::write_file(name, bytes));
  Indexed f(name);
  int error = 0;
  ASSERT_EQ(f.index(&error), QZ_SUCCESS);
  ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
  testing::internal::CaptureStderr();
  while (f.next(&error) == QZ_SUCCESS) {}
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_NE(err.find("cut short inside a datagram at byte "), std::string::npos) << err;
}

TEST(KmallIndexDamage, TableIsReleased) {
  const int before = kmalltest::tracked_blocks();
  {
    const std::string path = kmalltest::sample("em2040_eg.kmall");
    QZ_REQUIRE_FILE(path);
    Indexed f(path);
    int error = 0;
    ASSERT_EQ(f.index(&error), QZ_SUCCESS);
    // A second scan of the same descriptor replaces the table.
    ASSERT_EQ(f.index(&error), QZ_SUCCESS);
    EXPECT_EQ(f.table()->num_dgms, 36u);
  }
  EXPECT_EQ(kmalltest::tracked_blocks(), before);
}

TEST(KmallIndexTable, GrowsInSteps) {
  qzr_kemkmall_dgm_index_table table{};
  int error = 0;
  const auto e = entry("#SPO", 1.0);
  for (int i = 0; i < 5000; i++) ASSERT_EQ(qzr_kemkmall_add_dgm_to_dgm_index_table(0, &table, &e, &error), QZ_SUCCESS);
  EXPECT_EQ(table.num_dgms, 5000u);
  EXPECT_EQ(table.num_alloc, 8192u);
  EXPECT_EQ(table.entries[4999].file_order, 4999u);
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&table.entries), &error);
}

}  // namespace

}  // namespace test_kmall_index
