// Datalists: entry names, weights through nesting, directives and markers
// choosing raw or processed files, skipped entries and the depth limit.
#include <gtest/gtest.h>
#include <sonarcore/qz_datalist.h>
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_status.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "sonarcore/io/qz_datalist_internal.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_datalist {

namespace {

using qz::test::TempDir;
using qz::test::write_file;

// One entry as a read delivered it. After qz_datalist_read, ppath stays empty and pstatus stays 0,
// because that call returns neither; path then holds whichever name was chosen, raw or processed.
// After qz_datalist_read2, path is the raw name and pstatus tells which of the two the list asks
// for.
struct Entry {
  std::string path;
  std::string ppath;
  std::string dpath;
  int format = 0;
  double weight = 0;
  int pstatus = 0;
};

// Walks a whole list with qz_datalist_read2 (or qz_datalist_read).
std::vector<Entry> walk(const std::string &list, int look_processed = 0, bool plain_read = false, int verbose = 0) {
  std::vector<Entry> out;
  void *dl = nullptr;
  int error = 0;
  // A list that fails to open gives an empty vector, just like a list without usable entries, so
  // callers assert the size before they index.
  if (qz_datalist_open(verbose, &dl, list.c_str(), look_processed, &error) != QZ_SUCCESS) return out;
  for (;;) {
    // Zeroed again on each turn, so a name the read leaves unwritten shows up as empty instead of
    // repeating the one from the entry before.
    char path[QZ_PATH_MAXLINE] = {}, ppath[QZ_PATH_MAXLINE] = {}, dpath[QZ_PATH_MAXLINE] = {};
    Entry e;
    const int status =
        plain_read ? qz_datalist_read(verbose, dl, path, dpath, &e.format, &e.weight, &error)
                   : qz_datalist_read2(verbose, dl, &e.pstatus, path, ppath, dpath, &e.format, &e.weight, &error);
    // Only a failing read ends the loop, and the one failure accepted is the end of the list. The
    // check is an EXPECT, so the list is still closed below when it does not hold.
    if (status != QZ_SUCCESS) {
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      break;
    }
    EXPECT_EQ(error, QZ_ERROR_NONE);
    e.path = path;
    e.ppath = ppath;
    e.dpath = dpath;
    out.push_back(e);
  }
  // Close takes the address of the handle because it also sets it to null.
  EXPECT_EQ(qz_datalist_close(verbose, &dl, &error), QZ_SUCCESS);
  EXPECT_EQ(dl, nullptr);
  return out;
}

class DatalistTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string p(const std::string &name) const { return dir.path(name); }
  // One byte is enough for an entry to be returned, since the walk does not parse the data. An
  // empty file would not do: it is skipped as one that could not be opened.
  void data(const std::string &name) { write_file(p(name), std::string("x")); }
  // Tests call this repeatedly with one name to replace a list's body between walks.
  void text(const std::string &name, const std::string &body) { write_file(p(name), body); }
};

TEST_F(DatalistTest, RelativeAbsoluteAndGuessedEntries) {
  data("b.qz57");
  data("c.qz57");
  // The comment and the blank line yield nothing. The other three lines cover a name relative to
  // the list's own folder, an absolute name with format and weight, and a name alone.
  text("a.qz-1", "# comment\n\nb.qz57 57\n" + p("c.qz57") + " 57 3.5\nc.qz57\n");
  const auto e = walk(p("a.qz-1"));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].path, p("b.qz57"));
  EXPECT_EQ(e[0].format, 57);
  // Without a weight on the line or from a parent list, the weight is 1.0.
  EXPECT_EQ(e[0].weight, 1.0);
  EXPECT_EQ(e[0].dpath, p("a.qz-1"));
  // No .par file lies beside b.qz57, so there is no processed file to choose.
  EXPECT_EQ(e[0].pstatus, QZ_PSTATUS_NONE);
  EXPECT_EQ(e[1].path, p("c.qz57"));
  EXPECT_EQ(e[1].weight, 3.5);
  EXPECT_EQ(e[2].path, p("c.qz57"));  // format guessed from the name
  EXPECT_EQ(e[2].format, 57);
}

