// View and shared overlay records: resets, accessors, layout, release.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gridscope/gridscope.h"
#include "gridscope/gridscope_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_gridscope_records {

namespace {

// HOME pointed at a folder of our own for the user defaults file.
class HomeFolder {
 public:
  // Must be constructed before the reset under test, since the redirected HOME only affects
  // lookups made while this object lives. An empty text creates no defaults file at all, so the
  // reset meets a missing file rather than an empty one.
  explicit HomeFolder(const std::string &defaults) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/gs_homeXXXXXX";
    path_ = mkdtemp(pattern);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any reset can read it.
    if (!defaults.empty()) std::ofstream(path_ + "/.sonarcore_defaults") << defaults;
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the variable changes.
    const char *old = getenv("HOME");
    had_home_ = old != nullptr;
    if (had_home_) old_home_ = old;
    setenv("HOME", path_.c_str(), 1);
  }
  // Puts the environment back before deleting the folder, so HOME does not name a removed
  // directory for the tests that follow in the same process.
  ~HomeFolder() {
    // A HOME that was unset is removed again rather than set to an empty string, as the two are
    // different states for code that calls getenv.
    if (had_home_)
      setenv("HOME", old_home_.c_str(), 1);
    else
      unsetenv("HOME");
    std::filesystem::remove_all(path_);
  }

 private:
  std::string path_;
  std::string old_home_;
  bool had_home_ = false;
};

// Reads the allocation count kept by the qz memory layer; the other outputs are required by the
// call but ignored. Blocks obtained with plain malloc or new are not expected in this figure, so
// tests compare two readings around qz allocations instead of relying on an absolute value.
int live_blocks() {
  int nalloc = 0;
  int nallocmax = 0;
  int overflow = 0;
  size_t size = 0;
  int error = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Allocates n elements through qz_mallocd so that live_blocks counts the block. The bytes are
// zeroed because the records contain counts and pointers of their own: whatever a test does not
// fill in stays 0 or null, and a release can tell it apart from an allocated array. T must be a
// plain type for which all-zero bytes are a usable value.
template <typename T>
T *tracked_array(int n) {
  void *p = nullptr;
  int error = 0;
  qz_mallocd(0, "test", 0, sizeof(T) * static_cast<size_t>(n), &p, &error);
  std::memset(p, 0, sizeof(T) * static_cast<size_t>(n));
  return static_cast<T *>(p);
}

TEST(GridscopeSharedRecord, ResetLeavesEmptyFamiliesAndNoSelection) {
  gridscope_shared &shared = gridscope_shared_record;
  // Fills the record with a nonzero pattern so a field the reset forgets shows up: a skipped int
  // would read 0x5a5a5a5a, or 1515870810, instead of 0 or -1. The array pointers become junk too,
  // so the reset can only overwrite them, not follow or free them. Arrays that are really held
  // therefore have to be released before a reset.
  std::memset(&shared, 0x5a, sizeof shared);
  // Starts at the opposite of the argument passed below, so the 1 found afterwards must have come
  // from the call.
  gsc_lonlat_style = 0;
  gsc.list_shown[1] = 1;
  ASSERT_EQ(gridscope_reset_shared(1), QZ_SUCCESS);

  EXPECT_EQ(gsc_lonlat_style, 1);
  EXPECT_EQ(gsc.list_shown[1], 0);
  // Counts and modes go back to 0, but selections go to -1, because 0 is a valid index and would
  // mean that the first item is selected. The selected and point-selected fields for navigation
  // have two entries, and both are checked.
  const struct {
    const char *name;
    int value;
    int expected;
  } fields[] = {
      {"navpick.nselected", shared.navpick.nselected, 0},
      {"site_mode", shared.site_mode, 0},
      {"nsite", shared.nsite, 0},
      {"nsite_alloc", shared.nsite_alloc, 0},
      {"site_selected", shared.site_selected, -1},
      {"route_mode", shared.route_mode, 0},
      {"nroute", shared.nroute, 0},
      {"nroute_alloc", shared.nroute_alloc, 0},
      {"route_selected", shared.route_selected, -1},
      {"route_point_selected", shared.route_point_selected, -1},
      {"nav_mode", shared.nav_mode, 0},
      {"nnav", shared.nnav, 0},
      {"nnav_alloc", shared.nnav_alloc, 0},
      {"nav_selected[0]", shared.nav_selected[0], -1},
      {"nav_selected[1]", shared.nav_selected[1], -1},
      {"nav_point_selected[0]", shared.nav_point_selected[0], -1},
      {"nav_point_selected[1]", shared.nav_point_selected[1], -1},
      {"nav_selected_pair[0]", shared.nav_selected_pair[0], -1},
      {"nav_selected_pair[1]", shared.nav_selected_pair[1], -1},
      {"vector_mode", shared.vector_mode, 0},
      {"nvector", shared.nvector, 0},
      {"nvector_alloc", shared.nvector_alloc, 0},
      {"vector_selected", shared.vector_selected, -1},
      {"vector_point_selected", shared.vector_point_selected, -1},
      {"navpick.segment.nls", shared.navpick.segment.nls, 0},
      {"navpick.segment.nls_alloc", shared.navpick.segment.nls_alloc, 0},
  };
  // The trace adds the field name to a failure, which would otherwise report only two integers
  // from a shared line.
  for (const auto &field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.value, field.expected);
  }
  EXPECT_EQ(shared.sites, nullptr);
  EXPECT_EQ(shared.routes, nullptr);
  EXPECT_EQ(shared.navs, nullptr);
  EXPECT_EQ(shared.vectors, nullptr);
  EXPECT_EQ(shared.navpick.segment.lspoints, nullptr);
  // The reset has to reach into each nested marker segment as well. The last coordinate checked
  // lies deep inside the second endpoint, so clearing only the head of a segment would leave the
  // fill pattern there.
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(shared.navpick.marker_segments[k].lspoints, nullptr);
    EXPECT_EQ(shared.navpick.marker_segments[k].nls_alloc, 0);
    EXPECT_EQ(shared.navpick.marker_segments[k].endpoints[1].xgrid[3], 0.0);
  }
}

