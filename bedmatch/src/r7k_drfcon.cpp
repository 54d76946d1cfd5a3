// Record-frame container and the network stream parser.
#include "bedmatch/r7k.h"

#include "sonarcore/io/qz_bytes.hpp"
#include "r7k_fw.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

using namespace bm7k;

namespace {

constexpr uint32_t kOfsStep = 16;
// Bytes that must be in the block before a header field may be read; nf_ok, drf_ok and drf_size_ok
// make no bounds checks of their own.
constexpr size_t kFrameHeaders = R7K_NF_BYTES + R7K_DRF_BYTES;

// Field offsets within one network frame + record frame header.
constexpr size_t kNfProto = 0, kNfTotalPackets = 4, kNfTotalSize = 16;
constexpr size_t kDrfProto = R7K_NF_BYTES + 0, kDrfSync = R7K_NF_BYTES + 4,
                 kDrfSize = R7K_NF_BYTES + 8, kDrfFlags = R7K_NF_BYTES + 48;

// A plausibility test, used at the expected position and for each byte tried while resyncing. A
// packet count of zero, or a total too small for a record frame header, rules the position out.
bool nf_ok(const uint8_t *p)
{
    return qz::get_le<uint16_t>(p + kNfProto) == R7K_NF_PROTO_VER &&
           qz::get_le<uint32_t>(p + kNfTotalPackets) != 0 &&
           qz::get_le<uint32_t>(p + kNfTotalSize) >= R7K_DRF_BYTES;
}

// Takes the start of the network frame, not of the record frame, because kDrfProto and kDrfSync
// already include R7K_NF_BYTES.
bool drf_ok(const uint8_t *p)
{
    return qz::get_le<uint16_t>(p + kDrfProto) == R7K_DRF_PROTO_VER &&
           qz::get_le<uint32_t>(p + kDrfSync) == R7K_DRF_SYNC_PATTERN;
}

// The record frame must hold a header and a checksum and must be able to fit
// the container at all; anything else can never be stored.
bool drf_size_ok(const uint8_t *p, const r7k_drfcon *con)
{
    // Capacity is compared here, not free room: a record that is only too big for the room left
    // must stay unread for a later call, while one above the capacity is skipped by resync.
    const uint32_t size = qz::get_le<uint32_t>(p + kDrfSize);
    return size >= R7K_DRF_MIN_BYTES && size <= con->size;
}

// Grows the offset list when the next entry would not fit.
int ofs_reserve(r7k_drfcon *self)
{
    // ofs_count never passes ofs_sz, so a non-zero multiple means the list is full: at 16 of 16 it
    // grows to 32, at 17 of 32 nothing happens. An empty list has room already, since its storage
    // outlives a flush.
    if (self->ofs_count == 0 || self->ofs_count % self->ofs_sz != 0)
        return 0;
    const uint32_t nsz = self->ofs_sz + kOfsStep;
    // The result goes to a separate pointer so that a failure leaves ofs_list and ofs_sz as they
    // were and the stored records stay reachable.
    auto *nl = static_cast<uint32_t *>(realloc(self->ofs_list, nsz * sizeof(uint32_t)));
    if (nl == nullptr)
        return -1;
    memset(nl + self->ofs_sz, 0, kOfsStep * sizeof(uint32_t));
    self->ofs_list = nl;
    self->ofs_sz = nsz;
    return 0;
}

uint32_t con_length(const r7k_drfcon *self)
{
    return static_cast<uint32_t>(self->p_write - self->data);
}

// Cannot wrap, because r7k_drfcon_add checks the room before it moves p_write. Bytes already read
// still count as used; room comes back by a flush or a resize.
uint32_t con_space(const r7k_drfcon *self)
{
    return self->size - con_length(self);
}

} // namespace

