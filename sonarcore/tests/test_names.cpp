// Format recognition from file names and first bytes, and path names.
#include <gtest/gtest.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_status.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_names {

namespace fs = std::filesystem;

namespace {

// Checks how a format and a root name are found from a file's name, its first bytes and a
// parameter file beside it, and how path names are shortened. The fixture gives each test a
// temporary folder of its own: a test writes small files there, then calls get_format, which
// bundles the outputs of one call for comparison. The path tests at the end use no fixture, since
// they work on strings and the current directory.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qznamesXXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer;
    // the length stays the same, and tmpl then holds the real folder name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Binary mode keeps bytes such as 0x0A untranslated, and the stream closes on return, so the
  // file is complete before get_format reads it.
  void write(const std::string &name, const std::vector<unsigned char> &bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write_text(const std::string &name, const std::string &text) const { std::ofstream(path(name)) << text; }

  struct Result {
    int status, format, error;
    std::string root;
  };
  // Root and format start at values no test expects, so an output the call leaves untouched shows
  // up as a mismatch.
  Result get_format(const std::string &name) const {
    char root[QZ_PATH_MAXLINE] = "unset";
    int format = -99, error = 0;
    int status = qz_get_format(0, name.c_str(), root, &format, &error);
    return {status, format, error, root};
  }

  std::string dir_;
};

// Nothing is written here, not even the folder "d", so these formats come from the name alone.
TEST_F(NamesTest, SuffixRules) {
  struct Case {
    const char *name;
    int status;
    int format;
    const char *root;  // relative to the test folder
  };
  // Status tells success, not format: ".qz-1" succeeds with -1 and ".qz0" with 0, while an unknown
  // suffix also gives 0. On failure the root is the whole name.
  const Case cases[] = {
      {"d/line.qz57", 1, 57, "d/line"},   {"d/line.qz-1", 1, -1, "d/line"},
      {"line.qz1", 1, 72, "line"},  // not the alias of format 1
      {"line.qz4", 1, 14, "line"},  // old id 4 is aliased
      {"line.QZ121", 1, 121, "line"},     {"line.qz0", 1, 0, "line"},
      {"line.dls", 1, -1, "line"},        {"line.m77t", 1, 174, "line"},  // the tab-separated MGD77 format
      {"line.nve", 1, 166, "line"},       {"line.NVE", 1, 166, "line"},
      {"line.na3", 1, 166, "line"},       {"line.d01", 1, 121, "line"},
      {"line.d0", 1, 121, "lin"},         {"line.7k", 1, 89, "line"},
      {"line.s7k", 1, 89, "line"},        {"line.kmall", 1, 261, "line"},
      {"line.btywt-dsan", 1, 64, "line"}, {"shiprova.txt", 1, 165, "shiprova"},
      {"line.nwsf", 1, 241, "line"},      {"line.Fbt", 0, 0, "line.Fbt"},  // mixed case matches nothing
      {"line.qzb", 0, 0, "line.qzb"},     {"line.unknown", 0, 0, "line.unknown"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = get_format(path(c.name));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.root, path(c.root));
    if (c.status == 0) {
      EXPECT_EQ(r.error, QZ_ERROR_BAD_FORMAT);
    }
  }
}

TEST_F(NamesTest, BareNameRuleNeedsNoDirectory) {
  Result bare = get_format("SSmed.123");
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.format, 33);
  EXPECT_EQ(bare.root, "SSmed.123");
  // The same name behind a folder matches no rule, so this rule compares the whole string rather
  // than its last part.
  EXPECT_EQ(get_format(path("SSmed.123")).status, 0);
}

TEST_F(NamesTest, DatagramFilesByFirstBytes) {
  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;  // empty: no file at all
    int format;
  };
  // Bytes 4-5 read 0x0249 big-endian, and bytes 6-7 hold the model little-endian: 0x7C, 0x00 is
  // 124.
  const std::vector<unsigned char> model124 = {0, 0, 0, 0, 0x02, 0x49, 0x7C, 0x00};
  const Case cases[] = {
      {"a.all", model124, 58},                              // model 124 is taken only for ".all"
      {"a_raw.all", model124, 56},                          // bytes 4-5 big-endian are 0x0249
      {"b.all", {0, 0, 0, 0, 0x02, 0x58, 0xC6, 0x02}, 58},  // model 710 little-endian
      {"c.all", {0, 0, 0, 0, 0x85, 0x02, 0, 0}, 51},
      {"d.all", {0, 0, 0, 0, 0x02, 0x22, 0x33, 0x44}, 56},        // a datagram start of no known model
      {"text.all", {'t', 'e', 'x', 't', ' ', 'f', 'i', 'l'}, 0},  // no datagram start byte
      {"short.all", {1, 2, 3}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) write(c.name, c.bytes);
    Result r = get_format(path(c.name));
    // Status stays 1 even when format is 0: the suffix matched, but the contents named no format,
    // or were too short as with the 3 bytes of "short.all".
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.format, c.format);
  }
  // The root loses the whole "_raw.all", not just ".all". This needs the file the loop above
  // wrote.
  EXPECT_EQ(get_format(path("a_raw.all")).root, path("a"));
  // No file to look at is an open failure, not a format.
  Result missing = get_format(path("missing.all"));
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.format, 0);
  EXPECT_EQ(missing.error, QZ_ERROR_OPEN_FAIL);
}

