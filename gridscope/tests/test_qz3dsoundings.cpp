// The 3-D soundings editor without a window: the bias values a host hands
// back, the notify slots, the vertical range and every flag edit on soundings
// whose pixel positions the test sets itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gridscope/qz3dsoundings_internal.hpp"
#include "sonarcore/qz_status.h"

namespace test_qz3dsoundings {

namespace {

// One call of the edit notify, kept whole so that tests can compare complete call sequences with
// ==. The flag is an int from 0 to 255.
struct Edit {
  int ifile, iping, ibeam, flag, flush;
  bool operator==(const Edit &) const = default;
};

// Global because the notify signature has no argument through which a fixture could be passed.
// SetUp clears it.
std::vector<Edit> edits;

void record_edit(int ifile, int iping, int ibeam, char beamflag, int flush) {
  // The cast through unsigned char keeps flags with the top bit set from turning negative where
  // char is signed.
  edits.push_back({ifile, iping, ibeam, static_cast<unsigned char>(beamflag), flush});
}

// Does nothing; it only gives the bias slot a non-null value for startup to clear.
void ignore_bias(double, double, double, double, double) {}

// Soundings at given pixels; ping = index / 4, beam = index % 4.
class Qz3dEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    int error = -1;
    // Startup empties the notify slots, so the recorder has to be registered after it.
    qz3dsoundings_startup(0, nullptr, nullptr, &error);
    qz3dsoundings_set_edit_notify(0, record_edit, &error);
    edits.clear();
  }
  void TearDown() override {
    int error = 0;
    qz3dsoundings_end(0, &error);
    // The global state would otherwise keep pointing at the data member of a fixture that is about
    // to be destroyed.
    qz3d.data = nullptr;
  }
  // Replaces the whole data set. Missing flags count as 0, and z equals the index, which the
  // rescale test relies on. The counts go by bit 0 alone, so a flag of 5, of 0x11 and a null of 1
  // all land in the flagged count.
  void place(const std::vector<std::pair<int, int>> &pixels, const std::vector<char> &flags = {}) {
    soundings.assign(pixels.size(), qz3dsoundings_sounding{});
    int unflagged = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
      qz3dsoundings_sounding &s = soundings[i];
      s.ifile = 7;
      s.iping = static_cast<int>(i) / 4;
      s.ibeam = static_cast<int>(i) % 4;
      s.beamflag = i < flags.size() ? flags[i] : 0;
      s.winx = pixels[i].first;
      s.winy = pixels[i].second;
      s.z = static_cast<double>(i);
      if ((s.beamflag & 1) == 0) unflagged++;
    }
    data = qz3dsoundings_data{};
    data.num_soundings = static_cast<int>(soundings.size());
    data.num_soundings_unflagged = unflagged;
    data.num_soundings_flagged = data.num_soundings - unflagged;
    // Taken after assign, which may move the vector's storage. The soundings stay owned by the
    // fixture, and both the vector and data must outlive their use through qz3d.
    data.soundings = soundings.data();
    data.scale = data.zscale = 1.0;
    qz3d.data = &data;
  }
  std::vector<int> flags() const {
    std::vector<int> out;
    for (const auto &s : soundings) out.push_back(static_cast<unsigned char>(s.beamflag));
    return out;
  }
  std::vector<qz3dsoundings_sounding> soundings;
  qz3dsoundings_data data{};
};