// With 8-byte doubles and pointers and 4-byte ints, a point is 53 doubles or 424 bytes, and a
// segment is 2 * 424 + 8 + 8 = 864 bytes. Four marker segments starting at 5112 end at 5112 + 3456
// = 8568, which is where site_mode begins. Padding appears where an odd number of ints precedes a
// pointer: route_point_selected ends at 8612, so routes moves up to 8616. Adding, removing or
// reordering a field shifts the offsets after it and has to be matched in this table.
TEST(GridscopeSharedRecord, LayoutMatchesTheFieldTable) {
  // Offsets as laid out by hand from the field table (natural alignment):
  // a point is 10+10 + 3 + 3*10 doubles, a segment two points, two ints and a pointer.
  const struct {
    const char *name;
    size_t offset;
    size_t expected;
  } fields[] = {
      {"navpick", offsetof(gridscope_shared, navpick), 0},
      {"site_mode", offsetof(gridscope_shared, site_mode), 8568},
      {"nsite", offsetof(gridscope_shared, nsite), 8572},
      {"nsite_alloc", offsetof(gridscope_shared, nsite_alloc), 8576},
      {"site_selected", offsetof(gridscope_shared, site_selected), 8580},
      {"sites", offsetof(gridscope_shared, sites), 8584},
      {"route_mode", offsetof(gridscope_shared, route_mode), 8592},
      {"nroute", offsetof(gridscope_shared, nroute), 8596},
      {"nroute_alloc", offsetof(gridscope_shared, nroute_alloc), 8600},
      {"route_selected", offsetof(gridscope_shared, route_selected), 8604},
      {"route_point_selected", offsetof(gridscope_shared, route_point_selected), 8608},
      {"routes", offsetof(gridscope_shared, routes), 8616},
      {"nav_mode", offsetof(gridscope_shared, nav_mode), 8624},
      {"nnav", offsetof(gridscope_shared, nnav), 8628},
      {"nnav_alloc", offsetof(gridscope_shared, nnav_alloc), 8632},
      {"nav_selected", offsetof(gridscope_shared, nav_selected), 8636},
      {"nav_point_selected", offsetof(gridscope_shared, nav_point_selected), 8644},
      {"nav_selected_pair", offsetof(gridscope_shared, nav_selected_pair), 8652},
      {"navs", offsetof(gridscope_shared, navs), 8664},
      {"vector_mode", offsetof(gridscope_shared, vector_mode), 8672},
      {"nvector", offsetof(gridscope_shared, nvector), 8676},
      {"nvector_alloc", offsetof(gridscope_shared, nvector_alloc), 8680},
      {"vector_selected", offsetof(gridscope_shared, vector_selected), 8684},
      {"vector_point_selected", offsetof(gridscope_shared, vector_point_selected), 8688},
      {"vectors", offsetof(gridscope_shared, vectors), 8696},
      {"sizeof", sizeof(gridscope_shared), 8704},
      {"route.name", offsetof(gridscope_route, name), 12},
      {"route.npoints", offsetof(gridscope_route, npoints), 1056},
      {"route.segments", offsetof(gridscope_route, segments), 1104},
      {"nav.name", offsetof(gridscope_nav, name), 8},
      {"nav.navpts", offsetof(gridscope_nav, navpts), 3120},
      {"navpick.marker_segments", offsetof(gridscope_navpickw, marker_segments), 5112},
  };
  for (const auto &field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.offset, field.expected);
  }
}

