// Runs single format 58 datagrams through the registered readers and writers
// without a file: split a file's bytes into datagrams, read one into a
// store, write the store back. Header-only, for the codec tests.
#ifndef SONARCORE_FORMATS_SIMRAD3_TESTS_EM710_CODEC_HARNESS_HPP
#define SONARCORE_FORMATS_SIMRAD3_TESTS_EM710_CODEC_HARNESS_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test {

using Datagram = std::vector<unsigned char>;

// Datagrams of a little-endian format 58 file, each with its length field.
inline std::vector<Datagram> split_datagrams(const std::vector<unsigned char> &file) {
  std::vector<Datagram> out;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::size_t len = qz::get_le<uint32_t>(file.data() + at);
    if (at + 4 + len > file.size() || len < 4) break;
    out.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4 + len));
    at += 4 + len;
  }
  return out;
}

// A whole datagram from its type byte, model and the body bytes between the
// model number and ETX; ETX, checksum and length are added.
inline Datagram make_datagram(unsigned char type_byte, uint16_t sonar, const std::vector<unsigned char> &body,
                              int little_endian = 1) {
  Datagram d(4, 0);
  d.push_back(0x02);
  d.push_back(type_byte);
  d.resize(8);
  qz::put<uint16_t>(d.data() + 6, sonar, little_endian);
  d.insert(d.end(), body.begin(), body.end());
  unsigned sum = 0;
  for (std::size_t i = 5; i < d.size(); ++i) sum += d[i];
  d.push_back(0x03);
  d.resize(d.size() + 2);
  qz::put<uint16_t>(d.data() + d.size() - 2, static_cast<uint16_t>(sum), little_endian);
  qz::put<uint32_t>(d.data(), static_cast<uint32_t>(d.size() - 4), little_endian);
  return d;
}

inline Datagram first_of(const std::string &path, unsigned char type) {
  for (Datagram &dg : qz::test::split_datagrams(qz::test::read_file(path)))
    if (dg[5] == type) return dg;
  return {};
}

// The parameter text of an installation datagram, up to its ETX.
inline std::string text_of(const Datagram &dg) {
  std::string t(dg.begin() + 22, dg.end() - 3);
  return t.substr(0, t.find('\0'));
}

// The value of "KEY=" in the text, found here by plain search.
inline bool value_of(const std::string &text, const std::string &key, std::string *value) {
  const std::size_t at = text.find("," + key) != std::string::npos ? text.find("," + key) + 1
                         : text.rfind(key, 0) == 0                 ? 0
                                                                   : std::string::npos;
  if (at == std::string::npos) return false;
  const std::size_t from = at + key.size();
  *value = text.substr(from, text.find(',', from) - from);
  return true;
}

// One store, fed datagram by datagram; releases everything it made.
class CodecHarness {
 public:
  CodecHarness() {
    int error = 0;
    void *p = nullptr;
    EXPECT_EQ(qzsys_simrad3_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
    store_ = static_cast<qzsys_simrad3 *>(p);
  }
  ~CodecHarness() {
    int error = 0;
    void *p = store_;
    qzsys_simrad3_deall(0, nullptr, &p, &error);
    if (out_ != nullptr) QZ_FREED(0, &out_, &error);
  }
  CodecHarness(const CodecHarness &) = delete;
  CodecHarness &operator=(const CodecHarness &) = delete;

  qzsys_simrad3 *store() { return store_; }

  // Reads one datagram (length field first); returns the reader's status.
  int read(const Datagram &dg, int little_endian = 1) { return read(dg.data(), dg.size(), little_endian); }
  // The same from `size` bytes (at least 8) at `data`.
  int read(const unsigned char *data, std::size_t size, int little_endian = 1) {
    error = 0;
    goodend = -1;
    const auto *e = qz::em710::reader_for(data[5]);
    if (e == nullptr) return -1;
    if (qz::em710::ensure_subrecord(0, nullptr, store_, e->sub, &error) != QZ_SUCCESS) return QZ_FAILURE;
    qz::em710::DatagramIn in{data + 8, size - 8, little_endian, 0x0200 | data[5],
                             qz::get<uint16_t>(data + 6, little_endian)};
    return e->read(0, nullptr, store_, in, &goodend, &error);
  }

  // Writes the store as the writing dispatch would; empty on failure.
  Datagram write() {
    error = 0;
    const auto *e = qz::em710::writer_for(store_->kind, store_->type);
    if (e == nullptr) {
      error = QZ_ERROR_BAD_WRITE_KIND;
      return {};
    }
    qz::em710::DatagramOut out(&out_, &out_capacity_, 1);
    if (e->write(0, nullptr, store_, out, &error) != QZ_SUCCESS || !out.ok()) return {};
    return Datagram(out.data(), out.data() + out.size());
  }

  int error = 0;
  int goodend = -1;

 private:
  qzsys_simrad3 *store_ = nullptr;
  unsigned char *out_ = nullptr;
  std::size_t out_capacity_ = 0;
};

}  // namespace qz::test

#endif