TEST(Qz3dHostInterface, BiasValuesTakenBackFromTheHost) {
  // The product is cut toward zero, so 1.9 gives 1, -1.9 gives -1 and 10000.5 gives 10000, but one
  // that misses a whole number only by rounding error counts as that number. A product that no int
  // can hold, or a NaN, yields the previous value instead, 12 or 5 here.
  const struct {
    double value, per_unit;
    int previous, expected;
  } cases[] = {
      {0.29, 100.0, 0, 29},  // 28.999999999999996 before the whole-unit rule
      {0.019, 100.0, 0, 1},   {1.00005, 10000.0, 0, 10000}, {-0.29, 100.0, 0, -29},
      {-0.019, 100.0, 0, -1}, {1.0001, 10000.0, 0, 10001},  {0.57, 100.0, 0, 57},
      {1e300, 100.0, 12, 12}, {-1e300, 100.0, 12, 12},      {std::numeric_limits<double>::quiet_NaN(), 100.0, 5, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(qz3dsoundings_bias_units(c.value, c.per_unit, c.previous), c.expected);
  }
}

TEST(Qz3dHostInterface, StartupEmptiesTheSlotsAndGivesTheResetBiases) {
  int error = -1;
  // The slots and the roll bias are filled first, so that the null slots and zero bias checked
  // later can only come from startup.
  qz3dsoundings_set_edit_notify(0, record_edit, &error);
  EXPECT_EQ(error, 0);
  qz3dsoundings_set_bias_notify(0, ignore_bias, &error);
  qz3d.bias[QZ3D_ROLL] = 250;
  EXPECT_EQ(qz3dsoundings_startup(0, nullptr, nullptr, &error), QZ_SUCCESS);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(qz3d.edit_notify, nullptr);
  EXPECT_EQ(qz3d.bias_notify, nullptr);
  // Values of -1 match none of the expected results, so each output has to be written by the call.
  double v[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(qz3dsoundings_get_bias_values(0, &v[0], &v[1], &v[2], &v[3], &v[4]), QZ_SUCCESS);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[3], 0.0);
  // The fifth value resets to 1, unlike the four before it, which reset to 0.
  EXPECT_DOUBLE_EQ(v[4], 1.0);
}

TEST_F(Qz3dEdits, PlotWithoutAWindowDrawsNothing) {
  place({{10, 10}});
  const long draws = qz3d.draws;
  int error = 0;
  EXPECT_EQ(qz3dsoundings_plot(0, &error), QZ_SUCCESS);
  EXPECT_EQ(qz3d.draws, draws);
}

TEST_F(Qz3dEdits, ToggleAndPickSearch) {
  // The search radius is open at 50 pixels: 49 is found, while 50 rings the bell, also when it
  // comes from offsets of 30 and 40, as 900 + 1600 = 2500. Toggle accepts flagged soundings and
  // nulls and clears them to 0. Pick considers only unflagged ones and sets them to 5, so from x =
  // 101 it skips the flagged one 1 pixel away and takes the good one 9 pixels away.
  const struct {
    const char *what;
    int mode;
    std::vector<std::pair<int, int>> pixels;
    std::vector<char> flags;
    int x, y;
    int found;  // -1: the bell
    int flag;
  } cases[] = {
      {"toggle 49 pixels away", QZ3D_TOGGLE, {{100, 100}}, {5}, 149, 100, 0, 0},
      {"toggle 50 pixels away", QZ3D_TOGGLE, {{100, 100}}, {5}, 150, 100, -1, 0},
      {"toggle 30-40-50 triangle", QZ3D_TOGGLE, {{100, 100}}, {0}, 130, 140, -1, 0},
      {"toggle a null", QZ3D_TOGGLE, {{100, 100}}, {1}, 100, 100, 0, 0},
      {"toggle takes the nearer flagged", QZ3D_TOGGLE, {{100, 100}, {110, 100}}, {0x11, 0}, 101, 100, 0, 0},
      {"pick passes over the nearer flagged", QZ3D_PICK, {{100, 100}, {110, 100}}, {5, 0}, 101, 100, 1, 5},
      {"pick never finds a null", QZ3D_PICK, {{100, 100}}, {1}, 100, 100, -1, 0},
      {"same pixel: the earlier", QZ3D_PICK, {{100, 100}, {100, 100}}, {0, 0}, 100, 100, 0, 5},
      {"no soundings", QZ3D_TOGGLE, {}, {}, 100, 100, -1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Run again by hand because gtest calls it once per test, not per case; it clears the recorded
    // edits and restarts the editor.
    SetUp();
    place(c.pixels, c.flags);
    qz3d.edit_mode = c.mode;
    // Bells are compared as a difference, so rings from earlier cases do not matter.
    const long bells = qz3d.bells;
    const int unflagged = data.num_soundings_unflagged;
    qz3dsoundings_pick(c.x, c.y);
    if (c.found < 0) {
      EXPECT_EQ(qz3d.bells, bells + 1);
      EXPECT_TRUE(edits.empty());
      // Nothing was found, so there is no index for the checks that follow.
      continue;
    }
    EXPECT_EQ(qz3d.bells, bells);
    const int old = static_cast<unsigned char>(c.flags[c.found]);
    EXPECT_EQ(flags()[c.found], c.flag);
    // Fatal on purpose, since the next check reads the first element.
    ASSERT_EQ(edits.size(), 1u);
    // A single edit is reported in one call with flush 1. Bulk edits use flush 0 per change and a
    // separate closing call.
    EXPECT_EQ(edits[0], (Edit{7, c.found / 4, c.found % 4, c.flag, 1}));
    // Bit 0 of the old flag tells the direction: clearing a flagged sounding adds one to the
    // unflagged count, and flagging a good one takes one away.
    EXPECT_EQ(data.num_soundings_unflagged, unflagged + ((old & 1) != 0 ? 1 : -1));
    EXPECT_EQ(data.num_soundings_unflagged + data.num_soundings_flagged, data.num_soundings);
    EXPECT_EQ(qz3d.picked, 1);
    EXPECT_EQ(qz3d.pick_index, c.found);
  }
}

// The flagged sounding lies right under the pointer, yet the good one 5 pixels away becomes the
// pick: info searches by the same rule as pick but leaves the flag and the host alone.
TEST_F(Qz3dEdits, InfoPicksWithoutChangingFlags) {
  place({{100, 100}, {105, 100}}, {5, 0});
  qz3d.edit_mode = QZ3D_INFO;
  qz3dsoundings_info(100, 100);
  EXPECT_EQ(qz3d.pick_index, 1);
  EXPECT_EQ(flags(), (std::vector<int>{5, 0}));
  EXPECT_TRUE(edits.empty());
}

TEST_F(Qz3dEdits, EraseAndRestoreWithinFifteenPixels) {
  // 14 pixels away changes, 15 does not.
  place({{100, 100}, {114, 100}, {100, 115}, {300, 300}}, {0, 0, 0, 5});
  qz3d.edit_mode = QZ3D_ERASE;
  qz3dsoundings_eraserestore(100, 100);
  EXPECT_EQ(flags(), (std::vector<int>{5, 5, 0, 5}));
  // Each change goes out with flush 0, then one closing call with zero indices, flag 1 and flush 2
  // ends the batch. The counts start at 3 unflagged and 1 flagged and move by the two changes.
  EXPECT_EQ(edits, (std::vector<Edit>{{7, 0, 0, 5, 0}, {7, 0, 1, 5, 0}, {0, 0, 0, 1, 2}}));
  EXPECT_EQ(data.num_soundings_unflagged, 1);
  EXPECT_EQ(data.num_soundings_flagged, 3);
  // The pick ends on the later of the two soundings that changed.
  EXPECT_EQ(qz3d.pick_index, 1);

  edits.clear();
  qz3dsoundings_eraserestore(100, 100);  // nothing left to erase there
  // With no change there is no closing call either.
  EXPECT_TRUE(edits.empty());

  qz3d.edit_mode = QZ3D_RESTORE;
  // Restore is the reverse of erase: the sounding there goes from 5 to 0 and is reported with its
  // new flag.
  qz3dsoundings_eraserestore(300, 300);
  EXPECT_EQ(flags(), (std::vector<int>{5, 5, 0, 0}));
  EXPECT_EQ(edits, (std::vector<Edit>{{7, 0, 3, 0, 0}, {0, 0, 0, 1, 2}}));
}

TEST_F(Qz3dEdits, GrabEitherWayFlagsTheSameUnflaggedSet) {
  // The first three points lie on or inside the square from 10 to 30, the next two are one pixel
  // past its right and lower bounds, and the last is inside but already flagged.
  const std::vector<std::pair<int, int>> pixels = {{10, 10}, {20, 20}, {30, 30}, {31, 20}, {20, 31}, {25, 25}};
  const std::vector<char> before = {0, 0, 0, 0, 0, 5};
  // Three drags over the same square from different corners, so the code has to order the corners
  // itself.
  const struct { int x0, y0, x1, y1; } drags[] = {{10, 10, 30, 30}, {30, 30, 10, 10}, {30, 10, 10, 30}};
  for (const auto &d : drags) {
    SCOPED_TRACE(d.x0);
    SetUp();
    place(pixels, before);
    qz3d.edit_mode = QZ3D_GRAB;
    // A grab needs all three steps in this order: the press fixes one corner, the motion moves the
    // other and the release applies the flags.
    qz3dsoundings_button_press(1, d.x0, d.y0);
    qz3dsoundings_motion(d.x1, d.y1);
    qz3dsoundings_button_release(d.x1, d.y1);
    EXPECT_EQ(flags(), (std::vector<int>{5, 5, 5, 0, 0, 5}));  // bounds included
    // Three changes and the closing call; the sounding flagged beforehand is not reported again.
    EXPECT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits.back(), (Edit{0, 0, 0, 1, 2}));
    EXPECT_EQ(qz3d.grab_active, 0);
  }
  SetUp();
  // A rectangle that holds no sounding must send nothing, not even the closing call.
  place({{100, 100}}, {0});
  qz3d.edit_mode = QZ3D_GRAB;
  qz3dsoundings_button_press(1, 10, 10);
  qz3dsoundings_motion(20, 20);
  qz3dsoundings_button_release(20, 20);
  EXPECT_TRUE(edits.empty());
}

// Eight soundings: ping 0 beams 0-3, ping 1 beams 0-3; the pick on ping 0 beam 1.
TEST_F(Qz3dEdits, KeyTable) {
  // All eight share one pixel, so the results can only depend on the pick, the ping and beam
  // numbers and the flags.
  const std::vector<std::pair<int, int>> pixels(8, {0, 0});
  // Ping 0 holds two good beams followed by flags 5 and 0x11; ping 1 has one flagged beam, so a
  // key that strays into the other ping shows up.
  const std::vector<int> start = {0, 0, 5, 0x11, 0, 0, 5, 0};
  // Every character of a row is tried alone from the same start and must give the row's result.
  // For example m flags the two good beams of the picked ping, 3 calls with the closing one; l
  // flags from beam 1 upward, where only beam 1 is still good, so 2 calls; x flags the five good
  // soundings of both pings, 6 calls. Flags that are already set keep their value, which is why
  // 0x11 survives.
  const struct {
    const char *keys;
    bool picked;
    std::vector<int> flags;
    int edit_mode;
    int bells;
    int notifies;  // changes plus the closing call
  } cases[] = {
      {"MmZz", true, {5, 5, 5, 0x11, 0, 0, 5, 0}, 0, 0, 3},
      {"KkSs", true, {0, 0, 0, 0, 0, 0, 5, 0}, 0, 0, 3},
      {"AaJj", true, {5, 5, 5, 0x11, 0, 0, 5, 0}, 0, 0, 3},
      {"DdLl", true, {0, 5, 5, 0x11, 0, 0, 5, 0}, 0, 0, 2},
      {"!", true, {1, 1, 1, 1, 0, 0, 5, 0}, 0, 0, 5},
      {"Xx,<", true, {5, 5, 5, 0x11, 5, 5, 5, 5}, 0, 0, 6},
      {"Cc.>", true, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 4},
      {"MmZzKkSsAaJjDdLl!", false, start, 0, 1, 0},
      {"Cc.>", false, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 4},
      {"QqUu", true, start, QZ3D_TOGGLE, 0, 0},
      {"WwIi", true, start, QZ3D_PICK, 0, 0},
      {"EeOo", true, start, QZ3D_ERASE, 0, 0},
      {"RrPp", true, start, QZ3D_RESTORE, 0, 0},
      {"Tt[{", true, start, QZ3D_GRAB, 0, 0},
      {"Yy]}", true, start, QZ3D_INFO, 0, 0},
      {"GgBbFfHhNnVv0123456789 -=;'/\\`~@#$%^&*()_+|\":?", true, start, 0, 0, 0},
  };
  for (const auto &c : cases) {
    for (const char *k = c.keys; *k != '\0'; k++) {
      SCOPED_TRACE(std::string(1, *k));
      // A fresh start for each key. Nothing else in the loop resets edit_mode, so the expected
      // mode of 0 depends on the startup call in here.
      SetUp();
      place(pixels, std::vector<char>(start.begin(), start.end()));
      qz3d.picked = c.picked ? 1 : 0;
      // Set even when nothing is picked, so the rows without a pick show that the picked field
      // decides, not a leftover index.
      qz3d.pick_index = 1;
      const long bells = qz3d.bells;
      qz3dsoundings_key(*k);
      EXPECT_EQ(flags(), c.flags);
      EXPECT_EQ(qz3d.edit_mode, c.edit_mode);
      EXPECT_EQ(qz3d.bells - bells, c.bells);
      EXPECT_EQ(static_cast<int>(edits.size()), c.notifies);
      if (c.notifies > 0) {
        EXPECT_EQ(edits.back(), (Edit{0, 0, 0, 1, 2}));
      }
      // The pick stays after the ping keys and goes with the whole-set keys.
      if (c.picked && c.notifies > 0) {
        EXPECT_EQ(qz3d.picked, std::strchr("Xx,<Cc.>", *k) != nullptr ? 0 : 1);
      }
      // The zero-ping key is left out because soundings it turns into nulls leave both counts,
      // which then no longer add up to 8. ZeroPingTwiceLowersTheCountsOnce covers that.
      if (*k != '!') {
        int unflagged = 0;
        for (int f : flags()) unflagged += (f & 1) == 0;
        EXPECT_EQ(data.num_soundings_unflagged, unflagged);
        EXPECT_EQ(data.num_soundings_flagged, 8 - unflagged);
      }
    }
  }
}

// The j key flags from beam 0 up to the picked beam 1, and both are flagged already. The good
// beams 2 and 3 lie beyond the pick, so nothing changes and the bell rings.
TEST_F(Qz3dEdits, FlagToBeamRingsWhenNothingChanges) {
  place(std::vector<std::pair<int, int>>(4, {0, 0}), {5, 5, 0, 0});
  qz3d.picked = 1;
  qz3d.pick_index = 1;
  const long bells = qz3d.bells;
  qz3dsoundings_key('j');
  EXPECT_EQ(qz3d.bells, bells + 1);
  EXPECT_TRUE(edits.empty());
}

// place() counts the null as flagged, so both counts start at 2. The second key press finds only
// nulls and must leave counts and host alone, or repeated presses would drive the counts down.
TEST_F(Qz3dEdits, ZeroPingTwiceLowersTheCountsOnce) {
  place(std::vector<std::pair<int, int>>(4, {0, 0}), {0, 5, 1, 0});
  qz3d.picked = 1;
  qz3d.pick_index = 0;
  qz3dsoundings_key('!');
  EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(data.num_soundings_unflagged, 0);  // two good ones left the count
  EXPECT_EQ(data.num_soundings_flagged, 1);    // the flagged one left; the null was already null
  EXPECT_EQ(edits.size(), 4u);                 // three changes and the closing call
  edits.clear();
  qz3dsoundings_key('!');
  EXPECT_EQ(data.num_soundings_unflagged, 0);
  EXPECT_EQ(data.num_soundings_flagged, 1);
  EXPECT_TRUE(edits.empty());
}

TEST_F(Qz3dEdits, RescaleWithoutFlaggedSoundings) {
  // Depths 0..3 by index; the deepest flagged.
  place(std::vector<std::pair<int, int>>(4, {0, 0}), {0, 0, 0, 5});
  data.zscale = 0.5;
  qz3d.scale_with_flagged = 1;
  qz3dsoundings_rescale();
  // The origin is the middle of the depth range and zmax is half its width: depths 0 to 3 give 1.5
  // and 1.5. Without the flagged depth 3 the range is 0 to 2, which gives 1 and 1.
  EXPECT_DOUBLE_EQ(data.zorigin, 1.5);
  EXPECT_DOUBLE_EQ(data.zmax, 1.5);
  qz3d.scale_with_flagged = 0;
  qz3dsoundings_rescale();
  EXPECT_DOUBLE_EQ(data.zorigin, 1.0);
  EXPECT_DOUBLE_EQ(data.zmin, -1.0);
  // A flagged sounding is left out of the range but still gets its scaled height, here outside the
  // range.
  EXPECT_FLOAT_EQ(soundings[3].glz, 1.0f);  // (3 - 1) * 0.5
  // Nothing unflagged remains, so there is no range, and the origin and extent fall back to 0.
  place(std::vector<std::pair<int, int>>(2, {0, 0}), {5, 1});
  qz3dsoundings_rescale();
  EXPECT_EQ(data.zorigin, 0.0);
  EXPECT_EQ(data.zmax, 0.0);
}

// Button 3 dragged by a hundred heights (as many drags would): the
// exaggeration and the zoom stay finite and above 0, and a drag back moves them.
TEST_F(Qz3dEdits, ExaggerationAndZoomStayInFloatRange) {
  place({{10, 10}});
  qz3d.gl_height = 100;
  for (int mode : {0, 1}) {
    // Both starts lie close to the ends of the normal float range, so a drag of this size would
    // underflow or overflow if applied without a limit.
    for (float start : {1e-37f, 3e38f}) {
      SCOPED_TRACE(start);
      const int away = start < 1.0f ? -10000 : 10000;
      qz3d.mouse_mode = mode;
      // Mode 0 drags the exaggeration and mode 1 the zoom. The reference makes the checks read the
      // live field after each drag.
      float &value = mode == 0 ? qz3d.exageration : qz3d.zoom;
      value = start;
      // The second drag covers the same distance the other way and has to work from the value the
      // first one left.
      for (int y : {away, -away}) {
        qz3dsoundings_button_press(3, 0, 0);
        qz3dsoundings_motion(0, y);
        qz3dsoundings_button_release(0, y);
        EXPECT_GT(value, 0.0f);
        EXPECT_TRUE(std::isfinite(value));
      }
      EXPECT_NE(value, start);
    }
  }
}

// Button 2 in pan mode over a view zoomed out as far as a float goes: the
// pan offset stays finite, and a drag back moves it.
TEST_F(Qz3dEdits, PanStaysInFloatRange) {
  place({{10, 10}});
  qz3d.gl_width = qz3d.gl_height = 100;
  qz3d.mouse_mode = 1;
  // The view is about 1.7e38 wide, still a finite float. Dragging by 100 window widths would come
  // to about 1.7e40, past the float maximum of about 3.4e38.
  qz3d.left = qz3d.bottom = -1.0f / FLT_MIN;
  qz3d.right = qz3d.top = 1.0f / FLT_MIN;
  // Two huge drags in opposite directions, then one of a single pixel, after which the offset must
  // not be 0.
  for (int to : {10000, -10000, 1}) {
    SCOPED_TRACE(to);
    qz3dsoundings_button_press(2, 0, 0);
    qz3dsoundings_motion(to, to);
    qz3dsoundings_button_release(to, to);
    EXPECT_TRUE(std::isfinite(qz3d.pan_x));
    EXPECT_TRUE(std::isfinite(qz3d.pan_y));
  }
  EXPECT_NE(qz3d.pan_x, 0.0f);
}

TEST_F(Qz3dEdits, HostCountsAtTheEndsOfIntStayThere) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // The counts belong to the host and may hold anything. A step past either end of int would be
  // undefined behaviour, so a count at its end stays there, while the third row shows that a step
  // landing exactly on the end is still taken.
  const struct {
    char key;
    int unflagged, flagged;  // the host's, before and after
    int unflagged_after, flagged_after;
  } cases[] = {
      {'x', kMin, kMax, kMin, kMax},          // one good one flagged
      {'c', kMax, kMin, kMax, kMin},          // one flagged one unflagged
      {'x', kMin + 1, kMax - 1, kMin, kMax},  // the last step to the ends
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    place({{10, 10}, {20, 20}}, {0, 5});
    // Written after place(), which sets the true counts of 1 and 1.
    data.num_soundings_unflagged = c.unflagged;
    data.num_soundings_flagged = c.flagged;
    qz3dsoundings_key(c.key);
    // The flags change even where the counts cannot follow.
    EXPECT_EQ(flags(), (std::vector<int>{c.key == 'x' ? 5 : 0, c.key == 'x' ? 5 : 0}));
    EXPECT_EQ(data.num_soundings_unflagged, c.unflagged_after);
    EXPECT_EQ(data.num_soundings_flagged, c.flagged_after);
  }
}

