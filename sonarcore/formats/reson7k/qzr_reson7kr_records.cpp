// Format 88 record table (see qzr_reson7kr_records.hpp).
#include "sonarcore/formats/reson7k/qzr_reson7kr_records.hpp"

namespace qz::reson7k {

namespace {

using S = qzsys_reson7k;

// clang-format off
constexpr RecordEntry kRecords[] = {
    {.type = R7KRECID_7kFileHeader, .read = qzr_reson7kr_rd_fileheader, .write = qzr_reson7kr_wr_fileheader,
     .counter = &S::nrec_fileheader, .flag = nullptr, .after = After::None,
     .write_alone = true},
};
// clang-format on

const RecordEntry *find(uint32_t type) {
  for (const RecordEntry &e : kRecords)
    if (e.type == type) return &e;
  return nullptr;
}

}  // namespace

const RecordEntry *record_entry(uint32_t type, uint32_t device, uint16_t enumerator) {
  return find(type);
}

const RecordEntry *write_entry(const qzsys_reson7k &store) {
  return store.type > 0 ? find(static_cast<uint32_t>(store.type)) : nullptr;
}

const char *event_message(const qzsys_reson7k &) { return nullptr; }

}  // namespace qz::reson7k
