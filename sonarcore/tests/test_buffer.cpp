// The record buffer over the scripted test format: loading up to what the
// caller wants, end of data, skipped and kept non-fatal records, dumping
// and clearing, finding records and access by id.
#include <gtest/gtest.h>

#include "qz_scripted_driver.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_buffer {

namespace sd = qz::test::scripted;

namespace {

// Each ping carries its own index as its single depth and comes one second after the one before,
// so a depth read back tells which ping a record was: 7.0 is the eighth.
std::vector<sd::Record> pings(int n, double t0 = 1000.0) {
  std::vector<sd::Record> v;
  for (int i = 0; i < n; i++) v.push_back(sd::ping(t0 + i, 1.0, 1.0, {static_cast<double>(i)}));
  return v;
}

class Buffer : public ::testing::Test {
 protected:
  // The session made here has to stay open as long as the buffer does, since every buffer call,
  // closing included, takes its handle.
  sd::Session &open(const std::vector<sd::Record> &recs, sd::Options o = {}) {
    EXPECT_TRUE(sd::write_records(dir.path("in.qzs"), recs));
    in = std::make_unique<sd::Session>(dir.path("in.qzs"), sd::Session::Read, o);
    int e = 0;
    EXPECT_EQ(qz_buffer_init(0, &buff, &e), QZ_SUCCESS);
    return *in;
  }
  // Runs before the members are destroyed, so the buffer is closed while its session still exists.
  // A test that never called open leaves buff null and the session untouched.
  void TearDown() override {
    int e = 0;
    if (buff != nullptr) {
      EXPECT_EQ(qz_buffer_close(0, &buff, in->ptr(), &e), QZ_SUCCESS);
    }
    EXPECT_EQ(buff, nullptr);
  }
  // nwant is the total to be held afterwards, not the number to add; nload receives what this call
  // added and nbuff what is then held.
  int load(int nwant) { return qz_buffer_load(0, buff, in->ptr(), nwant, &nload, &nbuff, &error); }
  // Identifies the record at an id by its first beam, which for records from pings() is their
  // index.
  double depth_at(int id) {
    sd::Outputs o(8, 8, 8);
    int kind = 0;
    qz_buffer_extract(0, buff, in->ptr(), id, &kind, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed, &o.heading,
                      &o.nbath, &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(), o.bx.data(), o.bl.data(),
                      o.ss.data(), o.sx.data(), o.sl.data(), o.comment.data(), &o.error);
    return o.bath[0];
  }
  qz::test::TempDir dir;
  std::unique_ptr<sd::Session> in;
  void *buff = nullptr;
  // Starting at -1 lets a test tell a 0 that was written from a value left alone.
  int nload = -1, nbuff = -1, error = -1;
};

TEST_F(Buffer, LoadsWhatIsWantedThenReportsEndOfData) {
  open(pings(30));
  // Running out of data after loading something is still a success; only the next call, which adds
  // nothing, reports the end.
  EXPECT_EQ(load(100), QZ_SUCCESS);
  EXPECT_EQ(nload, 30);
  EXPECT_EQ(nbuff, 30);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(load(100), QZ_FAILURE);
  EXPECT_EQ(nload, 0);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(Buffer, LoadRefusals) {
  open(pings(120));
  EXPECT_EQ(load(0), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_DATA_REQUESTED);
  EXPECT_EQ(nload, 0);
  EXPECT_EQ(load(100), QZ_SUCCESS);
  // 100 records are already held, so a total of 50 leaves nothing to load.
  EXPECT_EQ(load(50), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BUFFER_FULL);
  EXPECT_EQ(load(110), QZ_SUCCESS);  // wanted counts the held records
  EXPECT_EQ(nload, 10);
}

TEST_F(Buffer, AtMost5000Records) {
  open(pings(5010));
  EXPECT_EQ(load(6000), QZ_SUCCESS);
  EXPECT_EQ(nload, QZ_BUFFER_MAX);
  // Ten pings are still unread and 6000 are wanted, so it is the cap that refuses here, not the
  // end of the data.
  EXPECT_EQ(load(6000), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BUFFER_FULL);
}

TEST_F(Buffer, GappedRecordsAreKeptUnintelligibleOnesSkipped) {
  auto recs = pings(2);
  recs.insert(recs.begin() + 1, sd::failing(QZ_ERROR_UNINTELLIGIBLE));
  // Inserted at the same place, this one lands ahead of the unintelligible record: ping 0, time
  // gap, unintelligible, ping 1, comment. With the unintelligible one skipped, the comment gets id
  // 3.
  recs.insert(recs.begin() + 1, sd::failing(QZ_ERROR_TIME_GAP));
  recs.push_back(sd::comment("kept too"));
  open(recs);
  EXPECT_EQ(load(10), QZ_SUCCESS);
  EXPECT_EQ(nload, 4);
  int kind = 0;
  EXPECT_EQ(qz_buffer_get_kind(0, buff, in->ptr(), 3, &kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_COMMENT);
}

TEST_F(Buffer, DumpWritesTheOldestInOrderAndKeepsTheNewest) {
  open(pings(10));
  ASSERT_EQ(load(10), QZ_SUCCESS);
  int ndump = -1;
  {
    // The block ends the output session before its file is read back below.
    sd::Session out(dir.path("out.qzs"), sd::Session::Write);
    EXPECT_EQ(qz_buffer_dump(0, buff, in->ptr(), out.ptr(), 3, &ndump, &nbuff, &error), QZ_SUCCESS);
  }
  EXPECT_EQ(ndump, 7);
  EXPECT_EQ(nbuff, 3);
  // Ids count from the oldest record still held, so after the dump ping 7 has moved from id 7 to
  // id 0.
  EXPECT_EQ(depth_at(0), 7.0);
  EXPECT_EQ(depth_at(2), 9.0);
  auto first7 = pings(7);
  EXPECT_EQ(qz::test::read_file(dir.path("out.qzs")), sd::encode_all(first7));

  // Three are held and three are to be kept, so nothing is left to write and no output session is
  // needed.
  EXPECT_EQ(qz_buffer_dump(0, buff, in->ptr(), nullptr, 3, &ndump, &nbuff, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_DATA_DUMPED);
  EXPECT_EQ(qz_buffer_clear(0, buff, in->ptr(), 0, &ndump, &nbuff, &error), QZ_SUCCESS);
  EXPECT_EQ(ndump, 3);
  // An empty buffer has its own error, distinct from having nothing to dump.
  EXPECT_EQ(qz_buffer_clear(0, buff, in->ptr(), 0, &ndump, &nbuff, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BUFFER_EMPTY);
}

TEST_F(Buffer, FindingRecordsAndAccessById) {
  auto recs = pings(3);
  recs.insert(recs.begin() + 1, sd::other(QZ_DATA_NAV, 1000.5, 3.0, 4.0));
  open(recs);  // ping 0, nav, ping 1, ping 2
  ASSERT_EQ(load(10), QZ_SUCCESS);
  sd::Outputs o(8, 8, 8);
  int id = -5;
  // The search includes the start id itself: from 1 it passes over the nav record to id 2, from 3
  // it finds id 3, and from 4 it runs off the end and sets id to -1.
  auto next = [&](int start) {
    return qz_buffer_get_next_data(0, buff, in->ptr(), start, &id, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed,
                                   &o.heading, &o.nbath, &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(),
                                   o.bx.data(), o.bl.data(), o.ss.data(), o.sx.data(), o.sl.data(), &o.error);
  };
  EXPECT_EQ(next(1), QZ_SUCCESS);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(o.bath[0], 1.0);
  EXPECT_EQ(next(3), QZ_SUCCESS);
  EXPECT_EQ(next(4), QZ_FAILURE);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(o.error, QZ_ERROR_NO_MORE_DATA);

  double draft = 0, roll = 0, pitch = 0, heave = 0;
  EXPECT_EQ(qz_buffer_get_next_nav(0, buff, in->ptr(), 0, &id, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed,
                                   &o.heading, &draft, &roll, &pitch, &heave, &o.error),
            QZ_SUCCESS);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(o.navlat, 4.0);

  const int ti[7] = {0};
  const char flag[1] = {0};
  const double bath[1] = {55.0}, x[1] = {0.0};
  // Replaces the held ping 2, whose depth was 2.0. Its one beam comes without amplitudes or
  // sidescan, so those counts are 0 and their arrays null.
  EXPECT_EQ(qz_buffer_insert(0, buff, in->ptr(), 3, ti, 1003.0, 1.0, 1.0, 0, 0, 1, 0, 0, flag, bath, nullptr, x, x,
                             nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(depth_at(3), 55.0);

  int kind = 77;
  error = 0;
  // Four records have ids 0 to 3, so 4 is the first one out of range, and a refused call leaves
  // kind as it was.
  EXPECT_EQ(qz_buffer_get_kind(0, buff, in->ptr(), 4, &kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_BUFFER_ID);
  EXPECT_EQ(kind, 77);
  void *store = nullptr;
  EXPECT_EQ(qz_buffer_get_ptr(0, buff, in->ptr(), -1, &store, &error), QZ_FAILURE);
  EXPECT_EQ(qz_buffer_get_ptr(0, buff, in->ptr(), 0, &store, &error), QZ_SUCCESS);
  // The buffer hands out its own storage for the record, not the store the session reads into.
  EXPECT_NE(store, in->d().own_store);
}

}  // namespace

}  // namespace test_buffer
