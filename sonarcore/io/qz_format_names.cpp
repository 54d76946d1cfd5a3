// Recognising a swath file's format from the end of its name, from its
// first bytes where a suffix is shared by several formats, and from a FORMAT
// line in its parameter file.
#include <sonarcore/qz_format.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_status.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
#include "io/qz_par_format.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_models.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

File open_read(const std::string &name) {
  return open_file(name, "rb");
}

enum class Test {
  EndsWith,      // the name ends with a form
  Numbered,      // ".qz" followed by the format number
  EndsPlusOne,   // a form followed by exactly one more character
  ContainsTail,  // a form occurs within the last `tail` characters
  BeginsBare,    // the whole name begins with a form (no directory part)
  DatagramRaw,   // "_raw.all": first bytes decide
  Datagram,      // ".all": first bytes decide
  Jsf,           // message subsystems decide
  Lidar,         // first bytes decide
};

struct Rule {
  Test test;
  std::array<std::string_view, 5> forms;
  int format;
  int strip;            // characters removed from the end for the root
  int tail = 0;         // ContainsTail: how far from the end to look ...
  int whole_below = 0;  // ... unless the name is shorter than this
};

// Tried in order; the first rule that matches decides.
constexpr Rule kRules[] = {
    {Test::EndsWith, {".qz1", ".QZ1"}, QZF_TOVEXQZ1, 4},
    {Test::Numbered, {".qz", ".QZ"}, 0, 0, 6, 7},
    {Test::EndsWith, {".nve", ".NVE"}, QZF_QZPRONAV, 4},
    {Test::EndsPlusOne, {".na", ".NA"}, QZF_QZPRONAV, 4},
    {Test::EndsWith, {".fbt", ".FBT"}, QZF_QZVRTAIH, 4},
    {Test::EndsWith, {".ffb", ".FFB"}, QZF_QZVRTAIH, 4},
    {Test::EndsWith, {".ffa", ".FFA"}, QZF_QZVRTAIH, 4},
    {Test::EndsWith, {".ffs", ".FFS"}, QZF_QZVRTAIH, 4},
    {Test::EndsWith, {".fnv", ".FNV"}, QZF_QZPRONAV, 4},
    {Test::EndsWith, {".dls", ".DLS"}, QZF_DATALIST, 4},
    {Test::EndsWith, {".rec", ".REC"}, QZF_SB2100RW, 4},
    {Test::EndsWith, {".xse", ".XSE"}, QZF_L3XSERAW, 4},
    {Test::DatagramRaw, {"_raw.all", "-raw.all", "_RAW.ALL", "-RAW.ALL"}, 0, 8},
    {Test::Datagram, {".all", ".ALL"}, 0, 4},
    {Test::EndsWith, {".kmall", ".KMALL"}, QZF_KEMKMALL, 6},
    {Test::EndsWith, {".merged", ".MERGED"}, QZF_OMGHDCSJ, 7},
    {Test::EndsWith, {".HAL", ".hal"}, QZF_HYPC8101, 4},
    {Test::ContainsTail, {"rova.txt", "rovb.txt", "rovc.txt", "shpa.txt", "shpb.txt"}, QZF_TOVEXROV, 4, 8, 18},
    {Test::ContainsTail,
     {"rovaedited.txt", "rovbedited.txt", "rovcedited.txt", "shpaedited.txt", "shpbedited.txt"},
     QZF_TOVEXROV,
     4,
     14,
     24},
    {Test::EndsWith, {".hs", ".HS"}, QZF_HSATLRAW, 3},
    {Test::EndsWith, {".fsw", ".FSW"}, QZF_HSDS2RAW, 4},
    {Test::EndsWith, {".xtf", ".XTF"}, QZF_XTFR8101, 4},
    {Test::EndsWith, {".mgd77", ".MGD77"}, QZF_MGD77DAT, 6},
    {Test::EndsWith, {".a77", ".A77"}, QZF_MGD77TXT, 4},
    // The tab-separated MGD77 format, not the photogrammetry format 251.
    {Test::EndsWith, {".m77t", ".M77T"}, QZF_MGD77TAB, 5},
    {Test::EndsWith, {".segy", ".SEGY"}, QZF_SEGYSEGY, 5},
    {Test::EndsWith, {".seg", ".SEG"}, QZF_SEGYSEGY, 4},
    {Test::EndsWith, {".so", ".SO"}, QZF_EM12IFRM, 3},
    {Test::EndsWith, {".mbb", ".MBB"}, QZF_QZNETCDF, 4},
    {Test::EndsWith, {".mbg", ".MBG"}, QZF_QZNETCDF, 4},
    {Test::EndsWith, {".nvi", ".NVI"}, QZF_NVNETCDF, 4},
    {Test::EndsWith, {".six", ".SIX", ".sda", ".SDA"}, QZF_SAMESURF, 4},
    {Test::EndsWith, {".xyz", ".XYZ"}, QZF_ASCIIXYZ, 4},
    {Test::EndsWith, {".yxz", ".YXZ"}, QZF_ASCIIYXZ, 4},
    {Test::EndsWith, {".xyt", ".XYT"}, QZF_ASCIIXYT, 4},
    {Test::EndsWith, {".yxt", ".YXT"}, QZF_ASCIIYXT, 4},
    {Test::EndsWith, {".b93", ".B93"}, QZF_HYDROB93, 4},
    {Test::BeginsBare, {"SSmed."}, QZF_SB2000SS, 0},
    {Test::EndsWith, {".MST", ".mst"}, QZF_MSTIFFSS, 4},
    {Test::Jsf, {".JSF", ".jsf"}, QZF_EDGJSTAR, 4},
    {Test::EndsWith, {".BTYW", ".btyw"}, QZF_MR1PRVR2, 5},
    {Test::EndsWith, {".BTYWT", ".btywt"}, QZF_MR1PRVR2, 6},
    {Test::EndsWith, {".BTYWT-DSAN", ".btywt-dsan"}, QZF_MR1PRVR2, 11},
    {Test::EndsWith, {".BSFIN", ".bsfin"}, QZF_MR1PRVR2, 6},
    {Test::EndsWith, {".gsf", ".GSF"}, QZF_GSFGENMB, 4},
    {Test::ContainsTail, {".d0"}, QZF_GSFGENMB, 4, 4, 5},
    {Test::EndsWith, {".s7k", ".S7K"}, QZF_RESON7K3, 4},
    {Test::ContainsTail, {".7k", ".7K"}, QZF_RESON7K3, 3, 4, 5},
    {Test::EndsWith, {".83p", ".83P"}, QZF_IMAGE83P, 4},
    {Test::EndsWith, {".r2rnav", ".R2RNAV"}, QZF_HIR2RNAV, 7},
    {Test::EndsWith, {".hsx", ".HSX"}, QZF_HYSWEEP1, 4},
    {Test::EndsWith, {".oic", ".OIC"}, QZF_OICGEODA, 4},
    {Test::EndsWith, {".sxi", ".SXI"}, QZF_SWPLSSXI, 4},
    {Test::EndsWith, {".sxp", ".SXP"}, QZF_SWPLSSXP, 4},
    {Test::Lidar, {".raa", ".RAA"}, 0, 4},
    {Test::EndsWith, {".000"}, QZF_WASSPENL, 4},
    {Test::EndsWith, {".nwsf"}, QZF_WASSPENL, 5},
};

