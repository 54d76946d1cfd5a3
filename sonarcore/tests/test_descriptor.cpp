// The I/O descriptor's field order and its 39 driver slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"

namespace test_descriptor {

namespace {

// Measures distances from format_alloc instead of absolute offsets, so fields added ahead of the
// block do not matter, while a slot added, removed or moved inside it does.
TEST(Descriptor, SlotsAreContiguousInPartOrder) {
  constexpr size_t p = sizeof(void *);
  // 38 pointers between the first and the last slot make 39 slots, counting both ends.
  EXPECT_EQ(offsetof(qz_io_descriptor, indextableapply) - offsetof(qz_io_descriptor, format_alloc), 38 * p);
  EXPECT_EQ(offsetof(qz_io_descriptor, read_ping) - offsetof(qz_io_descriptor, format_alloc), 4 * p);
  EXPECT_EQ(offsetof(qz_io_descriptor, extract) - offsetof(qz_io_descriptor, format_alloc), 14 * p);
  EXPECT_EQ(offsetof(qz_io_descriptor, ttimes) - offsetof(qz_io_descriptor, format_alloc), 23 * p);
  EXPECT_EQ(offsetof(qz_io_descriptor, copyrecord) - offsetof(qz_io_descriptor, format_alloc), 36 * p);
  // input_open comes directly after the last slot, without padding or another field between them.
  EXPECT_EQ(offsetof(qz_io_descriptor, input_open) - offsetof(qz_io_descriptor, indextableapply), p);
}

// Checks order only: fields may be added between these pairs, but a group moved past its neighbour
// fails.
TEST(Descriptor, FieldGroupsInOrder) {
  EXPECT_LT(offsetof(qz_io_descriptor, byteswapped), offsetof(qz_io_descriptor, beamwidth_ltrack));
  EXPECT_LT(offsetof(qz_io_descriptor, beamwidth_ltrack), offsetof(qz_io_descriptor, pings));
  EXPECT_LT(offsetof(qz_io_descriptor, timegap), offsetof(qz_io_descriptor, input_source));
  EXPECT_LT(offsetof(qz_io_descriptor, xdrs3), offsetof(qz_io_descriptor, num_indextable));
  EXPECT_LT(offsetof(qz_io_descriptor, own_store), offsetof(qz_io_descriptor, ping_count));
  EXPECT_LT(offsetof(qz_io_descriptor, binned_heading), offsetof(qz_io_descriptor, beamflag));
  EXPECT_LT(offsetof(qz_io_descriptor, ss_num), offsetof(qz_io_descriptor, need_new_ping));
  EXPECT_LT(offsetof(qz_io_descriptor, new_ss_alongtrack), offsetof(qz_io_descriptor, projection_active));
  EXPECT_LT(offsetof(qz_io_descriptor, pjptr), offsetof(qz_io_descriptor, nfix));
  EXPECT_LT(offsetof(qz_io_descriptor, altitude_altitude), offsetof(qz_io_descriptor, notice_list));
  EXPECT_LT(offsetof(qz_io_descriptor, notice_list), offsetof(qz_io_descriptor, bath_arrays_grown));
  EXPECT_LT(offsetof(qz_io_descriptor, regarray_sizes), offsetof(qz_io_descriptor, save_label));
  EXPECT_LT(offsetof(qz_io_descriptor, save_value), offsetof(qz_io_descriptor, format_alloc));
}

TEST(Descriptor, WidthsOfTheFixedBlocks) {
  // The null pointer is never followed, because sizeof does not evaluate its operand.
  qz_io_descriptor *d = nullptr;
  EXPECT_EQ(sizeof(d->format_name), 32u);
  EXPECT_EQ(sizeof(d->system_name), 32u);
  EXPECT_EQ(sizeof(d->format_description), 2048u);
  EXPECT_EQ(sizeof(d->file), 1024u);
  EXPECT_EQ(sizeof(d->file2), 1024u);
  EXPECT_EQ(sizeof(d->file3), 1024u);
  EXPECT_EQ(sizeof(d->new_comment), 1944u);
  EXPECT_EQ(sizeof(d->projection_id), 32u);
  // Dividing by the element size gives a count of elements, so the check holds whatever the width
  // of int.
  EXPECT_EQ(sizeof(d->notice_list) / sizeof(int), 106u);
  EXPECT_EQ(sizeof(d->save_label), 12u);
  EXPECT_EQ(sizeof(d->save_int) / sizeof(int), 22u);
  EXPECT_EQ(sizeof(d->save_value), 64u);
  EXPECT_EQ(sizeof(d->btime_i) / sizeof(int), 7u);
  EXPECT_EQ(sizeof(d->bounds) / sizeof(double), 4u);
}

// Every registered format comes with its driver: registering any of them
// fills the read, write and allocation slots a read or write calls.
TEST(Descriptor, EveryRegisteredFormatHasItsDriver) {
  int registered = 0;
  // Probes each number from 1 to 299; those that do not register are passed over without a
  // failure.
  for (int id = 1; id < 300; id++) {
    // A new zeroed descriptor for each number, so a filled slot can only come from this
    // registration and not from an earlier format.
    auto *d = static_cast<qz_io_descriptor *>(std::calloc(1, sizeof(qz_io_descriptor)));
    // Registration takes the format by address, so it gets a copy and cannot disturb the loop
    // counter.
    int format = id, error = -1;
    if (qz_format_register(0, &format, d, &error) == 1) {
      SCOPED_TRACE(id);
      registered++;
      EXPECT_NE(d->read_ping, nullptr);
      EXPECT_NE(d->write_ping, nullptr);
      EXPECT_NE(d->format_alloc, nullptr);
    }
    // The checks above are EXPECTs, so a missing slot does not skip this release.
    std::free(d);
  }
  // A lower bound, so that new formats can be added without changing the test, while losing many
  // fails it.
  EXPECT_GE(registered, 84);  // old numbers of some formats register too
}

}  // namespace

}  // namespace test_descriptor
