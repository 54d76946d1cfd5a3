// Every shared SEG-Y sample, read through qz_segy_read_trace, must give the
// same binary header, trace headers and samples as the dumps kept in
// tests/data/segy (one per sample, written by this reader). Samples and float
// header fields are printed with 9 significant digits, which is exact for a
// float. QZ_WRITE_SEGY_DUMPS=1 rewrites the kept dumps instead. IBM samples
// of every exponent are checked against their definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_segy_dump {

namespace fs = std::filesystem;

namespace {

// Points into the source tree, so a rewrite run changes the files that later runs compare against.
const fs::path kDumpDir = fs::path(QZ_SOURCE_DIR) / "sonarcore/tests/data/segy";

// Callers wrap integers as long{...} because a plain int or short would be ambiguous between the
// long and float overloads. The braces also make the compiler reject a field that does not fit a
// long without narrowing.
void put(std::ostream &os, long v) {
  os << ' ' << v;
}
void put(std::ostream &os, float v) {
  char text[32];
  std::snprintf(text, sizeof text, " %.9g", static_cast<double>(v));
  os << text;
}

// The order of this list is the layout of the BIN line. Values are printed without names, so
// adding, removing or moving a field changes the BIN line and the kept dumps must be rewritten.
void dump_fileheader(std::ostream &os, const qz_segyfileheader &h) {
  os << "BIN";
  for (long v : {long{h.jobid},
                 long{h.line},
                 long{h.reel},
                 long{h.channels},
                 long{h.aux_channels},
                 long{h.sample_interval},
                 long{h.sample_interval_org},
                 long{h.number_samples},
                 long{h.number_samples_org},
                 long{h.format},
                 long{h.cdp_fold},
                 long{h.trace_sort},
                 long{h.vertical_sum},
                 long{h.sweep_start},
                 long{h.sweep_end},
                 long{h.sweep_length},
                 long{h.sweep_type},
                 long{h.sweep_trace},
                 long{h.sweep_taper_start},
                 long{h.sweep_taper_end},
                 long{h.sweep_taper},
                 long{h.correlated},
                 long{h.binary_gain},
                 long{h.amplitude},
                 long{h.units},
                 long{h.impulse_polarity},
                 long{h.vibrate_polarity},
                 long{h.domain},
                 long{h.rev},
                 long{h.fixed_length},
                 long{h.num_ext_headers}})
    put(os, v);
  os << '\n';
}

// Integer, array and float fields alternate here, so the line is built from several loops that
// together fix the column order. Each float list must hold only floats, since a braced list in a
// range-for needs one common type.
void dump_traceheader(std::ostream &os, const qz_segytraceheader &h) {
  os << "H";
  for (long v : {long{h.seq_num},      long{h.seq_reel},   long{h.shot_num},   long{h.shot_tr},    long{h.espn},
                 long{h.rp_num},       long{h.rp_tr},      long{h.trc_id},     long{h.num_vstk},   long{h.cdp_fold},
                 long{h.use},          long{h.range},      long{h.grp_elev},   long{h.src_elev},   long{h.src_depth},
                 long{h.grp_datum},    long{h.src_datum},  long{h.src_wbd},    long{h.grp_wbd},    long{h.elev_scalar},
                 long{h.coord_scalar}, long{h.src_long},   long{h.src_lat},    long{h.grp_long},   long{h.grp_lat},
                 long{h.coord_units},  long{h.wvel},       long{h.sbvel},      long{h.src_up_vel}, long{h.grp_up_vel},
                 long{h.src_static},   long{h.grp_static}, long{h.tot_static}, long{h.laga},       long{h.delay_mils},
                 long{h.smute_mils},   long{h.emute_mils}, long{h.nsamps},     long{h.si_micros}})
    put(os, v);
  for (short v : h.other_1) put(os, long{v});
  for (long v :
       {long{h.year}, long{h.day_of_yr}, long{h.hour}, long{h.min}, long{h.sec}, long{h.mils}, long{h.tr_weight}})
    put(os, v);
  for (short v : h.other_2) put(os, long{v});
  for (float v : {h.delay, h.smute_sec, h.emute_sec, h.si_secs, h.wbt_secs}) put(os, v);
  put(os, long{h.end_of_rp});
  for (float v : {h.dummy1, h.dummy2, h.dummy3, h.dummy4, h.soundspeed, h.distance, h.roll, h.pitch, h.heading})
    put(os, v);
  os << '\n';
}

// The reader's view of one file, one line per header and per trace's samples.
std::string dump_file(const std::string &path) {
  std::ostringstream os;
  void *h = nullptr;
  int error = QZ_ERROR_NONE;
  qz_segyfileheader fh{};
  if (qz_segy_read_init(0, path.c_str(), &h, nullptr, &fh, &error) == QZ_SUCCESS) {
    dump_fileheader(os, fh);
    qz_segytraceheader th{};
    float *trace = nullptr;
    // The loop ends on the first status other than success, whether the file ran out or a read
    // failed. The error left by that last call tells the cases apart in the dump.
    while (qz_segy_read_trace(0, h, &th, &trace, &error) == QZ_SUCCESS) {
      dump_traceheader(os, th);
      os << "S";
      for (int i = 0; i < th.nsamps; i++) put(os, trace[i]);
      os << '\n';
    }
  }
  // Written before the cleanup calls, which also receive &error and could replace the value left
  // by reading. A file that fails to open yields just this line, so its error code is compared
  // too.
  os << "END " << error << '\n';
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);
  return os.str();
}