TEST_F(DatalistTest, SkipsUnreadableUnknownAndNegativeEntries) {
  data("good.qz57");
  text("empty.qz57", "");
  // Four reasons to skip come first: an empty file, a missing file, a name from which no format
  // can be guessed, and a negative format other than the -1 of a nested list. The good entry comes
  // last to show that the walk goes on past them.
  text("a.qz-1", "empty.qz57 57\nmissing.qz57 57\nmystery.xyz\nimages.txt -2\ngood.qz57 57\n");
  testing::internal::CaptureStderr();
  const auto e = walk(p("a.qz-1"), 0, false, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].path, p("good.qz57"));
  // Matched in full once, for the empty file; for the missing file the line with its name is
  // enough.
  EXPECT_NE(err.find("SONARCORE Warning: Datalist entry skipped because it could not be opened!\n"
                     "\tDatalist: " +
                     p("a.qz-1") + "\n\tFile:     " + p("empty.qz57") + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\tFile:     " + p("missing.qz57") + "\n"), std::string::npos);
  // Silent at verbose 0.
  testing::internal::CaptureStderr();
  walk(p("a.qz-1"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A format number past the range of int is no format: read as an int it
// wrapped to another one (4294967353 to 57, a number past any long to -1,
// a nested list), so the line is skipped as one that does not read.
TEST_F(DatalistTest, SkipsFormatNumbersPastInt) {
  data("good.qz57");
  // The first two are 2^32 + 57 and -2^32 + 57, which both wrap to 57 in 32 bits. The third is
  // past a 64-bit long, and the last two lie one step outside the range of int.
  for (const char *format : {"4294967353", "-4294967239", "99999999999999999999", "2147483648", "-2147483649"}) {
    SCOPED_TRACE(format);
    // Both lines name the same file, and a wrapped number could give 57 as well, so the weights
    // tell them apart: 2 would come from the bad line, 3 from the good one.
    text("a.qz-1", std::string("good.qz57 ") + format + " 2\ngood.qz57 57 3\n");
    testing::internal::CaptureStderr();
    const auto e = walk(p("a.qz-1"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].format, 57);
    EXPECT_EQ(e[0].weight, 3.0);
    // The walk runs at verbose 0, so this notice is printed whatever the verbosity, unlike the one
    // for files that cannot be opened.
    EXPECT_NE(err.find("\tLine:     good.qz57 " + std::string(format) + " 2\n"), std::string::npos) << err;
  }
  // The ends of the range still read.
  text("a.qz-1", "good.qz57 2147483647\n");
  const auto e = walk(p("a.qz-1"));
  ASSERT_EQ(e.size(), 1u);
  // The largest int is passed through as given; reading the list does not require a format that
  // has a driver.
  EXPECT_EQ(e[0].format, 2147483647);
}

TEST_F(DatalistTest, WeightsThroughNesting) {
  struct Case {
    const char *name;
    std::string outer;  // lines of the outer list
    std::string inner;  // lines of inner.qz-1
    std::vector<double> weights;
  };
  // In the first case the nested list is named with weight 2.0: its first entry keeps its own 5.0
  // and its second, having none, takes 2.0. With $NOLOCALWEIGHT in either list the 5.0 is ignored
  // and the parent's 2.0 applies. Without a parent weight the fallback is 1.0.
  const std::vector<Case> cases = {
      {"entry weights win", "inner.qz-1 -1 2.0\n", "f.qz57 57 5.0\nf.qz57 57\n", {5.0, 2.0}},
      {"inner $NOLOCALWEIGHT", "inner.qz-1 -1 2.0\n", "$NOLOCALWEIGHT\nf.qz57 57 5.0\n", {2.0}},
      {"outer $NOLOCALWEIGHT", "$NOLOCALWEIGHT\ninner.qz-1 -1 2.0\n", "f.qz57 57 5.0\n", {2.0}},
      {"no parent weight", "inner.qz-1 -1\n", "f.qz57 57 5.0\nf.qz57 57\n", {5.0, 1.0}},
      {"top-level weights", "f.qz57 57 0.5\nf.qz57 57\n", "", {0.5, 1.0}},
  };
  data("f.qz57");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    text("outer.qz-1", c.outer);
    text("inner.qz-1", c.inner);
    const auto e = walk(p("outer.qz-1"));
    ASSERT_EQ(e.size(), c.weights.size());
    // Exact comparison works here because each of these weights has an exact binary form.
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].weight, c.weights[i]) << i;
    // dpath names the list that directly holds the entry, not the one that was opened. The case
    // with an empty inner body never nests, so it is left out.
    if (!c.inner.empty()) {
      EXPECT_EQ(e[0].dpath, p("inner.qz-1"));
    }
  }
}

TEST_F(DatalistTest, ProcessedFilesDirectivesAndMarkers) {
  data("r.qz57");
  data("rp.qz57");
  // The parameter file beside the raw file supplies the processed name, which is resolved against
  // the same folder.
  text("r.qz57.par", "OUTFILE rp.qz57\n");
  struct Case {
    const char *name;
    std::string list;
    int look;
    std::vector<int> pstatus;
    std::vector<std::string> read_names;  // what qz_datalist_read returns
  };
  const std::string raw = p("r.qz57"), proc = p("rp.qz57");
  // The caller's choice of 2 beats $RAW, and of two directives the first one counts. An R: or P:
  // marker overrides the directive for its own line only: under $PROCESSED, the plain line gives
  // status 2 and the R: line gives 1.
  const std::vector<Case> cases = {
      {"no directive", "r.qz57 57\n", 0, {1}, {raw}},
      {"$PROCESSED", "$PROCESSED\nr.qz57 57\nR:r.qz57 57\n", 0, {2, 1}, {proc, raw}},
      {"caller prefers processed", "$RAW\nr.qz57 57\n", 2, {2}, {proc}},
      {"$RAW then $PROCESSED", "$RAW\n$PROCESSED\nr.qz57 57\nP:r.qz57 57\n", 0, {1, 2}, {raw, proc}},
      // A marker on a skipped entry does not carry over to the next one.
      {"marker on own entry only", "P:gone.qz57 57\nr.qz57 57\n", 0, {1}, {raw}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    text("a.qz-1", c.list);
    const auto e2 = walk(p("a.qz-1"), c.look);
    ASSERT_EQ(e2.size(), c.pstatus.size());
    for (size_t i = 0; i < e2.size(); ++i) {
      EXPECT_EQ(e2[i].pstatus, c.pstatus[i]) << i;
      // qz_datalist_read2 leaves the choice to its caller: both names come back whatever the
      // status, so path is raw even where the status is 2.
      EXPECT_EQ(e2[i].path, raw);
      EXPECT_EQ(e2[i].ppath, proc);
    }
    // The same list through qz_datalist_read, which applies the status itself and returns a single
    // name.
    const auto e1 = walk(p("a.qz-1"), c.look, true);
    ASSERT_EQ(e1.size(), c.read_names.size());
    for (size_t i = 0; i < e1.size(); ++i) EXPECT_EQ(e1[i].path, c.read_names[i]) << i;
  }
}

TEST_F(DatalistTest, NestingStopsAtDepth25AndPrintsEachListOnce) {
  data("f.qz57");
  // l0 names l1 ... l26 names l27; every list also holds f.qz57.
  for (int i = 0; i <= 27; ++i)
    text("l" + std::to_string(i) + ".qz-1", "l" + std::to_string(i + 1) + ".qz-1 -1\nf.qz57 57\n");
  void *dl = nullptr;
  int error = 0;
  ASSERT_EQ(qz_datalist_open(0, &dl, p("l0.qz-1").c_str(), 0, &error), QZ_SUCCESS);
  char path[QZ_PATH_MAXLINE], dpath[QZ_PATH_MAXLINE];
  int format = 0, depth = -1, n = 0, deepest = 0;
  double weight = 0;
  testing::internal::CaptureStderr();
  // Each list names the next one before its own file, so the first entry returned comes from l25
  // and the walk then climbs back to l0. The entry for l26 would be depth 26 and is not followed,
  // which leaves one file from each of l0 to l25.
  while (qz_datalist_read(0, dl, path, dpath, &format, &weight, &error) == QZ_SUCCESS) {
    ++n;
    // Asked after each read, while the list that gave the entry is still current. The first call
    // already finds all 26 lists nested, and the later ones must not print them again.
    qz_datalist_recursion(0, dl, true, &depth, &error);
    deepest = std::max(deepest, depth);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(n, 26);  // lists 0..25
  // The opened list has depth 0.
  EXPECT_EQ(deepest, 25);
  EXPECT_NE(printed.find("<00> " + p("l0.qz-1") + "\n"), std::string::npos);
  // A list is indented by as many tabs as its depth.
  EXPECT_NE(printed.find("<02> \t\t" + p("l2.qz-1") + "\n"), std::string::npos);
  EXPECT_EQ(printed.find(p("l26.qz-1")), std::string::npos);
  EXPECT_EQ(printed.find(p("l1.qz-1")), printed.rfind(p("l1.qz-1")));  // once
  EXPECT_EQ(qz_datalist_close(0, &dl, &error), QZ_SUCCESS);
}

// The internal read without the list name gives what qz_datalist_read gives:
// processed names chosen, nested entries, their weights, then the end.
TEST_F(DatalistTest, ReadorgMatchesRead) {
  data("r.qz57");
  data("rp.qz57");
  data("f.qz57");
  text("r.qz57.par", "OUTFILE rp.qz57\n");
  text("inner.qz-1", "f.qz57 57 5.0\nf.qz57 57\n");
  // Four entries come out: the processed rp.qz57, the raw r.qz57 at 0.5, and f.qz57 at 5.0 and at
  // the inherited 2.0. The missing file at the end is passed over by the read that then reports
  // the end.
  text("a.qz-1", "$PROCESSED\nr.qz57 57\nR:r.qz57 57 0.5\ninner.qz-1 -1 2.0\nmissing.qz57 57\n");
  const auto expected = walk(p("a.qz-1"), 0, true);
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected[0].path, p("rp.qz57"));
  void *dl = nullptr;
  int error = 0;
  ASSERT_EQ(qz_datalist_open(0, &dl, p("a.qz-1").c_str(), 0, &error), QZ_SUCCESS);
  for (const Entry &e : expected) {
    char path[QZ_PATH_MAXLINE] = {};
    int format = 0;
    double weight = 0;
    ASSERT_EQ(qz::qz_datalist_readorg(0, dl, path, &format, &weight, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_EQ(path, e.path);
    EXPECT_EQ(format, e.format);
    EXPECT_EQ(weight, e.weight);
  }
  char path[QZ_PATH_MAXLINE] = {};
  int format = 0;
  double weight = 0;
  EXPECT_EQ(qz::qz_datalist_readorg(0, dl, path, &format, &weight, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz_datalist_close(0, &dl, &error), QZ_SUCCESS);
}

// A list saved on another system reads as its '\n' twin: the directive on
// its first line, each entry, weight and nested list.
TEST_F(DatalistTest, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  data("r.qz57");
  data("rp.qz57");
  data("f.qz57");
  text("r.qz57.par", "OUTFILE rp.qz57\n");
  text("inner.qz-1", "f.qz57 57 5.0\n");
  // The directive stands first because a byte order mark lands there: if the mark hid it, the
  // first entry would come back as r.qz57 instead of rp.qz57.
  const std::string unix_list = "$PROCESSED\n# survey\nr.qz57 57 0.5\nR:r.qz57 57\n\nf.qz57\ninner.qz-1 -1 2.0\n";
  text("a.qz-1", unix_list);
  const auto expected = walk(p("a.qz-1"), 0, true);
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected[0].path, p("rp.qz57"));
  for (const auto &[name, body] : qz::test::foreign_texts(unix_list)) {
    SCOPED_TRACE(name);
    text("a.qz-1", body);
    const auto e = walk(p("a.qz-1"), 0, true);
    ASSERT_EQ(e.size(), expected.size());
    for (size_t i = 0; i < e.size(); ++i) {
      EXPECT_EQ(e[i].path, expected[i].path) << i;
      EXPECT_EQ(e[i].format, expected[i].format) << i;
      EXPECT_EQ(e[i].weight, expected[i].weight) << i;
    }
  }
}

// A NUL byte in a line would hide its format or weight; such a line is
// reported and skipped, where blank padding of NULs is passed over.
TEST_F(DatalistTest, LinesHoldingANulByteAreSkipped) {
  data("f.qz57");
  // Built by count, since a "\0" literal would be taken as an empty C string.
  const std::string nul(1, '\0');
  // Only the first and last lines count. The second has the NUL inside the name, the third has it
  // before the weight, and the fourth is nothing but NULs and is treated as blank.
  text("a.qz-1", "f.qz57 57 5\nf.qz57" + nul + "x 57 2\nf.qz57 57" + nul + " 3\n" + nul + nul + "\nf.qz57 57 4\n");
  testing::internal::CaptureStderr();
  const auto e = walk(p("a.qz-1"));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].weight, 5.0);
  EXPECT_EQ(e[1].weight, 4.0);
  // The quoted line ends at its NUL, so the second line shows as the bare name and the third as
  // name and format.
  EXPECT_NE(err.find("NUL byte\n\tDatalist: " + p("a.qz-1") + "\n\tLine:     f.qz57\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\tLine:     f.qz57 57\n"), std::string::npos) << err;
}

// An entry without a format whose format is read from its first bytes (or
// that is a folder) is warned about as any unopenable entry.
TEST_F(DatalistTest, UnopenableEntryWithoutFormatIsWarned) {
  data("good.qz57");
  ASSERT_EQ(mkdir(p("folder.all").c_str(), 0700), 0);
  // None of the lines gives a format, so each has to be worked out from the name or the file.
  text("a.qz-1", "missing.all\nfolder.all\ngood.qz57\n");
  testing::internal::CaptureStderr();
  const auto e = walk(p("a.qz-1"), 0, false, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].path, p("good.qz57"));
  EXPECT_NE(err.find("\tFile:     " + p("missing.all") + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\tFile:     " + p("folder.all") + "\n"), std::string::npos) << err;
}

TEST_F(DatalistTest, OpenFailureAndEarlyClose) {
  // Starts as a non-null value to show that a failed open sets the handle to null. Closing that
  // null handle then succeeds.
  void *dl = reinterpret_cast<void *>(1);
  int error = 0;
  EXPECT_EQ(qz_datalist_open(0, &dl, p("none.qz-1").c_str(), 0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(dl, nullptr);
  EXPECT_EQ(qz_datalist_close(0, &dl, &error), QZ_SUCCESS);

  // Closing mid-walk releases the nested list as well (no leak under ASan).
  data("f.qz57");
  text("inner.qz-1", "f.qz57 57\nf.qz57 57\n");
  text("outer.qz-1", "inner.qz-1 -1\n");
  ASSERT_EQ(qz_datalist_open(0, &dl, p("outer.qz-1").c_str(), 0, &error), QZ_SUCCESS);
  char path[QZ_PATH_MAXLINE], dpath[QZ_PATH_MAXLINE];
  int format = 0;
  double weight = 0;
  // One read leaves the second line of inner.qz-1 pending, so both lists are open when the outer
  // one is closed.
  ASSERT_EQ(qz_datalist_read(0, dl, path, dpath, &format, &weight, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_datalist_close(0, &dl, &error), QZ_SUCCESS);
  // Starts at -1, so the zero expected below has to come from the status call.
  int nalloc = -1, nallocmax = 0, overflow = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  EXPECT_EQ(nalloc, 0);
}

}  // namespace

}  // namespace test_datalist