// A reset between the two lookups shows that the record is reinitialised in place. A pointer
// obtained earlier stays usable across resets, and it is the address of the global record itself.
TEST(GridscopeSharedRecord, AccessorGivesOneAddressForTheProcess) {
  void *first = nullptr;
  void *second = nullptr;
  int error = QZ_ERROR_NONE;
  ASSERT_EQ(gridscope_getsharedptr(0, &first, &error), QZ_SUCCESS);
  gridscope_reset_shared(0);
  ASSERT_EQ(gridscope_getsharedptr(0, &second, &error), QZ_SUCCESS);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<void *>(&gridscope_shared_record));
}

TEST(GridscopeSharedRecord, ReleaseFreesEveryArrayOfEveryFamily) {
  // Brings the record to a known empty state before the baseline is read, so the later difference
  // counts only the arrays made in this test.
  gridscope_reset_shared(1);
  const int before = live_blocks();
  gridscope_shared &shared = gridscope_shared_record;
  shared.nsite = shared.nsite_alloc = 2;
  shared.sites = tracked_array<gridscope_site>(2);
  shared.nroute = shared.nroute_alloc = 1;
  shared.routes = tracked_array<gridscope_route>(1);
  gridscope_route &route = shared.routes[0];
  // The counts have to agree with the arrays allocated below, because nested arrays can only be
  // found by walking the elements that the counts announce.
  route.npoints = route.npoints_alloc = 3;
  route.waypoint = tracked_array<int>(3);
  route.distlateral = tracked_array<double>(3);
  route.distovertopo = tracked_array<double>(3);
  route.points = tracked_array<gridscope_pointw>(3);
  route.segments = tracked_array<gridscope_linesegmentw>(3);
  // Only the middle segment gets a point list. The release must look inside each segment and cope
  // with the null lists of its neighbours before it frees the segment array itself.
  route.segments[1].lspoints = tracked_array<gridscope_pointw>(4);
  shared.nnav = shared.nnav_alloc = 2;
  shared.navs = tracked_array<gridscope_nav>(2);
  for (int i = 0; i < 2; i++) {
    gridscope_nav &nav = shared.navs[i];
    nav.npoints = nav.npoints_alloc = 2;
    nav.navpts = tracked_array<gridscope_navpoint>(2);
    nav.segments = tracked_array<gridscope_navsegment>(2);
    // The drape count differs from the point count on purpose: the arrays tied to points have 2
    // elements, while drape and drapeviews have 5.
    nav.ndrape = nav.ndrape_alloc = 5;
    nav.drape = tracked_array<gridscope_navpos>(5);
    // The first nav uses view slot 0 and the second uses slot 3, leaving the slots between them
    // null. A release that stops at the first empty slot would miss the arrays of the second nav.
    nav.views[3 * i] = tracked_array<gridscope_navview>(2);
    nav.drapeviews[3 * i] = tracked_array<gridscope_navdrapeview>(5);
  }
  shared.nvector = shared.nvector_alloc = 1;
  shared.vectors = tracked_array<gridscope_vector>(1);
  shared.vectors[0].npoints = shared.vectors[0].npoints_alloc = 2;
  shared.vectors[0].vectorpts = tracked_array<gridscope_vectorpoint>(2);
  shared.vectors[0].segments = tracked_array<gridscope_linesegmentw>(2);
  shared.vectors[0].segments[1].lspoints = tracked_array<gridscope_pointw>(2);
  shared.navpick.segment.lspoints = tracked_array<gridscope_pointw>(2);
  // The total is 1 for sites, 7 for the route family (the array, five arrays in the route and one
  // point list), 11 for navigation (the array plus 5 in each of 2 navs), 4 for vectors and 1 for
  // the navpick segment: 1 + 7 + 11 + 4 + 1 = 24. This confirms that every block is counted before
  // the release is judged.
  ASSERT_EQ(live_blocks(), before + 24);

  // Release comes first, while the pointers and counts still describe the arrays; resetting first
  // would lose the only references to them.
  gridscope_release_shared();
  gridscope_reset_shared(0);
  EXPECT_EQ(live_blocks(), before);
  EXPECT_EQ(shared.nsite_alloc + shared.nroute_alloc + shared.nnav_alloc + shared.nvector_alloc, 0);
}

