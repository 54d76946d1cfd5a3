// Edit save files: the on-disk layout, loading every version, applying
// edits to pings (null beams, multiplicity, implicit modes) and the journal.
#include <gtest/gtest.h>
#include <sonarcore/qz_esf.h>
#include <sonarcore/qz_status.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace test_esf {

namespace {

using qz::test::Bytes;
using qz::test::TempDir;

// Builds edit save files byte by byte, runs them through the qz_esf calls and compares the flags,
// use counters and files that result. header3 and add make the input, EsfTest::load writes it to a
// temporary folder and opens it, and records_of turns saved bytes back into Rec values. A Rec
// mirrors one stored edit: ping time, beam and action, where the beam number also carries the
// multiplicity times 100000000. The fixture's tests share one qz_esf, which has to be closed
// before the next load. The last test checks qz_mergesort against std::stable_sort.
struct Rec {
  double t;
  int beam;
  int action;
};

// Takes the mode as text so that a test can write numbers that do not fit an int, such as
// 4294967297. The text is padded to the full header size, because records start at that fixed
// offset.
Bytes header3(const std::string &mode) {
  std::string text = "ESFVERSION03\nESF Mode: " + mode + "\nProgram: test\n";
  Bytes b(QZ_BIG_ENDIAN);
  b.text(text.c_str(), QZ_ESF_HEADER_SIZE);
  return b;
}

Bytes header3(int mode) {
  std::string text = "ESFVERSION03\nESF Mode: " + std::to_string(mode) + "\nProgram: test\n";
  Bytes b(QZ_BIG_ENDIAN);
  b.text(text.c_str(), QZ_ESF_HEADER_SIZE);
  return b;
}

// A record is 8 + 4 + 4 = 16 bytes, big-endian because the Bytes objects are made that way.
// Records go out in the order given, and that order decides which of two edits with equal times
// comes later.
void add(Bytes &b, const std::vector<Rec> &recs) {
  for (const auto &r : recs) b.f64(r.t).i32(r.beam).i32(r.action);
}

// The caller chooses the offset: 1024 for a file with a header, 0 for a journal without one.
// Trailing bytes that do not make up a whole record are ignored.
std::vector<Rec> records_of(const std::vector<unsigned char> &bytes, size_t from) {
  std::vector<Rec> out;
  for (size_t at = from; at + 16 <= bytes.size(); at += 16)
    out.push_back(
        {qz::get_be<double>(&bytes[at]), qz::get_be<int32_t>(&bytes[at + 8]), qz::get_be<int32_t>(&bytes[at + 12])});
  return out;
}

class EsfTest : public ::testing::Test {
 protected:
  // dir has to stay declared before name, since members are initialised in declaration order and
  // name is built from dir.
  TempDir dir;
  const std::string name = dir.path("line.qz57.esf");
  qz_esf esf{};
  int error = 0;

