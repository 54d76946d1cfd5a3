// 7k network and data record frames, checksum, time stamps and dumps.
#include "bedmatch/r7k.h"

#include "sonarcore/io/qz_bytes.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Fills, prints and frees the 7k network frame and record frame headers, and supplies the
// checksum, transaction number and time stamp that messages need. The new and init functions share
// one set of defaults per header, which leaves sizes, time and record type to the caller. Time
// stamps are taken from the clock in UTC and turned into epoch seconds by calendar arithmetic.
// Apart from the running number in g_txid, no state is kept between calls.
static_assert(sizeof(r7k_time) == 10);
static_assert(sizeof(r7k_nf) == R7K_NF_BYTES);
static_assert(sizeof(r7k_drf) == R7K_DRF_BYTES);
// Headers are copied to and from the wire as whole structs, and the stream parser reads fields at
// fixed offsets, so padding or a moved member would garble frames.
static_assert(offsetof(r7k_nf, src_dev_id) == 32);
static_assert(offsetof(r7k_drf, size) == 8);
static_assert(offsetof(r7k_drf, _7ktime) == 20);
static_assert(offsetof(r7k_drf, record_type_id) == 32);
static_assert(offsetof(r7k_drf, flags) == 48);
static_assert(offsetof(r7k_drf, frag_number) == 60);

