// The Jstar store: cleared allocation, dimensions, ping numbers, and copies
// that grow the target's buffers and stay consistent when they cannot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_jstar_store {

namespace {

// Callers compare two readings rather than test one against a fixed number, so blocks held
// elsewhere in the process do not disturb a leak check.
int live_blocks() {
  int n = 0, nmax = 0, overflow = 0, error = 0;
  size_t bytes = 0;
  qz_memory_status(0, &n, &nmax, &overflow, &bytes, &error);
  return n;
}

// A store made and released through the module's own functions.
class StoreHolder {
 public:
  // EXPECT is used because the fatal ASSERT macros contain a bare return and cannot be used in a
  // constructor.
  StoreHolder() {
    int error = 0;
    EXPECT_EQ(qzsys_jstar_alloc(0, nullptr, &ptr_, &error), QZ_SUCCESS);
  }
  // Runs even when an ASSERT ends the test early. A leak check must therefore close the holder's
  // scope before it reads live_blocks() again.
  ~StoreHolder() {
    int error = 0;
    qzsys_jstar_deall(0, nullptr, &ptr_, &error);
  }
  qzsys_jstar &operator*() const { return *static_cast<qzsys_jstar *>(ptr_); }
  qzsys_jstar *operator->() const { return static_cast<qzsys_jstar *>(ptr_); }
  void *get() const { return ptr_; }