// A final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SegyDump, EverySampleReadsAsKept) {
  const fs::path dir = qz::test::testdata("segy");
  std::vector<fs::path> samples;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".sgy") samples.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps runs and failure output repeatable.
  std::sort(samples.begin(), samples.end());
  // Without a minimum count, an empty directory would let the loop below pass with nothing
  // compared.
  ASSERT_GE(samples.size(), 8u) << "SEG-Y samples missing in " << dir;

  // Only the presence of the variable counts, so setting it to 0 also rewrites.
  const bool rewrite = std::getenv("QZ_WRITE_SEGY_DUMPS") != nullptr;
  for (const fs::path &sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    const fs::path kept = kDumpDir / (sample.stem().string() + ".dump");
    const std::string now = dump_file(sample.string());
    if (rewrite) {
      // Binary mode keeps '\n' untranslated on every platform. The temporary stream is flushed and
      // closed at the end of the statement.
      std::ofstream(kept, std::ios::binary) << now;
      continue;
    }
    std::ifstream in(kept, std::ios::binary);
    ASSERT_TRUE(in) << "no kept dump " << kept;
    const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto a = lines(before), b = lines(now);
    // Must come before the loop, which indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); i++) ASSERT_EQ(a[i], b[i]) << "line " << i + 1;
  }
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t allocsize = 0;
  // Asked after all samples are closed, so a block that any one of them left allocated shows up
  // here.
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
  EXPECT_EQ(nalloc, 0) << "tracked blocks left behind";
}

// A big-endian IBM file written byte by byte, one trace per sample list.
std::string ibm_file(const std::vector<std::vector<uint32_t>> &traces) {
  // 3200 bytes of text header, left as spaces, plus 400 of binary header, zeroed below.
  std::string bytes(3600, ' ');
  auto be16 = [&](std::size_t at, unsigned v) {
    bytes[at] = static_cast<char>(v >> 8);
    bytes[at + 1] = static_cast<char>(v);
  };
  std::fill(bytes.begin() + 3200, bytes.end(), '\0');
  be16(3200 + 24, 1);  // IBM samples
  for (const auto &samples : traces) {
    // An offset rather than a pointer, because appending may reallocate the string.
    const std::size_t at = bytes.size();
    bytes.append(240, '\0');
    // Sample count at byte 114 of the 240-byte trace header. The longest trace has 1536 samples,
    // stored as 06 00, well within 16 bits.
    be16(at + 114, static_cast<unsigned>(samples.size()));
    for (uint32_t u : samples)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(u >> shift));
  }
  return bytes;
}

// The value of an IBM single by its definition, rounded once to float.
float ibm_value(uint32_t u) {
  // The low 24 bits are the fraction and the next 7 a power of 16 biased by 64. For 0x4276a000
  // that is 7774208 * 2^(4 * (66 - 64) - 24) = 7774208 / 65536 = 118.625. A double holds every
  // such product exactly, so only the cast to float rounds.
  const double magnitude =
      std::ldexp(static_cast<double>(u & 0x00ffffffu), 4 * (static_cast<int>(u >> 24 & 0x7f) - 64) - 24);
  return static_cast<float>((u & 0x80000000u) ? -magnitude : magnitude);
}

TEST(SegyDump, IbmSamplesOfEveryExponentDecodeByDefinition) {
  // One trace per exponent, then one of them all, with normalised,
  // unnormalised, zero and full fractions of both signs: tiny values become
  // subnormal or zero, huge ones infinity.
  std::vector<std::vector<uint32_t>> traces(129);
  // Traces 0 to 127 get 12 samples each and trace 128 gets all 1536, so the reader must also cope
  // with a trace longer than those before it.
  for (uint32_t e = 0; e < 128; e++)
    for (uint32_t frac : {0x000000u, 0x000001u, 0x0fffffu, 0x100000u, 0x76a000u, 0xffffffu})
      for (uint32_t sign : {0u, 0x80000000u}) {
        // Shift binds tighter than |, so e = 66 with fraction 0x76a000 gives 0x4276a000, or
        // 0xc276a000 with the sign set.
        traces[e].push_back(sign | e << 24 | frac);
        traces[128].push_back(sign | e << 24 | frac);
      }
  const qz::test::TempDir tmp;
  const std::string path = tmp.path("ibm.sgy");
  // The stream closes at the end of this statement, so the whole file is on disk before the reader
  // opens it.
  std::ofstream(path, std::ios::binary) << ibm_file(traces);

  void *h = nullptr;
  int error = QZ_ERROR_NONE;
  ASSERT_EQ(qz_segy_read_init(0, path.c_str(), &h, nullptr, nullptr, &error), QZ_SUCCESS);
  for (const auto &samples : traces) {
    // The trace of all exponents also starts with exponent 0, so its label matches that of the
    // first trace.
    SCOPED_TRACE(std::to_string(samples.front() >> 24 & 0x7f) + " first exponent");
    qz_segytraceheader th{};
    float *trace = nullptr;
    ASSERT_EQ(qz_segy_read_trace(0, h, &th, &trace, &error), QZ_SUCCESS);
    ASSERT_EQ(th.nsamps, samples.size());
    for (std::size_t i = 0; i < samples.size(); i++) {
      const float want = ibm_value(samples[i]);
      // Comparing bytes tells -0 from +0, which == would treat as equal; a zero fraction with the
      // sign bit set must give -0.
      ASSERT_EQ(std::memcmp(&trace[i], &want, sizeof want), 0) << std::hex << samples[i] << " gave " << trace[i];
    }
  }
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);
}

}  // namespace

}  // namespace test_segy_dump