namespace {

uint16_t g_txid = 0;

// Leaves packet_size and total_size alone, since they depend on the data length; r7k_subscribe
// sets both.
void nf_set_defaults(r7k_nf *nf)
{
    nf->protocol_version = R7K_NF_PROTO_VER;
    nf->offset = R7K_NF_BYTES;
    nf->total_packets = 1;
    nf->total_records = 1;
    nf->tx_id = 0;
    nf->seq_number = 0;
    nf->dest_dev_id = 7000;
    nf->dest_enumerator = 0;
    nf->src_enumerator = 0;
    nf->src_dev_id = 0xFFFFFFFFu;
}

void drf_set_defaults(r7k_drf *drf)
{
    drf->protocol_ver = R7K_DRF_PROTO_VER;
    drf->offset = R7K_DRF_DATA_OFFSET;
    drf->sync_pattern = R7K_DRF_SYNC_PATTERN;
    drf->opt_data_offset = 0;
    drf->opt_data_id = 0;
    drf->record_version = 1;
    drf->device_id = 7000;
    drf->reserved0 = 0;
    drf->sys_enumerator = 1;
    drf->reserved1 = 0;
    // With this flag set r7k_parse compares the checksum, so a message needs its sum from
    // r7k_msg_set_checksum before it is sent.
    drf->flags = R7K_DRF_FLAG_CHECKSUM;
    drf->reserved2 = 0;
    drf->reserved3 = 0;
    drf->total_frag_recs = 0;
    drf->frag_number = 0;
}

// Days from 1970-01-01 to the given proleptic Gregorian date; pure
// arithmetic so the process time zone never enters.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 10 and 11 of the year before, with March as 0, which
    // puts a leap day at the very end of the year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A block of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01. For 1970-01-01 itself y is 1969, era 4, yoe 369, doy 306 and doe 135080, so
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

extern "C" {

r7k_nf *r7k_nf_new(void)
{
    auto *nf = static_cast<r7k_nf *>(calloc(1, sizeof(r7k_nf)));
    if (nf != nullptr)
        nf_set_defaults(nf);
    return nf;
}

// Allocates only when *pself is null; otherwise the caller's header is reused. The defaults are
// written either way, so reset decides only whether packet_size and total_size are cleared.
r7k_nf *r7k_nf_init(r7k_nf **pself, bool reset)
{
    if (pself == nullptr)
        return nullptr;
    if (*pself == nullptr) {
        *pself = static_cast<r7k_nf *>(calloc(1, sizeof(r7k_nf)));
        if (*pself == nullptr)
            return nullptr;
    }
    r7k_nf *nf = *pself;
    if (reset)
        memset(nf, 0, sizeof(*nf));
    nf_set_defaults(nf);
    return nf;
}

void r7k_nf_destroy(r7k_nf **pself)
{
    if (pself != nullptr) {
        free(*pself);
        *pself = nullptr;
    }
}

void r7k_nf_show(const r7k_nf *self, bool verbose, uint16_t indent)
{
    (void)verbose;
    if (self == nullptr)
        return;
    const int w = indent;
    fprintf(stderr, "%*s[self             %10p]\n", w, "", static_cast<const void *>(self));
    fprintf(stderr, "%*s[protocol_version %10hu]\n", w, "", self->protocol_version);
    fprintf(stderr, "%*s[offset           %10hu]\n", w, "", self->offset);
    fprintf(stderr, "%*s[total_packets    %10u]\n", w, "", self->total_packets);
    fprintf(stderr, "%*s[total_records    %10hu]\n", w, "", self->total_records);
    fprintf(stderr, "%*s[tx_id            %10hu]\n", w, "", self->tx_id);
    fprintf(stderr, "%*s[packet_size      %10u]\n", w, "", self->packet_size);
    fprintf(stderr, "%*s[total_size       %10u]\n", w, "", self->total_size);
    fprintf(stderr, "%*s[seq_number       %10u]\n", w, "", self->seq_number);
    fprintf(stderr, "%*s[dest_dev_id      %10u]\n", w, "", self->dest_dev_id);
    fprintf(stderr, "%*s[dest_enumerator  %10hu]\n", w, "", self->dest_enumerator);
    fprintf(stderr, "%*s[src_enumerator   %10hu]\n", w, "", self->src_enumerator);
    fprintf(stderr, "%*s[src_dev_id       %10u]\n", w, "", self->src_dev_id);
}

r7k_drf *r7k_drf_new(void)
{
    auto *drf = static_cast<r7k_drf *>(calloc(1, sizeof(r7k_drf)));
    if (drf != nullptr)
        drf_set_defaults(drf);
    return drf;
}

// A null self yields a new header whose only handle is the return value, so the caller must keep
// it and free it. Without reset an existing header keeps its size, time and record type.
r7k_drf *r7k_drf_init(r7k_drf *self, bool reset)
{
    r7k_drf *drf = self;
    if (drf == nullptr) {
        drf = static_cast<r7k_drf *>(calloc(1, sizeof(r7k_drf)));
        if (drf == nullptr)
            return nullptr;
    }
    if (reset) {
        drf->size = 0;
        memset(&drf->_7ktime, 0, sizeof(drf->_7ktime));
        drf->record_type_id = 0;
    }
    drf_set_defaults(drf);
    return drf;
}

void r7k_drf_destroy(r7k_drf **pself)
{
    if (pself != nullptr) {
        free(*pself);
        *pself = nullptr;
    }
}

void r7k_drf_show(const r7k_drf *self, bool verbose, uint16_t indent)
{
    (void)verbose;
    if (self == nullptr)
        return;
    const int w = indent;
    const char *s = "";
    fprintf(stderr, "%*s[self            %15p]\n", w, s, static_cast<const void *>(self));
    fprintf(stderr, "%*s[protocol_ver    %15hu]\n", w, s, self->protocol_ver);
    fprintf(stderr, "%*s[offset          %15hu]\n", w, s, self->offset);
    fprintf(stderr, "%*s[sync_pattern    %*c0x%04x]\n", w, s, 9, ' ', self->sync_pattern);
    fprintf(stderr, "%*s[size            %15u]\n", w, s, self->size);
    fprintf(stderr, "%*s[opt_data_offset %15u]\n", w, s, self->opt_data_offset);
    fprintf(stderr, "%*s[opt_data_id     %15u]\n", w, s, self->opt_data_id);
    fprintf(stderr, "%*s[_7ktime   %02hu %03hu %02hhu:%02hhu:%06.3f]\n", w, s, self->_7ktime.year,
            self->_7ktime.day, self->_7ktime.hours, self->_7ktime.minutes,
            static_cast<double>(self->_7ktime.seconds));
    fprintf(stderr, "%*s[record_version  %15hu]\n", w, s, self->record_version);
    fprintf(stderr, "%*s[record_type_id  %15u]\n", w, s, self->record_type_id);
    fprintf(stderr, "%*s[device_id       %15u]\n", w, s, self->device_id);
    fprintf(stderr, "%*s[reserved0       %15hu]\n", w, s, self->reserved0);
    fprintf(stderr, "%*s[sys_enumerator  %15hu]\n", w, s, self->sys_enumerator);
    fprintf(stderr, "%*s[reserved1       %15u]\n", w, s, self->reserved1);
    fprintf(stderr, "%*s[flags           %15hu]\n", w, s, self->flags);
    fprintf(stderr, "%*s[reserved2       %15hu]\n", w, s, self->reserved2);
    fprintf(stderr, "%*s[reserved3       %15u]\n", w, s, self->reserved3);
    fprintf(stderr, "%*s[total_frag_recs %15u]\n", w, s, self->total_frag_recs);
    fprintf(stderr, "%*s[frag_number     %15u]\n", w, s, self->frag_number);
}

// self must be the start of a whole contiguous frame, such as one from r7k_drfcon_enumerate,
// because the checksum is read from the end of the size it states. The drf of an r7k_msg is a
// header on its own; its checksum is in the message.
uint32_t r7k_drf_get_checksum(const r7k_drf *self)
{
    if (self == nullptr || self->size < R7K_CHECKSUM_BYTES)
        return 0;
    const auto *base = reinterpret_cast<const uint8_t *>(self);
    return qz::get_le<uint32_t>(base + self->size - R7K_CHECKSUM_BYTES);
}

// Plain byte sum modulo 2^32, so the bytes FF and 02 give 257. Grouping does not matter, which
// lets r7k_msg_set_checksum add the sums of header and data.
uint32_t r7k_checksum(const uint8_t *pdata, uint32_t len)
{
    uint32_t sum = 0;
    if (pdata == nullptr)
        return 0;
    for (uint32_t i = 0; i < len; i++)
        sum += pdata[i];
    return sum;
}

// The first call gives 1, and after 65535 comes 0. g_txid is a plain shared variable, so calls
// from several threads need outside locking.
uint16_t r7k_txid(void)
{
    g_txid = static_cast<uint16_t>(g_txid + 1);
    return g_txid;
}

void r7k_update_time(r7k_time *t)
{
    if (t == nullptr)
        return;
    const time_t now = time(nullptr);
    struct tm tmu {};
    if (gmtime_r(&now, &tmu) == nullptr)
        return;
    t->year = static_cast<uint16_t>(tmu.tm_year + 1900);
    t->day = static_cast<uint16_t>(tmu.tm_yday + 1);
    t->hours = static_cast<uint8_t>(tmu.tm_hour);
    t->minutes = static_cast<uint8_t>(tmu.tm_min);
    t->seconds = static_cast<float>(tmu.tm_sec == 60 ? 0 : tmu.tm_sec);
}

// Gives seconds since 1970-01-01 UTC, or 0.0 for null. Year 1970, day 2, 01:00:30.5 becomes 86400
// + 3600 + 30 + 0.5 = 90030.5. Day, hours and minutes are not range-checked: day 366 of a common
// year runs on into the next 1 January.
double r7k_7ktime2d(const r7k_time *t)
{
    if (t == nullptr)
        return 0.0;
    const double secs = static_cast<double>(t->seconds);
    // A damaged frame can carry any float here; one that has no whole
    // second count gives NaN, which the frame reader rejects.
    if (!std::isfinite(secs) || std::fabs(secs) >= 0x1p63)
        return std::nan("");
    const double whole = static_cast<double>(static_cast<int64_t>(secs));
    const double frac = secs - whole;
    // Day of the year counts on from 1 January; days_from_civil does the
    // leap-year arithmetic.
    const int64_t days = days_from_civil(t->year, 1, 1) + static_cast<int64_t>(t->day) - 1;
    const double epoch = static_cast<double>(days) * 86400.0 + t->hours * 3600.0 +
                         t->minutes * 60.0 + whole;
    return epoch + frac;
}

void r7k_hex_show(const uint8_t *data, uint32_t len, uint16_t cols, bool show_offsets,
                  uint16_t indent)
{
    if (data == nullptr || len == 0 || cols == 0)
        return;
    const int w = indent;
    const char *s = "";
    for (uint32_t row = 0; row < len; row += cols) {
        // The last row may be short; its missing cells are padded at three characters each so the
        // closing brackets line up. With 20 bytes in 16 columns the second row holds 4 and is
        // padded by 36.
        const uint32_t n = (len - row < cols) ? len - row : cols;
        if (show_offsets)
            fprintf(stderr, "%*s%04ld [", w, s, static_cast<long>(row));
        else
            fprintf(stderr, "%*s[", w, s);
        for (uint32_t i = 0; i < n; i++)
            fprintf(stderr, " %02x", data[row + i]);
        if (n == cols)
            fprintf(stderr, " ]\n");
        else
            fprintf(stderr, "%*s ]\n", static_cast<int>(3 * (cols - n)), "");
    }
}

} // extern "C"