bool ends_with_any(std::string_view name, const Rule &rule) {
  for (auto form : rule.forms)
    if (!form.empty() && ends_with(name, form)) return true;
  return false;
}

// Datagram files share ".all": the sonar model number at bytes 6-7 and the
// datagram start and type bytes tell the generations apart.
int datagram_format(std::FILE *f, bool accept_new_models) {
  unsigned char b[8];
  if (std::fread(b, 1, 8, f) != 8) return 0;
  auto le = [&](int i) { return static_cast<unsigned>(b[i] | (b[i + 1] << 8)); };
  auto be = [&](int i) { return static_cast<unsigned>((b[i] << 8) | b[i + 1]); };

  for (unsigned model : {le(6), be(6)})
    if (qz::em710::model_identifies(static_cast<int>(model), accept_new_models)) return QZF_EM710RAW;
  constexpr unsigned kOld[] = {0x0285, 0x0286, 0x0287};
  constexpr unsigned kMid[] = {0x0230, 0x0231, 0x0232, 0x0249, 0x0252, 0x0269};
  for (unsigned v : {le(4), be(4), le(0), be(0)}) {
    for (unsigned t : kOld)
      if (v == t) return QZF_EMOLDRAW;
    for (unsigned t : kMid)
      if (v == t) return QZF_EM300RAW;
  }
  // Every datagram begins with its length and the start byte: a file
  // without it (a text file named .all, say) is of no datagram format.
  if (b[4] != 0x02) return 0;
  return QZF_EM300RAW;
}