TEST_F(NamesTest, JsfAndLidarFilesByContents) {
  // Builds a 16-byte message header with the subsystem at byte 7 and the low 16 bits of the length
  // at bytes 12-13, low byte first. The rest stays zero, so 0x7fffffff is stored as 0xffff, or
  // 65535.
  auto header = [](unsigned char subsystem, unsigned length) {
    std::vector<unsigned char> h(16, 0);
    h[7] = subsystem;
    h[12] = length & 0xff;
    h[13] = (length >> 8) & 0xff;
    return h;
  };
  // Each message is 26 bytes, a header and 10 filler bytes, so a reader finds the next header only
  // by adding the length to the header size.
  auto messages = [&](std::initializer_list<unsigned char> subsystems) {
    std::vector<unsigned char> out;
    for (unsigned char s : subsystems) {
      auto h = header(s, 10);
      out.insert(out.end(), h.begin(), h.end());
      out.insert(out.end(), 10, 0xAB);
    }
    return out;
  };
  // Without subsystem 20 the format is 133; a 20 among the first messages makes it 132, even when
  // a 21 follows.
  write("new.jsf", messages({21, 0, 21}));
  write("old.jsf", messages({20, 21}));
  write("late.jsf", messages({21, 1, 1, 1, 20}));  // the fifth message is never looked at
  write("huge.jsf", header(21, 0x7fffffff));       // a length running past the end
  EXPECT_EQ(get_format(path("new.jsf")).format, 133);
  EXPECT_EQ(get_format(path("old.jsf")).format, 132);
  EXPECT_EQ(get_format(path("late.jsf")).format, 133);
  EXPECT_EQ(get_format(path("huge.jsf")).format, 133);
  EXPECT_EQ(get_format(path("none.jsf")).error, QZ_ERROR_OPEN_FAIL);

  // Only byte 2 differs in the first three files: 7, 8 and 9 give 231, 232 and 233. Two bytes are
  // too few to tell and give 0.
  write("a.raa", {0, 0, 8, 0x3D});
  write("b.raa", {0, 0, 9, 0x3D});
  write("c.raa", {0, 0, 7, 0x3D});
  write("d.raa", {0, 0});
  EXPECT_EQ(get_format(path("a.raa")).format, 232);
  EXPECT_EQ(get_format(path("b.raa")).format, 233);
  EXPECT_EQ(get_format(path("c.raa")).format, 231);
  EXPECT_EQ(get_format(path("d.raa")).format, 0);
  EXPECT_EQ(get_format(path("none.raa")).error, QZ_ERROR_OPEN_FAIL);
}

