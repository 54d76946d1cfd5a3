/*
 * Checks a list that stores the caller's pointers: its order, its built-in cursor, and which free
 * function runs when an item leaves. Results are mostly compared by address, so an item must come
 * back as the very pointer that was added. The cursor is state inside the list, shared by first,
 * last, next, add and sort, which makes the order of calls matter. The two free functions count
 * calls in globals instead of freeing, since the items are stack or fixture variables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bedmatch/mlist.h"

namespace test_mlist {

namespace {

// Strict "comes before" test, the form mlist_sort is given; equal texts yield false both ways.
bool text_before(void *a, void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) < 0;
}

bool int_before(void *a, void *b) {
  return *static_cast<int *>(a) < *static_cast<int *>(b);
}

// The lookup passes the stored item first and the wanted value second.
bool int_equals(void *item, void *value) {
  return *static_cast<int *>(item) == *static_cast<int *>(value);
}

// A free function receives nothing but the item, so the counts have to live outside the fixture.
// SetUp resets them because they outlast each test.
int g_list_frees = 0;
int g_item_frees = 0;
void count_list_free(void *) {
  g_list_frees++;
}
void count_item_free(void *) {
  g_item_frees++;
}

struct ListFixture : ::testing::Test {
  // Built together with the fixture, before SetUp runs. TearDown destroys the list while the
  // values it points to still exist.
  mlist *list = mlist_new();
  int values[5] = {0, 1, 2, 3, 4};
  void SetUp() override {
    ASSERT_NE(list, nullptr);
    g_list_frees = g_item_frees = 0;
  }
  void TearDown() override { mlist_destroy(&list); }
};

}  // namespace

TEST(MlistSelfTest, PrintsEveryStageAndPasses) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(mlist_test(), 0);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "test new          OK\n"
            "test add          OK\n"
            "test head/tail    OK\n"
            "test first/last   OK\n"
            "test sort         OK\n"
            "test next         OK\n"
            "test pop          OK\n"
            "test push         OK\n"
            "test freefn       OK\n"
            "test item         OK\n");
}

TEST_F(ListFixture, SortOrdersTextAndResetsTailAndCursor) {
  char wine[] = "wine", cheese[] = "cheese", bread[] = "bread";
  mlist_add(list, wine);
  mlist_add(list, cheese);
  mlist_add(list, bread);
  mlist_sort(list, text_before);
  EXPECT_STREQ(static_cast<char *>(mlist_head(list)), "bread");
  EXPECT_STREQ(static_cast<char *>(mlist_tail(list)), "wine");
  // The cursor sits on the head: next moves to the second item.
  EXPECT_STREQ(static_cast<char *>(mlist_next(list)), "cheese");
}

TEST_F(ListFixture, SortHandlesDuplicatesAndLongOrderedInput) {
  std::vector<int> data(5000);
  // Each multiple of 7 becomes 3, so the input starts 3, 1, 2, 3, 4, 5, 6, 3, 8. The last index,
  // 4999, is 7 * 714 + 1 and keeps its value, which makes it the largest and the expected tail.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<int>(i % 7 == 0 ? 3 : i);  // ordered with repeats
  for (int &v : data) ASSERT_EQ(mlist_add(list, &v), 0);
  mlist_sort(list, int_before);
  // Lies below every value, so the first comparison holds. Counting the visited nodes as well
  // catches a sort that keeps the order but loses items.
  int prev = -1;
  uint64_t n = 0;
  for (void *p = mlist_first(list); p != nullptr; p = mlist_next(list), n++) {
    EXPECT_LE(prev, *static_cast<int *>(p));
    prev = *static_cast<int *>(p);
  }
  EXPECT_EQ(n, data.size());
  EXPECT_EQ(*static_cast<int *>(mlist_tail(list)), 4999);
}

TEST_F(ListFixture, ElementClampsToLastAndEmptyGivesNull) {
  EXPECT_EQ(mlist_element(list, 0), nullptr);
  mlist_add(list, &values[0]);
  EXPECT_EQ(mlist_element(list, 0), &values[0]);
  // An index past the end yields the last item, not null; null is the answer for the empty list
  // above.
  EXPECT_EQ(mlist_element(list, 7), &values[0]);
  mlist_add(list, &values[1]);
  EXPECT_EQ(mlist_element(list, 1), &values[1]);
  EXPECT_EQ(mlist_element(list, 99), &values[1]);
}

TEST_F(ListFixture, PushKeepsTailAndAddAppendsBehindIt) {
  mlist_add(list, &values[1]);
  // Goes in front of the head, so the tail must stay where it is for the next add to append in the
  // right place.
  mlist_push(list, &values[0]);
  EXPECT_EQ(mlist_tail(list), &values[1]);
  mlist_add(list, &values[2]);
  EXPECT_EQ(mlist_tail(list), &values[2]);
  EXPECT_EQ(mlist_element(list, 0), &values[0]);
  EXPECT_EQ(mlist_element(list, 1), &values[1]);
}

TEST_F(ListFixture, AddWhileCursorOnLastMovesCursorOntoNewNode) {
  mlist_add(list, &values[0]);
  mlist_add(list, &values[1]);
  EXPECT_EQ(mlist_last(list), &values[1]);
  mlist_add(list, &values[2]);
  // Had the cursor stayed on the second node, next would return the third item here instead of
  // null.
  EXPECT_EQ(mlist_next(list), nullptr);
}

TEST_F(ListFixture, PopNeverFreesRemoveAndPurgePreferItemFunction) {
  mlist_autofree(list, count_list_free);
  for (int &v : values) mlist_add(list, &v);
  // Gives this one item its own free function, which takes precedence over the list-wide one set
  // above.
  mlist_freefn(list, &values[2], count_item_free);

  // Popping hands the item back to the caller, so neither counter may move.
  EXPECT_EQ(mlist_pop(list), &values[0]);
  EXPECT_EQ(g_list_frees + g_item_frees, 0);

  mlist_remove(list, &values[2]);
  EXPECT_EQ(g_item_frees, 1);
  EXPECT_EQ(g_list_frees, 0);
  EXPECT_EQ(mlist_item(list, &values[2]), nullptr);

  mlist_remove(list, &values[4]);  // the last node: tail moves back
  EXPECT_EQ(mlist_tail(list), &values[3]);
  EXPECT_EQ(g_list_frees, 1);

  mlist_purge(list);
  // Items 1 and 3 were still in the list: one earlier list-wide free plus two makes 3. The item
  // counter's function belonged to item 2, already removed.
  EXPECT_EQ(g_list_frees, 3);
  EXPECT_EQ(mlist_size(list), 0u);
  EXPECT_EQ(mlist_head(list), nullptr);

  // A purged list is usable again.
  EXPECT_EQ(mlist_add(list, &values[1]), 0);
  EXPECT_EQ(mlist_size(list), 1u);
}

TEST_F(ListFixture, LookupAndNullArguments) {
  for (int &v : values) mlist_add(list, &v);
  // A separate variable, so the match has to come from the comparison function; the result is the
  // stored pointer, not this one.
  int wanted = 3;
  EXPECT_EQ(mlist_vlookup(list, &wanted, int_equals), &values[3]);
  int missing = 9;
  EXPECT_EQ(mlist_vlookup(list, &missing, int_equals), nullptr);
  EXPECT_EQ(mlist_vlookup(list, &wanted, nullptr), nullptr);
  EXPECT_EQ(mlist_add(list, nullptr), -1);
  EXPECT_EQ(mlist_add(nullptr, &values[0]), -1);
  EXPECT_EQ(mlist_push(nullptr, &values[0]), -1);
  EXPECT_EQ(mlist_size(nullptr), 0u);
  EXPECT_EQ(mlist_pop(nullptr), nullptr);
}

}  // namespace test_mlist