// Sonar files of two generations share ".jsf"; the newer holds messages of
// subsystem 21 and none of subsystem 20.
int jsf_format(std::FILE *f) {
  int nonzero = 0, n20 = 0, n21 = 0;
  unsigned char h[16];
  while (nonzero < 4 && std::fread(h, 1, 16, f) == 16) {
    if (h[7] != 0) ++nonzero;
    if (h[7] == 20) ++n20;
    if (h[7] == 21) ++n21;
    if (nonzero >= 4) break;
    const auto len = static_cast<std::int32_t>(static_cast<std::uint32_t>(h[12]) | (h[13] << 8) | (h[14] << 16) |
                                               (static_cast<std::uint32_t>(h[15]) << 24));
    if (len > 0 && std::fseek(f, len, SEEK_CUR) != 0) break;
  }
  return (n20 == 0 && n21 > 0) ? QZF_EDGJSTR2 : QZF_EDGJSTAR;
}

int lidar_format(std::FILE *f) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return 0;
  if (b[2] == 8 && b[3] == 0x3D) return QZF_3DWISSLR;
  if (b[2] == 9 && b[3] == 0x3D) return QZF_3DWISSLP;
  return QZF_3DDEPTHP;
}

// Search start for a form that must lie within the name's last `tail`
// characters; short names are searched whole.
std::size_t tail_start(std::string_view name, int tail, int whole_below) {
  if (name.size() < static_cast<std::size_t>(whole_below)) return 0;
  return name.size() - static_cast<std::size_t>(tail);
}

struct Match {
  int format;
  std::size_t root_len;
  int error = QZ_ERROR_NONE;  // the rule must look at the file and cannot
};

// Why a file could not be opened: memory running out is not the file's
// doing, and no format may be guessed from the name in its place.
int open_error() {
  return errno == ENOMEM ? QZ_ERROR_NO_MEMORY : QZ_ERROR_OPEN_FAIL;
}

// A rule that decides by the file's first bytes needs a file to read: a
// missing file or a folder is an open failure, not a format.
File open_contents(const std::string &name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return nullptr;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  return open_read(name);
}

std::optional<Match> numbered(std::string_view name, const Rule &rule) {
  std::size_t start = tail_start(name, rule.tail, rule.whole_below);
  std::size_t pos = std::string_view::npos;
  for (auto form : rule.forms) {
    if (form.empty()) continue;
    pos = name.find(form, start);
    if (pos != std::string_view::npos) break;
  }
  if (pos == std::string_view::npos) return std::nullopt;
  std::size_t len = name.size() - pos;
  if (len < 4 || len > 6) return std::nullopt;
  std::string text(name.substr(pos + 3));
  int value = 0;
  if (std::sscanf(text.c_str(), "%d", &value) != 1) return std::nullopt;
  return Match{value, pos};
}