TEST(GridscopeViewRecord, ResetWithEmptyHomeGivesTheDefaults) {
  HomeFolder home("");
  gridscope_view &view = gridscope_views[3];
  // As with the shared record, a nonzero fill makes any default that is not written stand out from
  // a field that merely happened to be zero.
  std::memset(&view, 0x3c, sizeof view);
  ASSERT_EQ(gridscope_reset(3), QZ_SUCCESS);
  const gridscope_data &d = view.data;
  // Ints and floats are widened to double so that one table can hold them all. Exact comparison
  // works because each expected value, such as 0.5 or -10000000, is exactly representable in the
  // narrower type as well.
  const struct {
    const char *name;
    double value;
    double expected;
  } fields[] = {
      {"primary_shade_mode", double(d.primary_shade_mode), 2},
      {"secondary_colortable_mode", double(d.secondary_colortable_mode), 1},
      {"primary_colortable", double(d.primary_colortable), 0},
      {"illuminate_magnitude", d.illuminate_magnitude, 2.0},
      {"illuminate_elevation", d.illuminate_elevation, 5.0},
      {"illuminate_azimuth", d.illuminate_azimuth, 90.0},
      {"slope_magnitude", d.slope_magnitude, 1.0},
      {"width", double(d.width), 560},
      {"height", double(d.height), 500},
      {"lorez_dimension", double(d.lorez_dimension), 100},
      {"hirez_dimension", double(d.hirez_dimension), 500},
      {"lorez_navdecimate", double(d.lorez_navdecimate), 5},
      {"hirez_navdecimate", double(d.hirez_navdecimate), 1},
      {"contour_interval", d.contour_interval, 100.0},
      {"slope_colortable_max", d.slope_colortable_max, 0.5},
      {"exageration", d.exageration, 1.0},
      {"modelelevation3d", d.modelelevation3d, 90.0},
      {"profile_exageration", d.profile_exageration, 5.0},
      {"primary_nodatavalue", double(d.primary_nodatavalue), -10000000.0},
      {"primary_nxy", double(d.primary_nxy), 0},
      {"active", double(d.active), 0},
      {"pick.npoints", double(d.pick.npoints), 0},
      {"region.status", double(d.region.status), 0},
      {"init", double(view.init), 0},
      {"plot_events_allowed", double(view.plot_events_allowed), 1},
      {"plots_since_bounds", double(view.plots_since_bounds), 25},
      {"area_widthfactor", double(view.area_widthfactor), 0.5},
      {"area_widthfactor_start", double(view.area_widthfactor_start), 0.5},
      {"glx_init", double(view.glx_init), 0},
      {"lastdrawrez", double(view.lastdrawrez), 0},
  };
  for (const auto &field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.value, field.expected);
  }
  EXPECT_STREQ(d.title, "QZ3DView - Surfaceviewer");
  EXPECT_STREQ(d.display_projection_id, "GEOGRAPHIC");
  EXPECT_EQ(d.primary_data, nullptr);
  EXPECT_EQ(d.primary_stat_z, nullptr);
  EXPECT_EQ(d.pick.segment.lspoints, nullptr);
  EXPECT_EQ(view.glwmda, nullptr);
}

TEST(GridscopeViewRecord, ResetTakesTheUserDefaults) {
  // The file holds one key:value pair per line. Shade mode 1 replaces the built-in 2 and azimuth
  // 45.5 replaces 90, while elevation is not listed and must keep its built-in 5.0, so a partial
  // file overrides only what it names.
  HomeFolder home("gridscope_primary_shade_mode:1\ngridscope_illuminate_azimuth:45.5\n");
  ASSERT_EQ(gridscope_reset(0), QZ_SUCCESS);
  EXPECT_EQ(gridscope_views[0].data.primary_shade_mode, 1);
  EXPECT_DOUBLE_EQ(gridscope_views[0].data.illuminate_azimuth, 45.5);
  EXPECT_DOUBLE_EQ(gridscope_views[0].data.illuminate_elevation, 5.0);
}