TEST_F(NamesTest, ParameterFileFormatOverrides) {
  // Lines starting with "#" are skipped, and neither 0 nor a word replaces the 88 already read.
  // The suffix is unknown, so status 1 comes from this file alone.
  write_text("x.foo.par", "## FORMAT 12\n#FORMAT 13\nFORMAT 88\nFORMAT 0\nFORMAT nonsense\n");
  Result r = get_format(path("x.foo"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.format, 88);
  EXPECT_EQ(r.root, path("x.foo"));

  // Over a suffix rule: the root stays the rule's, the format is aliased.
  write_text("y.qz57.par", "FORMAT 9\nFORMAT 41");
  r = get_format(path("y.qz57"));
  // The later of two valid lines wins, even without a newline at its end.
  EXPECT_EQ(r.format, 41);
  EXPECT_EQ(r.root, path("y"));
  write_text("z.qz57.par", "FORMAT 9\n");
  // Format 9 is reported as 71, so the alias step also runs on a number from the parameter file.
  EXPECT_EQ(get_format(path("z.qz57")).format, 71);
}

TEST_F(NamesTest, OverlongNameIsRefused) {
  std::string longname(QZ_NAME_MAX_DATAFILE + 1, 'a');
  longname += ".qz57";
  // Sized for the whole name and its terminator, and reused below for the shorter name that is
  // accepted.
  std::vector<char> root(longname.size() + 1, 'x');
  int format = -5, error = 0;
  EXPECT_EQ(qz_get_format(0, longname.c_str(), root.data(), &format, &error), 0);
  // A refusal also resets the outputs: format goes from -5 to 0 and root becomes empty.
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(format, 0);
  EXPECT_STREQ(root.data(), "");

  // With the 5 characters of ".qz57" the name is exactly QZ_NAME_MAX_DATAFILE long, the longest
  // this test expects to pass.
  std::string fits(QZ_NAME_MAX_DATAFILE - 5, 'a');
  fits += ".qz57";
  EXPECT_EQ(qz_get_format(0, fits.c_str(), root.data(), &format, &error), 1);
  EXPECT_EQ(format, 57);
}

// ---- path names

std::string relative(const std::string &path, const std::string &pwd) {
  char p[QZ_PATH_MAXLINE];
  char d[QZ_PATH_MAXLINE];
  std::snprintf(p, sizeof p, "%s", path.c_str());
  std::snprintf(d, sizeof d, "%s", pwd.c_str());
  int error = -1;
  // The result replaces the path in p, so p is a full-size writable copy; error starts at -1 to
  // show that the call sets it to 0.
  EXPECT_EQ(qz_get_relative_path(0, p, d, &error), 1);
  EXPECT_EQ(error, 0);
  return p;
}

std::string cwd() {
  char buf[QZ_PATH_MAXLINE];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(PathNames, Relative) {
  struct Case {
    std::string path, pwd, expected;
  };
  const std::string here = cwd();
  // From "/a/b/d/e" the shared part is "/a/b"; the two steps left over, d and e, become "../../"
  // before "c/file". The directory is taken as a folder even when it equals the file's path, hence
  // "../file". Drive letters and backslashes are normalised first.
  const Case cases[] = {
      {"/a/b/c/file", "/a/b/d/e", "../../c/file"},
      {"/a/b/c/file", "/a/b", "c/file"},
      {"/a/b/c/file", "/a/b/c/file", "../file"},
      {"/a/b/./c//file", "/a/b/x/../c/", "file"},
      {"/x/y", "/z", "/x/y"},  // only the root is shared
      {"/x/y", "", "/x/y"},
      {"data/f.qz57", here, "data/f.qz57"},
      {"D:\\w\\data\\f", "\\w", "data/f"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " from " + c.pwd);
    EXPECT_EQ(relative(c.path, c.pwd), c.expected);
  }
}

TEST(PathNames, RelativeNeverOverflowsTheBuffer) {
  // Each one-letter step of the directory costs "../" in the result.
  std::string deep = "/r";
  while (deep.size() < 1000) deep += "/q";
  // The directory has 499 steps below "/r", so the relative form would take 499 * 3 + 1 = 1498
  // characters; the path comes back unchanged instead.
  std::string result = relative("/r/f", deep);
  EXPECT_EQ(result, "/r/f");

  std::string pwd = "/r";
  for (int i = 0; i < 100; ++i) pwd += "/q";
  result = relative("/r/f", pwd);
  // One hundred steps still fit: 300 characters of "../" and the "f".
  EXPECT_EQ(result.size(), 100 * 3 + 1u);
}

TEST(PathNames, Shortest) {
  struct Case {
    const char *in, *out;
  };
  // A ".." cancels the step before it; with none left to cancel it stays, as in "../a". A trailing
  // slash is dropped, except when it is the whole path, and "./." shrinks to nothing.
  const Case cases[] = {
      {"a/./b", "a/b"}, {"a//b", "a/b"},      {"a/b/", "a/b"}, {"a/b/../c", "a/c"}, {"a/b/../../c", "c"},
      {"../a", "../a"}, {"/a/../..", "/../"}, {"./.", ""},     {"/", "/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[QZ_PATH_MAXLINE];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    int error = -1;
    EXPECT_EQ(qz_get_shortest_path(0, buf, &error), 1);
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(error, 0);
  }
}

TEST(PathNames, Basename) {
  struct Case {
    const char *in, *out;
  };
  // Only one known suffix is removed, so "x.inf.fbt" keeps its ".inf". A name that is nothing but
  // a suffix stays, as does a path ending in a slash, which has no last part to take.
  const Case cases[] = {
      {"/x/y/line.qz57.fnv", "line.qz57"},
      {"/x/y/", "/x/y/"},
      {".inf", ".inf"},
      {"x.inf.fbt", "x.inf"},
      {"dir/line.esf", "line"},
      {"line.qz57", "line.qz57"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[QZ_PATH_MAXLINE];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    int error = -1;
    EXPECT_EQ(qz_get_basename(0, buf, &error), 1);
    EXPECT_STREQ(buf, c.out);
  }
}

}  // namespace

}  // namespace test_names