std::optional<Match> apply(const Rule &rule, const std::string &name) {
  const std::size_t n = name.size();
  const auto strip = static_cast<std::size_t>(rule.strip);
  auto root_less = [&](int format) -> std::optional<Match> { return Match{format, n >= strip ? n - strip : 0}; };
  switch (rule.test) {
    case Test::EndsWith:
      if (ends_with_any(name, rule)) return root_less(rule.format);
      return std::nullopt;
    case Test::Numbered:
      return numbered(name, rule);
    case Test::EndsPlusOne:
      for (auto form : rule.forms)
        if (!form.empty() && n > form.size() && name.compare(n - form.size() - 1, form.size(), form) == 0)
          return root_less(rule.format);
      return std::nullopt;
    case Test::ContainsTail: {
      std::size_t start = tail_start(name, rule.tail, rule.whole_below);
      for (auto form : rule.forms)
        if (!form.empty() && name.find(form, start) != std::string::npos) return root_less(rule.format);
      return std::nullopt;
    }
    case Test::BeginsBare:
      if (n >= 7 && name.compare(0, rule.forms[0].size(), rule.forms[0]) == 0) return Match{rule.format, n};
      return std::nullopt;
    case Test::DatagramRaw:
    case Test::Datagram:
    case Test::Jsf:
    case Test::Lidar: {
      if (!ends_with_any(name, rule)) return std::nullopt;
      const File f = open_contents(name);
      if (!f) return Match{0, n >= strip ? n - strip : 0, open_error()};
      if (rule.test == Test::Jsf) return root_less(jsf_format(f.get()));
      if (rule.test == Test::Lidar) return root_less(lidar_format(f.get()));
      return root_less(datagram_format(f.get(), rule.test == Test::Datagram));
    }
  }
  return std::nullopt;
}

// The FORMAT that "<name>.par" gives, if any.
qz::ParFormat parfile_format(const std::string &name) {
  File f = open_read(name + ".par");
  if (!f) return {.read = errno != ENOMEM, .format = std::nullopt};
  return qz::par_format(f.get());
}

int current_format_id(int id) {
  if (id >= 1 && id <= 4) return id + 10;
  if (id >= 5 && id <= 8) return id + 16;
  if (id == 9) return 71;
  if (id == 44) return 94;
  if (id == 52 || id == 55) return 51;
  return id;
}

}  // namespace

qz::ParFormat qz::par_format(std::FILE *par) {
  ParFormat got;
  std::rewind(par);
  char line[QZ_PATH_MAXLINE];
  while (std::fgets(line, sizeof line, par) != nullptr) {
    if (line[0] == '#') continue;
    std::size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[len - 1] = '\0';
    if (std::strncmp(line, "FORMAT", 6) != 0) continue;
    int value = 0;
    if (int_after_word(line, &value) && value != 0) got.format = value;
  }
  return got;
}

extern "C" int qz_get_format(int verbose, const char *filename, char *fileroot, int *format, int *error) try {
  return qz::get_format(verbose, filename, fileroot, format, error, nullptr);
}
QZ_ENTRY_CATCH(error)

int qz::get_format(int verbose, const char *filename, char *fileroot, int *format, int *error, const ParFormat *par) {
  constexpr const char *kName = "qz_get_format";  // as traced by callers
  trace_call(verbose, kName);
  int dummy_format = 0, dummy_error = 0;
  if (format == nullptr) format = &dummy_format;
  if (error == nullptr) error = &dummy_error;
  *format = 0;

  if (filename == nullptr || std::strlen(filename) > QZ_NAME_MAX_DATAFILE) {
    // No room for the parameter file's name: refuse rather than truncate.
    if (fileroot) fileroot[0] = '\0';
    *error = QZ_ERROR_BAD_PARAMETER;
    trace_done(verbose, kName, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  const std::string name(filename);

  std::optional<Match> match;
  for (const Rule &rule : kRules)
    if ((match = apply(rule, name))) break;

  bool found = match.has_value();
  std::size_t root_len = found ? match->root_len : name.size();
  auto put_root = [&] {
    if (fileroot) {
      std::memcpy(fileroot, name.data(), root_len);
      fileroot[root_len] = '\0';
    }
  };
  int failed = found ? match->error : QZ_ERROR_NONE;
  std::optional<int> over;
  if (failed == QZ_ERROR_NONE) {
    const ParFormat given = par != nullptr ? *par : parfile_format(name);
    if (!given.read) failed = QZ_ERROR_NO_MEMORY;
    over = given.format;
  }
  if (failed != QZ_ERROR_NONE) {
    put_root();
    *error = failed;
    trace_done(verbose, kName, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  if (found) *format = match->format;
  if (over) {
    *format = *over;
    found = true;
  }

  put_root();
  if (!found) {
    *format = 0;
    *error = QZ_ERROR_BAD_FORMAT;
    trace_done(verbose, kName, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  *format = current_format_id(*format);
  trace_done(verbose, kName, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