// Does nothing, since only its address matters: the test compares which callback slots still hold
// it after a reset.
void host_notify(size_t) {}

TEST(GridscopeViewRecord, ResetKeepsDismissAndVectorNotifies) {
  HomeFolder home("");
  gridscope_data &d = gridscope_views[5].data;
  d.gridscope_dismiss_notify = host_notify;
  // Pick callbacks are stored at the pick type minus one. Filling every slot first lets the test
  // tell the vector slot, which survives the reset, from the slots of the types from one point to
  // nav, which are set to null.
  for (auto &slot : d.gridscope_pick_notify) slot = host_notify;
  d.gridscope_colorchange_notify = host_notify;
  gridscope_reset(5);
  EXPECT_EQ(d.gridscope_dismiss_notify, host_notify);
  EXPECT_EQ(d.gridscope_pick_notify[GRIDSCOPE_PICK_VECTOR - 1], host_notify);
  for (int type = GRIDSCOPE_PICK_ONEPOINT; type <= GRIDSCOPE_PICK_NAV; type++) {
    SCOPED_TRACE(type);
    EXPECT_EQ(d.gridscope_pick_notify[type - 1], nullptr);
  }
  EXPECT_EQ(d.gridscope_colorchange_notify, nullptr);
}

TEST(GridscopeViewRecord, ResetClearsNodeMarksAndProgress) {
  HomeFolder home("");
  gridscope_view &view = gridscope_views[2];
  unsigned char marks[3] = {0xff, 0xff, 0xff};
  // With eight nodes to a byte, 17 nodes need three bytes: 17 / 8 is 2 with 1 left over. The
  // clearing has to round up, or the last byte would keep its marks.
  view.data.primary_nxy = 17;
  view.data.primary_stat_z = marks;
  view.zscale_progress = 12;
  gsc_clear_zscale_marks(2);
  // Or-ing the bytes gives 0 only if no bit is left set in any of the three.
  EXPECT_EQ(marks[0] | marks[1] | marks[2], 0);
  EXPECT_EQ(view.zscale_progress, 0);
  // The marks live on this function's stack, so the view must drop the pointer before the reset
  // and before the array goes out of scope.
  view.data.primary_stat_z = nullptr;
  gridscope_reset(2);
}

TEST(GridscopeViewRecord, DataPointerRefusesInstancesAboveNine) {
  // Starts as a non-null value that is no view address, so a call that leaves the output untouched
  // cannot pass.
  void *handle = reinterpret_cast<void *>(1);
  int error = QZ_ERROR_NONE;
  for (size_t instance = 0; instance < GRIDSCOPE_NVIEWS; instance++) {
    SCOPED_TRACE(instance);
    ASSERT_EQ(gridscope_getdataptr(0, instance, &handle, &error), QZ_SUCCESS);
    EXPECT_EQ(handle, static_cast<void *>(&gridscope_views[instance].data));
  }
  EXPECT_EQ(error, QZ_ERROR_NONE);
  // Tries the first index past nine, a larger one and the largest size_t. The last would turn into
  // -1 if narrowed to a signed int and slip under a check of the upper bound alone. A refusal must
  // also null the handle, which still holds the last view's address from the loop above.
  for (size_t instance : {size_t{10}, size_t{1000}, ~size_t{0}}) {
    SCOPED_TRACE(instance);
    error = QZ_ERROR_NONE;
    EXPECT_EQ(gridscope_getdataptr(0, instance, &handle, &error), QZ_FAILURE);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  }
}

TEST(GridscopeViewRecord, LongTextsAreCutAtTheField) {
  char field[GRIDSCOPE_TEXT_LENGTH];
  const std::string long_text(3000, 'x');
  gsc_copy_text(field, long_text.c_str());
  EXPECT_EQ(std::strlen(field), size_t{GRIDSCOPE_TEXT_LENGTH - 1});
  // This text fills the field exactly, with the terminator in the last byte, so nothing may be
  // cut. Together with the 3000-character case it pins the limit from both sides.
  gsc_copy_text(field, std::string(GRIDSCOPE_TEXT_LENGTH - 1, 'y').c_str());
  EXPECT_EQ(std::strlen(field), size_t{GRIDSCOPE_TEXT_LENGTH - 1});
  // A null source yields an empty string, replacing the text left by the previous copy.
  gsc_copy_text(field, nullptr);
  EXPECT_STREQ(field, "");
}

}  // namespace

}  // namespace test_gridscope_records