extern "C" {

r7k_drfcon *r7k_drfcon_new(uint32_t size)
{
    auto *self = static_cast<r7k_drfcon *>(calloc(1, sizeof(r7k_drfcon)));
    if (self == nullptr)
        return nullptr;
    // A size of 0 still asks for one byte, so a null here can only mean failure. The recorded size
    // stays 0, and adding any bytes then fails for lack of room.
    self->data = static_cast<uint8_t *>(calloc(size > 0 ? size : 1, 1));
    self->ofs_list = static_cast<uint32_t *>(calloc(kOfsStep, sizeof(uint32_t)));
    if (self->data == nullptr || self->ofs_list == nullptr) {
        free(self->data);
        free(self->ofs_list);
        free(self);
        return nullptr;
    }
    self->size = size;
    self->ofs_sz = kOfsStep;
    self->p_read = self->data;
    self->p_write = self->data;
    return self;
}

void r7k_drfcon_destroy(r7k_drfcon **pself)
{
    if (pself == nullptr || *pself == nullptr)
        return;
    free((*pself)->data);
    free((*pself)->ofs_list);
    free(*pself);
    *pself = nullptr;
}

void r7k_drfcon_show(const r7k_drfcon *self, bool verbose, uint16_t indent)
{
    if (self == nullptr)
        return;
    const int w = indent;
    fprintf(stderr, "%*s[self         %10p]\n", w, "", static_cast<const void *>(self));
    fprintf(stderr, "%*s[size         %10u]\n", w, "", self->size);
    fprintf(stderr, "%*s[record_count %10u]\n", w, "", self->record_count);
    fprintf(stderr, "%*s[data         %10p]\n", w, "", static_cast<void *>(self->data));
    fprintf(stderr, "%*s[p_read       %10p]\n", w, "", static_cast<void *>(self->p_read));
    fprintf(stderr, "%*s[p_write      %10p]\n", w, "", static_cast<void *>(self->p_write));
    fprintf(stderr, "%*s[ofs_list     %10p]\n", w, "", static_cast<void *>(self->ofs_list));
    fprintf(stderr, "%*s[ofs_sz       %10u]\n", w, "", self->ofs_sz);
    fprintf(stderr, "%*s[ofs_count    %10u]\n", w, "", self->ofs_count);
    fprintf(stderr, "%*s[drf_enum     %10u]\n", w, "", self->drf_enum);
    if (verbose && self->ofs_list != nullptr) {
        for (uint32_t i = 0; i < self->ofs_count; i++)
            fprintf(stderr, "%*s[ofs[%02u]  %10u]\n", w + 3, "", i, self->ofs_list[i]);
    }
}

// Copies one record behind the last one without inspecting it, so r7k_parse makes its checks
// beforehand. On failure nothing is stored, and neither p_write nor the counts move.
int r7k_drfcon_add(r7k_drfcon *self, const uint8_t *src, uint32_t len)
{
    set_error(ME_OK);
    if (self == nullptr || src == nullptr || self->data == nullptr) {
        R7K_ERR("invalid argument\n");
        return -1;
    }
    if (len > con_space(self)) {
        R7K_PRINT(MOD_R7K, MM_DEBUG, "no space in container cap/spc/req[%u/%u/%u]\n", self->size,
                  con_space(self), len);
        set_error(ME_ENOSPACE);
        return -1;
    }
    if (ofs_reserve(self) != 0) {
        R7K_ERR("record offset realloc failed\n");
        set_error(ME_ENOMEM);
        return -1;
    }
    memcpy(self->p_write, src, len);
    // con_length is still the old end of data here and thus the start of this record; moving
    // p_write first would store the offset of the next one.
    self->ofs_list[self->ofs_count++] = con_length(self);
    self->p_write += len;
    self->record_count++;
    return 0;
}

// Hands out the stored bytes as a plain stream, regardless of record borders. With 10 bytes
// pending and len 64 it copies 10, and the next call returns 0. The data stays stored and can be
// read again after r7k_drfcon_seek.
uint32_t r7k_drfcon_read(r7k_drfcon *self, uint8_t *dest, uint32_t len)
{
    if (self == nullptr || self->data == nullptr || dest == nullptr || len == 0) {
        R7K_ERR("invalid argument\n");
        return 0;
    }
    const auto pending = static_cast<uint32_t>(self->p_write - self->p_read);
    const uint32_t n = (len < pending) ? len : pending;
    if (n == 0)
        return 0;
    memcpy(dest, self->p_read, n);
    self->p_read += n;
    if (self->p_read > self->p_write) {
        R7K_PRINT(MOD_R7K, R7K_DRFCON, "pread>pwrite\n");
        self->p_read = self->p_write;
    }
    if (self->p_read > self->data + self->size) {
        R7K_PRINT(MOD_R7K, R7K_DRFCON, "pread>data+size\n");
        self->p_read = self->data + self->size;
    }
    return n;
}

// Offsets beyond the written bytes are refused, which keeps p_read from passing p_write; the
// pending count depends on that.
int r7k_drfcon_seek(r7k_drfcon *self, uint32_t ofs)
{
    if (self == nullptr || self->data == nullptr || ofs >= self->size || ofs > con_length(self))
        return -1;
    self->p_read = self->data + ofs;
    R7K_PRINT(MOD_R7K, MM_DEBUG, "sz[%u] ofs[%u]\n", self->size, ofs);
    return 0;
}

uint32_t r7k_drfcon_tell(const r7k_drfcon *self)
{
    if (self == nullptr || self->data == nullptr)
        return 0;
    return static_cast<uint32_t>(self->p_read - self->data);
}

// Empties the container but keeps both buffers and their sizes for reuse. Frame pointers given out
// earlier then show zeros, and later the bytes of new records.
int r7k_drfcon_flush(r7k_drfcon *self)
{
    if (self == nullptr || self->data == nullptr) {
        R7K_ERR("invalid argument]\n");
        return -1;
    }
    if (self->p_write == self->data)
        return 0;
    memset(self->data, 0, self->size);
    self->p_read = self->data;
    self->p_write = self->data;
    memset(self->ofs_list, 0, self->ofs_sz * sizeof(uint32_t));
    self->ofs_count = 0;
    self->record_count = 0;
    return 0;
}

// Grows the buffer and keeps records and read position. Records are listed by offset, so the list
// needs no change, but frame pointers from r7k_drfcon_enumerate or r7k_drfcon_next must be fetched
// again, because data may move.
int r7k_drfcon_resize(r7k_drfcon *self, uint32_t size)
{
    if (self == nullptr || size == 0) {
        R7K_ERR("invalid argument\n");
        return -1;
    }
    if (size <= self->size) {
        R7K_ERR("shrink not implemented\n");
        return -1;
    }
    const auto rd = static_cast<size_t>(self->p_read - self->data);
    const auto wr = static_cast<size_t>(self->p_write - self->data);
    auto *nd = static_cast<uint8_t *>(realloc(self->data, size));
    if (nd == nullptr)
        return -1;
    // The old self->size marks where the new part starts, so size must not be updated before this.
    memset(nd + self->size, 0, size - self->size);
    self->data = nd;
    self->p_read = nd + rd;
    self->p_write = nd + wr;
    self->size = size;
    return 0;
}

int64_t r7k_drfcon_frames(const r7k_drfcon *self)
{
    return self == nullptr ? -1 : static_cast<int64_t>(self->record_count);
}

int64_t r7k_drfcon_size(const r7k_drfcon *self)
{
    return self == nullptr ? -1 : static_cast<int64_t>(self->size);
}

uint32_t r7k_drfcon_pending(const r7k_drfcon *self)
{
    return self == nullptr ? 0 : static_cast<uint32_t>(self->p_write - self->p_read);
}

int64_t r7k_drfcon_space(const r7k_drfcon *self)
{
    return self == nullptr ? -1 : static_cast<int64_t>(con_space(self));
}

int64_t r7k_drfcon_length(const r7k_drfcon *self)
{
    return self == nullptr ? -1 : static_cast<int64_t>(con_length(self));
}

// Copies from an offset without touching p_read. The limit comes from the capacity, not the
// written length; bytes behind p_write are zero because allocation, flush and resize clear them.
int r7k_drfcon_bytes(const r7k_drfcon *self, uint32_t ofs, uint8_t *dest, uint32_t len)
{
    if (self == nullptr || self->data == nullptr || dest == nullptr || ofs >= self->size ||
        len >= self->size - ofs)
        return -1;
    memcpy(dest, self->data + ofs, len);
    return 0;
}

// Starts a walk over the records: returns the first and sets drf_enum to 1, the index
// r7k_drfcon_next goes on from. The result points into data and belongs to the container. The
// index lives in the container too, so two walks cannot run side by side.
r7k_drf *r7k_drfcon_enumerate(r7k_drfcon *self)
{
    if (self == nullptr || self->data == nullptr || self->ofs_count == 0 ||
        self->ofs_list[0] >= self->size)
        return nullptr;
    self->drf_enum = 1;
    return reinterpret_cast<r7k_drf *>(self->data + self->ofs_list[0]);
}

// Leaves drf_enum alone at the end of the list, so further calls return null until records are
// added or r7k_drfcon_enumerate starts again.
r7k_drf *r7k_drfcon_next(r7k_drfcon *self)
{
    if (self == nullptr || self->data == nullptr || self->drf_enum >= self->ofs_count)
        return nullptr;
    const uint32_t ofs = self->ofs_list[self->drf_enum];
    if (ofs >= self->size)
        return nullptr;
    self->drf_enum++;
    return reinterpret_cast<r7k_drf *>(self->data + ofs);
}

void r7k_parse_stat_show(const r7k_parse_stat *self, bool verbose, uint16_t indent)
{
    (void)verbose;
    if (self == nullptr)
        return;
    const int w = indent;
    fprintf(stderr, "%*s[self           %10p]\n", w, "", static_cast<const void *>(self));
    fprintf(stderr, "%*s[src_bytes      %10u]\n", w, "", self->src_bytes);
    fprintf(stderr, "%*s[sync_bytes     %10u]\n", w, "", self->sync_bytes);
    fprintf(stderr, "%*s[unread_bytes   %10u]\n", w, "", self->unread_bytes);
    fprintf(stderr, "%*s[parsed_records %10u]\n", w, "", self->parsed_records);
    fprintf(stderr, "%*s[parsed_bytes   %10u]\n", w, "", self->parsed_bytes);
    fprintf(stderr, "%*s[resync_count   %10u]\n", w, "", self->resync_count);
    fprintf(stderr, "%*s[status         %10d]\n", w, "", self->status);
}

// Walks the block frame by frame and copies each good record frame, without its network frame,
// into dest. Returns the container's total length after the last stored record, which includes
// records from earlier calls, or -1 if this call stored none. The last unread_bytes of src are for
// the caller to present again, in front of newer data.
int64_t r7k_parse(const uint8_t *src, uint32_t len, r7k_drfcon *dest, r7k_parse_stat *stats)
{
    if (src == nullptr || dest == nullptr || dest->data == nullptr)
        return -1;
    r7k_parse_stat local{};
    r7k_parse_stat &st = (stats != nullptr) ? *stats : local;
    set_error(ME_OK);
    st = r7k_parse_stat{};
    st.src_bytes = len;

    int64_t result = -1;
    size_t pos = 0;
    bool done = false;

    // Scans from q + 1 for the next position that starts a frame (network
    // frame, record frame header and a storable size). Returns false, with pos
    // at the first position that no longer has a whole pair of headers, when
    // the block ends first.
    auto resync = [&](size_t q) -> bool {
        int64_t rejected = 0;
        // The position q itself is not tried again, so each call moves pos forward and the main
        // loop must come to an end.
        for (size_t c = q + 1;; c++) {
            // The first test keeps the subtraction in the second from wrapping once c has passed
            // the end.
            if (c >= len || len - c < kFrameHeaders) {
                R7K_PRINT(MOD_R7K, MM_DEBUG,
                          "ERR - resync failed: spc[%zd] hdr_len[%zd] skipped [%lld]\n",
                          static_cast<ssize_t>(c < len ? len - c : 0),
                          static_cast<ssize_t>(kFrameHeaders), static_cast<long long>(rejected));
                R7K_PRINT(MOD_R7K, MM_DEBUG, "DRF container full\n");
                st.status = ME_ENOSPACE;
                set_error(ME_ENOSPACE);
                pos = (c < len) ? c : len;
                return false;
            }
            const uint8_t *p = src + c;
            if (nf_ok(p) && drf_ok(p) && drf_size_ok(p, dest)) {
                R7K_PRINT(MOD_R7K, MM_DEBUG, "skipped %lld bytes oofs[%zd] new_ofs[%zd]\n",
                          static_cast<long long>(rejected), static_cast<ssize_t>(q),
                          static_cast<ssize_t>(c));
                st.resync_count++;
                pos = c;
                return true;
            }
            rejected++;
            st.sync_bytes++;
        }
    };

    while (!done && pos < len) {
        const uint8_t *p = src + pos;
        const size_t avail = len - pos;
        // Never look at headers that are not wholly in the block: the tail
        // stays unread for the caller to present again.
        if (avail < kFrameHeaders)
            break;
        if (!nf_ok(p)) {
            R7K_PRINT(MOD_R7K, MM_DEBUG,
                      "NRF err: psrc[%p] ofs[%zd] protov[%hu] totpkt[%u] totsz[%u]\n",
                      static_cast<const void *>(p), static_cast<ssize_t>(pos),
                      qz::get_le<uint16_t>(p + kNfProto), qz::get_le<uint32_t>(p + kNfTotalPackets),
                      qz::get_le<uint32_t>(p + kNfTotalSize));
            done = !resync(pos);
            continue;
        }
        if (!drf_ok(p) || !drf_size_ok(p, dest)) {
            R7K_PRINT(MOD_R7K, MM_DEBUG, "DRF err\n");
            done = !resync(pos);
            continue;
        }
        const uint32_t size = qz::get_le<uint32_t>(p + kDrfSize);
        // The record frame goes past the block. pos stays on its network frame, so the whole frame
        // counts as unread and can be parsed once the rest has arrived. After this test, size
        // bytes from drf are readable.
        if (avail - R7K_NF_BYTES < size) {
            R7K_PRINT(MOD_R7K, MM_DEBUG, "CHKSUM err: pointer out of bounds\n");
            break;
        }
        const uint8_t *drf = p + R7K_NF_BYTES;
        if ((qz::get_le<uint16_t>(p + kDrfFlags) & R7K_DRF_FLAG_CHECKSUM) != 0) {
            const uint32_t stored = qz::get_le<uint32_t>(drf + size - R7K_CHECKSUM_BYTES);
            const uint32_t computed = r7k_checksum(drf, size - R7K_CHECKSUM_BYTES);
            if (stored != computed) {
                R7K_PRINT(MOD_R7K, MM_DEBUG, "CHKSUM err: checksum mismatch p/c[%u/%u]\n", stored,
                          computed);
                // The bytes before the stored checksum are written off in one go, and the scan
                // goes on from within the checksum, so a frame that starts right behind it is
                // still found.
                st.sync_bytes += size + R7K_NF_BYTES - R7K_CHECKSUM_BYTES;
                done = !resync(pos + R7K_NF_BYTES + size - R7K_CHECKSUM_BYTES);
                continue;
            }
        }
        // Unlike a size above the capacity, this can pass: the frame stays unread, and after a
        // flush or a resize the caller can present it again.
        if (size > con_space(dest)) {
            R7K_PRINT(MOD_R7K, MM_DEBUG, "no space in container cap/spc/req[%u/%u/%u]\n",
                      dest->size, con_space(dest), size);
            R7K_PRINT(MOD_R7K, MM_DEBUG, "DRF container full\n");
            st.status = ME_ENOSPACE;
            set_error(ME_ENOSPACE);
            break;
        }
        if (r7k_drfcon_add(dest, drf, size) != 0) {
            // Only the offset list can fail here; the room was checked above.
            st.status = ME_ENOSPACE;
            set_error(ME_ENOSPACE);
            break;
        }
        result = con_length(dest);
        st.parsed_records++;
        st.status = ME_OK;
        pos += R7K_NF_BYTES + size;
    }

    st.unread_bytes = static_cast<uint32_t>(len - (pos < len ? pos : len));
    // Like the return value, this counts all bytes held, not just those added by this call.
    st.parsed_bytes = con_length(dest);
    if (channel_on(MOD_R7K, R7K_PARSER)) {
        r7k_parse_stat_show(&st, true, 5);
        fprintf(stderr, "valid[%d] resyn[%d] sync[%d] rv[%d]\n", st.parsed_records,
                st.resync_count, st.sync_bytes, static_cast<int>(result));
    }
    return result;
}

} // extern "C"