TEST_F(Qz3dEdits, RescaleTakesTheRangeOfTheFiniteDepths) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMax = std::numeric_limits<double>::max();
  // NaN is tried first and last because comparisons with it are false, so a range seeded from it
  // would never be corrected. In the last two rows the plain difference or sum of the limits
  // exceeds the largest double, although the midpoint and half-width fit: kMax and kMax / 2 give
  // 0.75 and 0.25 of kMax.
  const struct {
    const char *what;
    std::vector<double> z;
    double zorigin, zmax;
  } cases[] = {
      {"no number first", {kNaN, 10.0, 30.0}, 20.0, 10.0},
      {"no number last", {10.0, 30.0, kNaN}, 20.0, 10.0},
      {"infinite", {kInf, 10.0, 30.0}, 20.0, 10.0},
      {"minus infinite", {10.0, -kInf, 30.0}, 20.0, 10.0},
      {"all of no number", {kNaN, kInf}, 0.0, 0.0},
      {"the two largest depths", {kMax, -kMax}, 0.0, kMax},
      {"one largest depth", {kMax, kMax / 2}, kMax * 0.75, kMax * 0.25},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    place(std::vector<std::pair<int, int>>(c.z.size(), {0, 0}));
    for (size_t i = 0; i < c.z.size(); i++) soundings[i].z = c.z[i];
    // Brings even the largest depths down to around 1, so that the scaled heights fit in glz.
    data.zscale = 1.0 / kMax;
    qz3dsoundings_rescale();
    EXPECT_DOUBLE_EQ(data.zorigin, c.zorigin);
    EXPECT_DOUBLE_EQ(data.zmax, c.zmax);
    EXPECT_DOUBLE_EQ(data.zmin, -c.zmax);
    for (const qz3dsoundings_sounding &s : soundings)
      if (std::isfinite(s.z)) {
        EXPECT_TRUE(std::isfinite(s.glz)) << s.z;
      }
  }
}

// Fills the whole info buffer and leaves no terminating null, the worst a callback can do within
// the buffer's length.
void overrun(int, int, int, char *infostring) {
  std::memset(infostring, 'x', QZ3DSOUNDINGS_INFO_LENGTH);
}

TEST_F(Qz3dEdits, InfoTextIsCutAtItsLastByte) {
  place({{0, 0}});
  int error = 0;
  qz3dsoundings_set_info_notify(0, overrun, &error);
  qz3d.edit_mode = QZ3D_INFO;
  qz3d.picked = 1;
  qz3d.pick_index = 0;
  // With info mode and a pick set, the status update asks the callback for the text. A length of
  // one less than the buffer shows that the last byte was made the terminator.
  qz3dsoundings_update_status();
  EXPECT_EQ(std::strlen(qz3d.text), QZ3DSOUNDINGS_INFO_LENGTH - 1u);
}

}  // namespace

}  // namespace test_qz3dsoundings