  // Overwrites the file and opens it with loading on. A failed ASSERT here returns from this
  // helper but not from the calling test, which then goes on with an unopened esf.
  void load(const Bytes &file, int output = 0) {
    qz::test::write_file(name, file.data());
    ASSERT_EQ(qz_esf_open(0, "test", name.c_str(), 1, output, &esf, &error), QZ_SUCCESS);
  }
  // Several tests have already closed esf by the time this runs, so it depends on qz_esf_close
  // accepting a closed structure.
  void TearDown() override { qz_esf_close(0, &esf, &error); }
};

TEST_F(EsfTest, WrittenFileLayout) {
  const std::string program(3000, 'p');  // longer than the whole header
  ASSERT_EQ(qz_esf_open(0, program.c_str(), name.c_str(), 0, QZ_ESF_OUTPUT_WRITE, &esf, &error), QZ_SUCCESS);
  // Beam 100000007 is beam 7 with multiplicity 1, and it must reach the file as that single
  // number.
  EXPECT_EQ(qz_esf_save(0, &esf, 1000.5, 100000007, QZ_ESF_FLAG_MANUAL, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_esf_save(0, &esf, -2.25, 3, QZ_ESF_UNFLAG, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_ess_save(0, &esf, 7.0, 1, QZ_ESF_ZERO, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);

  const auto bytes = qz::test::read_file(name);
  // Three edits were saved but two records are expected: qz_ess_save writes to the .stream journal
  // and leaves the edit save file alone.
  ASSERT_EQ(bytes.size(), 1024u + 2 * 16);
  const std::string head(bytes.begin(), bytes.begin() + 1024);
  // rfind with position 0 is a prefix test. The 3000-character program name has to be cut to fit,
  // so that the records still begin at byte 1024.
  EXPECT_EQ(head.rfind("ESFVERSION03\nESF Mode: 0\nQZ-Suite Version 1.0.0beta01\nProgram: ppp", 0), 0u);
  const auto recs = records_of(bytes, 1024);
  EXPECT_EQ(recs[0].t, 1000.5);
  EXPECT_EQ(recs[0].beam, 100000007);
  EXPECT_EQ(recs[0].action, 1);
  EXPECT_EQ(recs[1].t, -2.25);
  EXPECT_EQ(recs[1].action, 2);
  const auto journal = qz::test::read_file(name + ".stream");
  ASSERT_EQ(journal.size(), 1024u + 16);
  EXPECT_EQ(records_of(journal, 1024)[0].action, 3);
}

TEST_F(EsfTest, LoadsEveryVersionAndEmbeddedHeaders) {
  struct Case {
    const char *name;
    Bytes file;
    int nedit;
    int version;
    int mode;
  };
  // v1 is left without a header, so its records begin at byte 0. The version and mode expected for
  // it are the loader's own choice, not read from text.
  Bytes v1(QZ_BIG_ENDIAN), v3 = header3(2), v3only = header3(1), appended = header3(0), v2(QZ_BIG_ENDIAN);
  for (int i = 0; i < 100; ++i) add(v1, {{100.0 + i, i, 1}});
  for (int i = 0; i < 36; ++i) add(v3, {{100.0 + i, i, 1}});
  add(appended, {{1.0, 1, 1}, {2.0, 2, 1}});
  // A second complete header in the middle of the records, as if a file had been joined to
  // another. It must be skipped and not read as 64 records, leaving 2 + 1 = 3 edits.
  appended.raw(header3(0).data());
  add(appended, {{3.0, 3, 1}});
  v2.text("ESFVERSION02", QZ_ESF_HEADER_SIZE);
  add(v2, {{1.0, 1, 1}});
  Bytes truncated = header3(0);
  add(truncated, {{1.0, 1, 1}});
  truncated.u8(7).u8(7);  // a partial record
  const std::vector<Case> cases = {
      {"version 1", v1, 100, 1, 0},
      {"version 3", v3, 36, 3, 2},
      {"header only", v3only, 0, 3, 1},
      {"inner header", appended, 3, 3, 0},
      {"version 2", v2, 1, 2, 0},
      {"partial record", truncated, 1, 3, 0},
      {"shorter than a record", Bytes().u32(5), 0, 3, 0},
      // modes past an int that %d wraps into implicit-null and implicit-good
      {"mode 4294967297", header3("4294967297"), 0, 3, 0},
      {"mode -4294967294", header3("-4294967294"), 0, 3, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    load(c.file);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_EQ(esf.nedit, c.nedit);
    EXPECT_EQ(esf.version, c.version);
    EXPECT_EQ(esf.mode, c.mode);
    // Edits must come out in non-decreasing time order. Counting from 1 compares each with its
    // predecessor and skips the check when there are fewer than two edits.
    for (int i = 1; i < esf.nedit; ++i) EXPECT_LE(esf.edit[i - 1].time_d, esf.edit[i].time_d);
    qz_esf_close(0, &esf, &error);
  }
}

// The flag byte is combined, not replaced, by some actions: action 1 turns 0x09 into 0x0d because
// it sets 0x05 and keeps 0x08. Action 2 clears the byte to 0x00, except on null beams. Action 9
// stands for an unknown action and must not change a flag by itself.
TEST_F(EsfTest, ApplyActionsAndNeverChangeNullBeams) {
  struct Case {
    int action;
    unsigned char before;
    unsigned char after;
  };
  const std::vector<Case> cases = {
      {1, 0x00, 0x05},
      {1, 0x09, 0x0d},
      {2, 0x05, 0x00},
      {3, 0x00, 0x01},
      {4, 0x00, 0x09},
      {5, 0x04, 0x85},
      {9, 0x00, 0x00},
      // null beams stay as they are under every action
      {1, 0x01, 0x01},
      {2, 0x01, 0x01},
      {2, 0x21, 0x21},
      {2, 0x41, 0x41},
      {4, 0x41, 0x41},
  };
  // Every case runs under each of the three modes, with a new one-edit file for each pair. An edit
  // that is applied, or refused on a null beam, must give the same flag in all modes.
  for (int mode : {0, 1, 2}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " action " << c.action << " flag " << int(c.before));
      Bytes f = header3(mode);
      add(f, {{50.0, 0, c.action}});
      load(f);
      char flags[2] = {static_cast<char>(c.before), static_cast<char>(0x21)};  // beam 1 null, unedited
      qz_esf_apply(0, &esf, 50.0, 0, 2, flags, &error);
      unsigned char expected = c.after;
      // With the unknown action the beam counts as unedited, so the mode decides: mode 1 makes it
      // null (0x01) and mode 2 leaves it good (0x00).
      if (c.action == 9 && mode != 0) expected = mode == 1 ? 1 : 0;  // no edit applied: implicit mode
      // Where char is signed, 0x85 would read as -123 and not match, so both flags are compared as
      // unsigned.
      EXPECT_EQ(static_cast<unsigned char>(flags[0]), expected);
      EXPECT_EQ(static_cast<unsigned char>(flags[1]), 0x21);
      const bool null_before = c.before == 1 || c.before == 0x21 || c.before == 0x41;
      if (null_before) {
        // 1000 in use marks an edit that found its beam but was refused because the beam is null.
        // An applied edit gets 1, as the beam order test shows.
        EXPECT_EQ(esf.edit[0].use, 1000);
      }
      qz_esf_close(0, &esf, &error);
    }
  }
}

TEST_F(EsfTest, MultiplicityOrderAndBeamsBeyondThePing) {
  Bytes f = header3(0);
  // Hand flag then unflag of beam 2 at the same time: the later one wins.
  add(f, {{10.0, 100000001, 3}, {10.0, 2, 1}, {10.0, 2, 2}, {10.0, 120, 3}, {10.0, 0, 3}, {20.0, 1, 3}});
  load(f);
  char second[3] = {0, 0, 0}, first[3] = {0, 0, 5};
  // Each call takes just the edits of its own multiplicity. Beam number 100000001 therefore
  // changes beam 1 of second and leaves beam 1 of first at 0.
  qz_esf_apply(0, &esf, 10.0, 1, 3, second, &error);  // multiplicity 1 first
  qz_esf_apply(0, &esf, 10.0, 0, 3, first, &error);
  EXPECT_EQ(std::vector<int>(second, second + 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{1, 0, 0}));
  for (int i = 0; i < esf.nedit; ++i)
    if (esf.edit[i].beam == 120) {
      // Beam 120 does not exist in a ping of 3 beams. Its edit is marked with 10000 and nothing is
      // written beyond the flags array.
      EXPECT_EQ(esf.edit[i].use, 10000);
    }
  // A time without edits changes nothing; the later ping still finds its edit.
  char none[3] = {5, 5, 5}, later[3] = {0, 0, 0};
  qz_esf_apply(0, &esf, 15.0, 0, 3, none, &error);
  qz_esf_apply(0, &esf, 20.0, 0, 3, later, &error);
  EXPECT_EQ(std::vector<int>(none, none + 3), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(later[1], 1);
  // Version-1 files match within a millisecond.
  qz_esf_close(0, &esf, &error);
  Bytes v1(QZ_BIG_ENDIAN);
  // The edit lies 0.5 ms after the ping at 10.0, a gap that the wider tolerance for version 1 has
  // to bridge.
  add(v1, {{10.0005, 0, 3}});
  load(v1);
  char flags[1] = {0};
  qz_esf_apply(0, &esf, 10.0, 0, 1, flags, &error);
  EXPECT_EQ(flags[0], 1);
}

TEST_F(EsfTest, ImplicitModeAndJournal) {
  Bytes f = header3(QZ_ESF_MODE_IMPLICIT_NULL);
  add(f, {{30.0, 1, QZ_ESF_UNFLAG}});
  load(f, QZ_ESF_OUTPUT_APPEND);
  char edited[3] = {0, 5, 0}, untouched[3] = {0, 0, 0};
  qz_esf_apply(0, &esf, 30.0, 0, 3, edited, &error);
  qz_esf_apply(0, &esf, 40.0, 0, 3, untouched, &error);
  // Beam 1 has the unflag edit and goes from 5 to 0, while beams 0 and 2 have none and become
  // null. The ping at 40.0 has no edits at all, so the implicit mode leaves it as it was.
  EXPECT_EQ(std::vector<int>(edited, edited + 3), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(std::vector<int>(untouched, untouched + 3), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);

  // Appending to a loaded file: no new header, and a backup of the old bytes.
  EXPECT_EQ(qz::test::read_file(name), f.data());
  EXPECT_EQ(qz::test::read_file(name + ".tmp"), f.data());
  // The journal is appended to as well (no header) and holds the three changes.
  const auto journal = records_of(qz::test::read_file(name + ".stream"), 0);
  // Three records from one stored edit: the journal also holds the two beams that the implicit
  // mode made null, in beam order, and nothing for the untouched ping.
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].beam, 0);
  EXPECT_EQ(journal[0].action, QZ_ESF_ZERO);
  EXPECT_EQ(journal[1].beam, 1);
  EXPECT_EQ(journal[1].action, QZ_ESF_UNFLAG);

  // Writing anew empties the file, keeps the edits in memory and the backup.
  load(f, QZ_ESF_OUTPUT_WRITE);
  EXPECT_EQ(esf.nedit, 1);
  ASSERT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);
  // Only the 1024-byte header is left, because no edit was saved after the file was opened for
  // writing.
  EXPECT_EQ(qz::test::read_file(name).size(), 1024u);
  EXPECT_EQ(qz::test::read_file(name + ".tmp"), f.data());
}

// Times a little either side of the ping's, beyond the tolerance of each
// other, sort by time, so the ping's edits come out of beam order; each beam
// must still take all of its own edits, in saved order, and the journal
// follows the beams.
TEST_F(EsfTest, EditsOfOnePingOutOfBeamOrder) {
  Bytes f = header3(0);
  add(f, {{49.999999, 2, QZ_ESF_FLAG_MANUAL},
          {49.999999, 2, QZ_ESF_UNFLAG},
          {50.0000005, 0, QZ_ESF_FLAG_MANUAL},
          {50.0000005, 1, QZ_ESF_ZERO},
          {50.0000005, 2, QZ_ESF_FLAG_FILTER}});
  load(f, QZ_ESF_OUTPUT_WRITE);
  ASSERT_EQ(esf.nedit, 5);
  ASSERT_EQ(esf.edit[0].beam, 2);  // the load's order puts beam 2 first
  char flags[3] = {0, 0x21, 0x05};
  qz_esf_apply(0, &esf, 50.0, 0, 3, flags, &error);
  // Beam 2 starts at 0x05, stays 0x05 under the manual flag, drops to 0x00 when unflagged and ends
  // at 0x09 from the filter flag. Any other order of its three edits would end differently. Beam 1
  // is null and keeps 0x21.
  EXPECT_EQ(std::vector<int>(flags, flags + 3), (std::vector<int>{0x05, 0x21, 0x09}));
  std::vector<int> uses;
  for (int i = 0; i < esf.nedit; ++i) uses.push_back(esf.edit[i].use);
  EXPECT_EQ(uses, (std::vector<int>{1, 1, 1, 1000, 1}));
  ASSERT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);
  const auto journal = records_of(qz::test::read_file(name + ".stream"), QZ_ESF_HEADER_SIZE);
  // Five edits give two journal records. Beam 2 is written once, with the action that decided its
  // final flag, and beam 1 is left out because it did not change.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].beam, 0);
  EXPECT_EQ(journal[0].action, QZ_ESF_FLAG_MANUAL);
  EXPECT_EQ(journal[1].beam, 2);
  EXPECT_EQ(journal[1].action, QZ_ESF_FLAG_FILTER);
}

TEST_F(EsfTest, LoadNamesAndErrors) {
  const std::string data = dir.path("line.qz57");
  char esffile[QZ_PATH_MAXLINE];
  int found = -1;
  EXPECT_EQ(qz_esf_check(0, data.c_str(), esffile, &found, &error), QZ_SUCCESS);
  EXPECT_EQ(std::string(esffile), name);
  EXPECT_EQ(found, 0);
  // Asking to load when there is no edit save file is a failure with its own error code, yet the
  // close that follows must still succeed.
  EXPECT_EQ(qz_esf_load(0, "t", data.c_str(), 1, 0, esffile, &esf, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_DATA_LOADED);
  EXPECT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);

  // The parameter file names another edit save file.
  const std::string other = dir.path("edits.esf");
  qz::test::write_file(data + ".par", "EDITSAVEMODE 1\nEDITSAVEFILE " + other + "\n");
  EXPECT_EQ(qz_esf_check(0, data.c_str(), esffile, &found, &error), QZ_SUCCESS);
  // edits.esf is not created here, so found is 1 because the parameter file names it, not because
  // the file exists.
  EXPECT_EQ(found, 1);
  EXPECT_EQ(std::string(esffile), other);

  // Output into a folder that does not exist.
  const std::string bad = dir.path("no/such.esf");
  EXPECT_EQ(qz_esf_open(0, "t", bad.c_str(), 0, QZ_ESF_OUTPUT_WRITE, &esf, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(qz_esf_close(0, &esf, &error), QZ_SUCCESS);
}

// Reads the int at the start of each element, so Pair must keep key as its first member. The
// result is a difference, which must fit an int; the keys used here stay at 1000 or below.
int compare_first(const void *a, const void *b) {
  return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

TEST(Mergesort, StableAndRejectsSmallElements) {
  struct Pair {
    int key;
    int order;
  };
  std::vector<Pair> v = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}};
  ASSERT_EQ(qz_mergesort(v.data(), v.size(), sizeof(Pair), compare_first), 0);
  // The order fields show stability: key 1 came from places 1 and 4, key 2 from 3, and key 3 from
  // 0, 2 and 5, each group still in input order.
  const std::vector<int> order = {1, 4, 3, 0, 2, 5};
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].order, order[i]) << i;
  // Runs of every length, odd counts of runs, reversed and equal keys: the
  // same order as a stable sort.
  std::mt19937 random(7);
  for (size_t n : {2u, 3u, 5u, 17u, 64u, 1000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<Pair> w(n), expected;
      for (size_t i = 0; i < n; ++i) {
        // Shape 0 gives random keys from 0 to 4 with many ties, and shape 1 strictly falling keys.
        // Shape 2 runs 0, 0, 7, 1, 1, 8, making short rising runs, and shape 3 repeats 0, 1, 2, 3.
        const int key = shape == 0   ? static_cast<int>(random() % 5)
                        : shape == 1 ? static_cast<int>(n - i)
                        : shape == 2 ? static_cast<int>(i / 3 + (i % 3 == 2 ? 7 : 0))
                                     : static_cast<int>(i % 4);
        w[i] = {key, static_cast<int>(i)};
      }
      expected = w;
      std::stable_sort(expected.begin(), expected.end(), [](const Pair &a, const Pair &b) { return a.key < b.key; });
      ASSERT_EQ(qz_mergesort(w.data(), w.size(), sizeof(Pair), compare_first), 0);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(w[i].order, expected[i].order) << n << " shape " << shape << " at " << i;
    }
  }
  short s[3] = {3, 2, 1};
  // Two-byte elements are refused with -1 and the array is left unsorted. One element, or none
  // with a null pointer, counts as success.
  EXPECT_EQ(qz_mergesort(s, 3, sizeof(short), compare_first), -1);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(qz_mergesort(v.data(), 1, sizeof(Pair), compare_first), 0);
  EXPECT_EQ(qz_mergesort(nullptr, 0, sizeof(Pair), compare_first), 0);
}

}  // namespace

}  // namespace test_esf