 private:
  // Owned by this holder alone. Pass holders by pointer or reference, because a copied holder
  // would hand the same store to a second destructor.
  void *ptr_ = nullptr;
};

// Data format 1 stores two values per sample and grow_trace counts bytes, so 2000 such samples
// make 4000 values and ask for 8000 bytes. The ASSERT leaves only this helper; the calling test
// carries on.
void fill_channel(qzsys_jstar_channel &c, int ping, uint16_t samples, int16_t data_format, uint16_t base) {
  int error = 0;
  c.pingNum = ping;
  c.samples = samples;
  c.dataFormat = data_format;
  c.heading = static_cast<int16_t>(ping * 10);
  const std::size_t values = static_cast<std::size_t>(samples) * (data_format == 1 ? 2 : 1);
  ASSERT_TRUE(qz::jstar::grow_trace(0, c, 2 * values, &error));
  for (std::size_t i = 0; i < values; ++i) c.trace_data[i] = static_cast<uint16_t>(base + i);
}

// The count is in 16-bit values, not samples, so paired data passes twice its sample count.
// Differing pointers show that the target owns its data instead of sharing the source's buffer.
void expect_same_samples(const qzsys_jstar_channel &a, const qzsys_jstar_channel &b, std::size_t values) {
  ASSERT_NE(a.trace_data, nullptr);
  ASSERT_NE(b.trace_data, nullptr);
  EXPECT_NE(a.trace_data, b.trace_data);
  EXPECT_EQ(std::memcmp(a.trace_data, b.trace_data, 2 * values), 0);
}

TEST(JstarStore, FreshStoreIsClearedAndReportsNothing) {
  StoreHolder s;
  // Comparing every byte, padding included, requires the allocation itself to be cleared, not just
  // the named members.
  const std::vector<unsigned char> zeros(sizeof(qzsys_jstar), 0);
  EXPECT_EQ(std::memcmp(s.get(), zeros.data(), zeros.size()), 0);
  // The -1 starting values make an output that was never written show up in the checks below.
  int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
  EXPECT_EQ(qzsys_jstar_dimensions(0, nullptr, s.get(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(nbath + namp + nss, 0);

  // The ping number call takes no store argument and finds the store through own_store. With kind
  // still 0 it is expected to fall back to ping_count.
  qz_io_descriptor d{};
  d.own_store = s.get();
  d.ping_count = 41;
  unsigned int ping = 0;
  EXPECT_EQ(qzsys_jstar_pingnumber(0, &d, &ping, &error), QZ_SUCCESS);
  EXPECT_EQ(ping, 41u);
}

TEST(JstarStore, DimensionsAndPingNumberFollowTheKind) {
  StoreHolder s;
  // Ping values 7, 9 and 3 all differ, so each result reveals which source was used.
  s->sidescan_port.pingNum = 7;
  s->subbottom.pingNum = 9;
  struct Case {
    int kind;
    uint16_t port, stbd;
    int nbath, nss;
    unsigned ping;
  };
  qz_io_descriptor d{};
  d.own_store = s.get();
  d.ping_count = 3;
  // For the first case 1500 + 1500 is 3000 but 2000 is expected, while 600 + 600 gives the plain
  // sum 1200. The last two cases keep 600 samples in both sidescan channels to show that their
  // kinds ignore them.
  for (const Case c : {Case{QZ_DATA_DATA, 1500, 1500, 1, 2000, 7}, Case{QZ_DATA_SIDESCAN2, 600, 600, 1, 1200, 7},
                       Case{QZ_DATA_SUBBOTTOM_SUBBOTTOM, 600, 600, 1, 0, 9}, Case{QZ_DATA_CTD, 600, 600, 0, 0, 3}}) {
    SCOPED_TRACE(c.kind);
    s->kind = c.kind;
    s->sidescan_port.samples = c.port;
    s->sidescan_starboard.samples = c.stbd;
    int kind = 0, nbath = -1, namp = -1, nss = -1, error = 0;
    qzsys_jstar_dimensions(0, &d, s.get(), &kind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(nbath, c.nbath);
    EXPECT_EQ(namp, 0);
    EXPECT_EQ(nss, c.nss);
    unsigned int ping = 0;
    qzsys_jstar_pingnumber(0, &d, &ping, &error);
    EXPECT_EQ(ping, c.ping);
  }
}

TEST(JstarStore, CopyGivesEqualRecordsWithTheTargetsOwnBuffers) {
  const int before = live_blocks();
  {
    // One target starts with no buffers and the other with buffers that are too small, covering
    // both ways a copy has to grow.
    StoreHolder from, fresh, small;
    from->kind = QZ_DATA_DATA;
    from->subsystem = 20;
    fill_channel(from->sidescan_port, 12, 4000, 0, 1);
    // Starting at 9000 rather than 1 makes a mix-up of the two sidescan channels fail the
    // comparison.
    fill_channel(from->sidescan_starboard, 12, 4000, 0, 9000);
    fill_channel(from->subbottom, 13, 2000, 1, 500);  // pairs: two values per sample
    std::strcpy(from->comment_record.comment, "kept");
    from->pressure_record.pressure = 1000000;

    int error = 0;
    ASSERT_EQ(qzsys_jstar_copyrecord(0, nullptr, from.get(), fresh.get(), &error), QZ_SUCCESS);
    // Smaller buffers in the target grow.
    fill_channel(small->sidescan_port, 1, 10, 0, 0);
    // This 20-byte buffer is marked format 0 while the source is format 1, so the copy must size
    // it from the source's format to reach 8000 bytes.
    fill_channel(small->subbottom, 1, 10, 0, 0);
    ASSERT_EQ(qzsys_jstar_copyrecord(0, nullptr, from.get(), small.get(), &error), QZ_SUCCESS);

    for (const StoreHolder *to : {&fresh, &small}) {
      EXPECT_EQ((*to)->kind, QZ_DATA_DATA);
      EXPECT_EQ((*to)->subsystem, 20);
      EXPECT_EQ((*to)->sidescan_port.pingNum, 12);
      // fill_channel sets heading to ten times the ping, here 13 * 10.
      EXPECT_EQ((*to)->subbottom.heading, 130);
      EXPECT_STREQ((*to)->comment_record.comment, "kept");
      EXPECT_EQ((*to)->pressure_record.pressure, 1000000);
      // trace_size is a capacity in bytes, so it may exceed the 8000 that are needed.
      EXPECT_GE((*to)->sidescan_port.trace_size, 8000u);
      EXPECT_GE((*to)->subbottom.trace_size, 8000u);
      expect_same_samples(from->sidescan_port, (*to)->sidescan_port, 4000);
      expect_same_samples(from->sidescan_starboard, (*to)->sidescan_starboard, 4000);
      expect_same_samples(from->subbottom, (*to)->subbottom, 4000);
    }
  }
  EXPECT_EQ(live_blocks(), before);
}

// A copy whose buffer cannot grow leaves that channel empty and consistent;
// release afterwards frees everything.
TEST(JstarStore, CopyThatCannotGrowLeavesTheChannelEmpty) {
  const int before = live_blocks();
  {
    StoreHolder from, to;
    from->kind = QZ_DATA_DATA;
    fill_channel(from->sidescan_port, 5, 3000, 0, 1);
    fill_channel(from->sidescan_starboard, 5, 3000, 0, 2);
    fill_channel(to->sidescan_port, 1, 100, 0, 0);  // too small, must grow

    // Armed only after the fills, so the setup allocations succeed and the single failure hits the
    // first buffer the copy has to grow.
    qz::jstar::fail_next_allocations_for_test(1);
    int error = 0;
    EXPECT_EQ(qzsys_jstar_copyrecord(0, nullptr, from.get(), to.get(), &error), QZ_FAILURE);
    // Disarms the hook so that no later allocation inherits a leftover failure.
    qz::jstar::fail_next_allocations_for_test(0);
    EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
    // Count, size and pointer must be cleared together; a nonzero count beside a null buffer would
    // send a reader through a null pointer.
    EXPECT_EQ(to->sidescan_port.samples, 0);
    EXPECT_EQ(to->sidescan_port.trace_size, 0u);
    EXPECT_EQ(to->sidescan_port.trace_data, nullptr);
    EXPECT_EQ(to->sidescan_port.pingNum, 5);  // the header fields did come across
    // The other channel was still copied.
    EXPECT_EQ(to->sidescan_starboard.samples, 3000);
    expect_same_samples(from->sidescan_starboard, to->sidescan_starboard, 3000);
  }
  // Also shows that the target's earlier 200-byte port buffer was released when its growth failed.
  EXPECT_EQ(live_blocks(), before);
}

TEST(JstarStore, ReleaseOfAStoreWithoutBuffersFreesOnlyTheStore) {
  const int before = live_blocks();
  void *p = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_jstar_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
  // Exactly one new block means the trace buffers are not allocated along with the store.
  EXPECT_EQ(live_blocks(), before + 1);
  EXPECT_EQ(qzsys_jstar_deall(0, nullptr, &p, &error), QZ_SUCCESS);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(live_blocks(), before);
}

}  // namespace

}  // namespace test_jstar_store
