// 7k reader: connection, subscription, file sources and container access.
#include "bedmatch/r7kr.h"

#include "r7k_fw.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace bm7k;

namespace {

// A counter and its label are linked by position alone: the frame reads raise events[idx], so the
// order here has to follow the R7KR_EV_ values. A value added or moved there needs the same change
// here, or later counts show under the wrong names.
const char *g_ev_labels[R7KR_EV_COUNT] = {
    "frame_valid",   "frame_invalid",  "nf_valid",      "drf_valid",      "nf_invalid",
    "drf_invalid",   "drf_resync",     "nf_resync",     "nf_short_read",  "drf_short_read",
    "e_drf_proto",   "e_nf_totalrec",  "e_nf_packetsz", "e_nf_offset",    "e_nf_ver",
    "e_nf_read",     "e_sock",         "e_drf_chk",     "e_drf_time",     "e_drf_size",
    "e_drf_sync",    "e_drf_read",     "e_fc_write",    "fc_read",        "fc_refill"};
const char *g_st_labels[R7KR_STA_COUNT] = {"frame_valid_bytes", "nf_valid_bytes", "drf_valid_bytes",
                                           "nf_inval_bytes",    "drf_inval_bytes", "sub_frames"};
const char *g_mea_labels[R7KR_MEA_COUNT] = {"r7kr_7kframe_skew"};
// The rows stand in the same order as the three counts alloc_reader hands to mstats_new: events,
// status, measures.
const char **g_labels[MSLABEL_COUNT] = {g_ev_labels, g_st_labels, g_mea_labels};

// Null means either an empty list or a failed allocation, and the caller has to tell them apart.
// The copy belongs to the caller and is released with free.
uint32_t *copy_list(const uint32_t *src, uint32_t n)
{
    if (src == nullptr || n == 0)
        return nullptr;
    auto *dst = static_cast<uint32_t *>(malloc(n * sizeof(uint32_t)));
    if (dst != nullptr)
        memcpy(dst, src, n * sizeof(uint32_t));
    return dst;
}

// Closes the descriptor but keeps the socket object, so that r7kr_reader_connect can still use it.
// With fd at -1 a second call closes nothing, and r7kr_read_frame refuses the reader until it is
// connected again. The reader's own state is left to the caller.
void drop_connection(r7kr_reader *self)
{
    if (self->sockif == nullptr)
        return;
    if (self->sockif->fd > 0)
        close(self->sockif->fd);
    self->sockif->fd = -1;
    self->sockif->status = SS_ERR;
}

// Connects the current socket and subscribes to the reader's list.
int connect_and_subscribe(r7kr_reader *self)
{
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "connecting to 7k center [%s]\n", self->host ? self->host : "");
    if (msock_connect(self->sockif) != 0) {
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "connect failed [%s]\n", self->host ? self->host : "");
        set_error(ME_ECONNECT);
        self->state = R7KR_INITIALIZED;
        drop_connection(self);
        return -1;
    }
    // This state lasts only while the subscription is under way: the function leaves the reader
    // either SUBSCRIBED or back at INITIALIZED.
    self->state = R7KR_CONNECTED;
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "subscribing to 7k center [%s]\n", self->host ? self->host : "");
    if (r7k_subscribe(self->sockif, self->sub_list, self->sub_count) == 0) {
        self->state = R7KR_SUBSCRIBED;
        return 0;
    }
    R7K_PRINT(MOD_R7KR, MM_DEBUG, "subscribe failed [%s]\n", self->host ? self->host : "");
    // The last error tells the two failures apart: ME_ECONNECT for the connection, this one for
    // the subscription. Unlike a failed connect, this path does not call drop_connection.
    set_error(R7KR_ESUBSCRIBE);
    self->state = R7KR_INITIALIZED;
    return -1;
}

// The socket reads the file through a descriptor of its own (sharing the
// file's position), so the socket and the file object each close only what
// they own. Null when the file is not open or no descriptor is left.
msock_socket *wrap_file(const mfile_file *file)
{
    if (file->fd < 0)
        return nullptr;
    // The lowest number allowed is 1 because drop_connection and r7kr_read_frame take 0 for a
    // closed descriptor. If descriptor 0 happened to be free, a plain dup would return it and each
    // frame read would be refused.
    const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 1);
    if (fd < 0)
        return nullptr;
    msock_socket *s = msock_wrap_fd(fd);
    // Without a socket object nothing else knows the duplicate, so it is closed here or it leaks.
    if (s == nullptr)
        close(fd);
    return s;
}

int open_file(r7kr_reader *self, mfile_file *file, bool always_print)
{
    if (mfile_open(file, MFILE_RDONLY) <= 0) {
        // Saved at once, since the channel test and the printing below may change errno before it
        // is shown.
        const int err = errno;
        if (always_print || channel_on(MOD_R7KR, MM_ERR))
            fprintf(stderr, "ERR - could not open file [%s] [%d/%s]\n", file->path ? file->path : "",
                    err, strerror(err));
        return -1;
    }
    return 0;
}

// Builds what socket and file readers have in common. The zeroed memory leaves sockif, fileif,
// host and logstream null until the two constructors set them, so a half-built reader can go
// through r7kr_reader_destroy.
r7kr_reader *alloc_reader(uint32_t capacity, const uint32_t *slist, uint32_t slist_len)
{
    auto *self = static_cast<r7kr_reader *>(calloc(1, sizeof(r7kr_reader)));
    if (self == nullptr)
        return nullptr;
    self->state = R7KR_NEW;
    self->log_id = MLOG_ID_INVALID;
    self->sub_list = copy_list(slist, slist_len);
    // The count follows the copy and not the argument, so that a loop over sub_count never walks a
    // null list.
    self->sub_count = self->sub_list != nullptr ? slist_len : 0;
    self->fc = r7k_drfcon_new(capacity);
    self->stats = mstats_new(R7KR_EV_COUNT, R7KR_STA_COUNT, R7KR_MEA_COUNT, g_labels);
    // A null sub_list is a failure only when entries were given: a null slist, or one of length 0,
    // yields a valid reader with no subscriptions.
    if (self->fc == nullptr || self->stats == nullptr ||
        (slist != nullptr && slist_len > 0 && self->sub_list == nullptr)) {
        r7kr_reader_destroy(&self);
        return nullptr;
    }
    return self;
}

} // namespace

extern "C" {

// Null comes back only when the reader itself cannot be built. A failed socket, connection or
// subscription still gives a reader, so callers have to look at the last error or the state before
// reading.
r7kr_reader *r7kr_reader_new(const char *host, int port, uint32_t capacity, const uint32_t *slist,
                             uint32_t slist_len)
{
    r7kr_reader *self = alloc_reader(capacity, slist, slist_len);
    if (self == nullptr)
        return nullptr;
    self->host = host != nullptr ? strdup(host) : nullptr;
    self->port = port;
    self->sockif = msock_socket_new(host, port, ST_TCP);
    self->state = R7KR_INITIALIZED;
    if (self->sockif == nullptr) {
        set_error(ME_ECREATE);
    } else {
        set_error(ME_OK);
        // The result is dropped on purpose of the contract above: the failure stays in the last
        // error and the state, and r7kr_reader_connect can try again on the same reader.
        connect_and_subscribe(self);
    }
    return self;
}

// Opens the file and lets the frame reads take it through a socket wrapper. The list is not sent
// anywhere; it only answers r7kr_reader_issub. The reader keeps the caller's file object, not a
// copy, so it must outlive its use here.
r7kr_reader *r7kr_freader_new(mfile_file *file, uint32_t capacity, const uint32_t *slist,
                              uint32_t slist_len)
{
    r7kr_reader *self = alloc_reader(capacity, slist, slist_len);
    if (self == nullptr)
        return nullptr;
    self->fileif = file;
    if (file != nullptr) {
        // The result needs no test here: wrap_file checks the descriptor itself, and a null sockif
        // makes later frame reads return -1.
        open_file(self, file, true);
        fprintf(stderr, "wrapping fd %d for file %s in socket\n", file->fd, file->path ? file->path : "");
        self->sockif = wrap_file(file);
    }
    self->state = R7KR_INITIALIZED;
    return self;
}

// Frees the list, container, statistics and host name, then clears the caller's pointer, so a
// second call does nothing. The socket, file object and logs are not closed here.
void r7kr_reader_destroy(r7kr_reader **pself)
{
    if (pself == nullptr || *pself == nullptr)
        return;
    r7kr_reader *self = *pself;
    free(self->sub_list);
    r7k_drfcon_destroy(&self->fc);
    mstats_destroy(&self->stats);
    free(self->host);
    free(self);
    *pself = nullptr;
}

// Without replace_socket the present socket object is connected again, as after
// r7kr_reader_reset_socket. With it a new one is built from the stored host and port, and pointers
// got earlier from r7kr_reader_sockif go stale.
int r7kr_reader_connect(r7kr_reader *self, bool replace_socket)
{
    set_error(ME_OK);
    if (self == nullptr || self->sockif == nullptr)
        return -1;
    if (replace_socket) {
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "destroying socket\n");
        msock_socket_destroy(&self->sockif);
        R7K_PRINT(MOD_R7KR, MM_DEBUG, "building socket\n");
        self->sockif = msock_socket_new(self->host, self->port, ST_TCP);
        if (self->sockif == nullptr) {
            set_error(ME_ECREATE);
            self->state = R7KR_INITIALIZED;
            return -1;
        }
    }
    return connect_and_subscribe(self);
}

void r7kr_reader_reset_socket(r7kr_reader *self)
{
    if (self != nullptr)
        drop_connection(self);
}

// Switches the reader to another file; the subscription list, container and statistics carry on.
// The previous file is closed before the new one is opened, so on failure there is no going back:
// fileif already names the new file.
int r7kr_reader_set_file(r7kr_reader *self, mfile_file *file)
{
    if (self == nullptr || file == nullptr)
        return -1;
    if (self->fileif != nullptr)
        mfile_close(self->fileif);
    msock_socket_destroy(&self->sockif);
    self->fileif = file;
    if (open_file(self, file, false) != 0)
        return -1;
    self->sockif = wrap_file(file);
    return self->sockif != nullptr ? 0 : -1;
}

// Reads and throws away socket input, len bytes at most per read. A count of 0 or less sets no
// limit, so it goes on until a read fails, brings nothing or times out. These endings also return
// 0; -1 means a bad argument or no memory.
int r7kr_reader_flush(r7kr_reader *self, uint32_t len, int32_t count, uint32_t timeout_msec)
{
    if (self == nullptr || self->sockif == nullptr || len == 0) {
        R7K_ERR("invalid argument\n");
        return -1;
    }
    auto *buf = static_cast<uint8_t *>(malloc(len));
    if (buf == nullptr)
        return -1;
    for (int32_t i = 0; count <= 0 || i <= count; i++) {
        const int64_t n = msock_read_tmout(self->sockif, buf, len, timeout_msec);
        // A read that brings nothing would never end the flush.
        if (n <= 0 || last_error() == ME_ETMOUT)
            break;
    }
    free(buf);
    return 0;
}

// Takes bytes from the frame container, not from the socket or file; seek, tell and frames act on
// that same container.
int64_t r7kr_reader_read(r7kr_reader *self, uint8_t *dest, uint32_t len)
{
    if (self == nullptr || dest == nullptr) {
        R7K_ERR("invalid argument\n");
        set_error(ME_EINVAL);
        return -1;
    }
    return static_cast<int64_t>(r7k_drfcon_read(self->fc, dest, len));
}

int r7kr_reader_seek(r7kr_reader *self, uint32_t ofs)
{
    if (self == nullptr) {
        R7K_ERR("invalid argument\n");
        set_error(ME_EINVAL);
        return -1;
    }
    return r7k_drfcon_seek(self->fc, ofs);
}

int64_t r7kr_reader_tell(r7kr_reader *self)
{
    if (self == nullptr) {
        R7K_ERR("invalid argument\n");
        set_error(ME_EINVAL);
        return -1;
    }
    return static_cast<int64_t>(r7k_drfcon_tell(self->fc));
}

int64_t r7kr_reader_frames(r7kr_reader *self)
{
    if (self == nullptr) {
        R7K_ERR("invalid argument\n");
        set_error(ME_EINVAL);
        return -1;
    }
    return r7k_drfcon_frames(self->fc);
}

// Bad arguments give null without setting the last error, unlike the calls above that return a
// number.
r7k_drf *r7kr_reader_enumerate(r7kr_reader *self)
{
    if (self == nullptr) {
        R7K_ERR("invalid argument\n");
        return nullptr;
    }
    return r7k_drfcon_enumerate(self->fc);
}

r7k_drf *r7kr_reader_next(r7kr_reader *self)
{
    if (self == nullptr) {
        R7K_ERR("invalid argument\n");
        return nullptr;
    }
    return r7k_drfcon_next(self->fc);
}

// Empties the frame container only; input waiting on the socket is the business of
// r7kr_reader_flush.
void r7kr_reader_purge(r7kr_reader *self)
{
    if (self != nullptr)
        r7k_drfcon_flush(self->fc);
}

// The reader takes over the log: the previous one is deleted before the new id is stored, so the
// id passed must not be the current one. MLOG_ID_INVALID ends the logging of valid frames in
// r7kr_read_frame.
void r7kr_reader_set_log(r7kr_reader *self, mlog_id_t id)
{
    if (self == nullptr)
        return;
    if (self->log_id != MLOG_ID_INVALID)
        mlog_delete_instance(self->log_id);
    self->log_id = id;
}

void r7kr_reader_set_logstream(r7kr_reader *self, FILE *log)
{
    if (self == nullptr)
        return;
    // Setting the same stream again must not close it, as it stays in use. Passing null closes the
    // current one.
    if (self->logstream != nullptr && self->logstream != log)
        fclose(self->logstream);
    self->logstream = log;
}

// The statistics stay the reader's own and end with r7kr_reader_destroy.
mstats *r7kr_reader_get_stats(r7kr_reader *self)
{
    return self != nullptr ? self->stats : nullptr;
}

const char ***r7kr_reader_get_statlabels(void)
{
    return g_labels;
}

msock_socket *r7kr_reader_sockif(r7kr_reader *self)
{
    return self != nullptr ? self->sockif : nullptr;
}

mfile_file *r7kr_reader_fileif(r7kr_reader *self)
{
    return self != nullptr ? self->fileif : nullptr;
}

// Tells what was asked for, not what is being received: the answer is the same for a reader whose
// subscription failed.
bool r7kr_reader_issub(const r7kr_reader *self, uint32_t record_type)
{
    if (self == nullptr || self->sub_list == nullptr)
        return false;
    for (uint32_t i = 0; i < self->sub_count; i++) {
        if (self->sub_list[i] == record_type)
            return true;
    }
    return false;
}

const char *r7kr_strstate(int32_t state)
{
    switch (state) {
    case R7KR_NEW: return "NEW";
    case R7KR_INITIALIZED: return "INITIALIZED";
    case R7KR_CONNECTED: return "CONNECTED";
    case R7KR_SUBSCRIBED: return "SUBSCRIBED";
    default: return "UNDEFINED";
    }
}

void r7kr_reader_show(const r7kr_reader *self, bool verbose, uint16_t indent)
{
    if (self == nullptr)
        return;
    const int w = indent;
    // The width argument pads an empty string, which gives the indent: with indent 4 these lines
    // start after 4 blanks and the list entries below after 7.
    fprintf(stderr, "%*s[self      %10p]\n", w, "", static_cast<const void *>(self));
    fprintf(stderr, "%*s[sockif    %10p]\n", w, "", static_cast<void *>(self->sockif));
    fprintf(stderr, "%*s[fileif    %10p]\n", w, "", static_cast<void *>(self->fileif));
    fprintf(stderr, "%*s[fc        %10p]\n", w, "", static_cast<void *>(self->fc));
    if (verbose)
        r7k_drfcon_show(self->fc, false, static_cast<uint16_t>(indent + 3));
    fprintf(stderr, "%*s[state    %2d/%s]\n", w, "", self->state, r7kr_strstate(self->state));
    fprintf(stderr, "%*s[sub_count %10u]\n", w, "", self->sub_count);
    fprintf(stderr, "%*s[sub_list  %10p]\n", w, "", static_cast<void *>(self->sub_list));
    if (verbose && self->sub_list != nullptr) {
        for (uint32_t i = 0; i < self->sub_count; i++)
            fprintf(stderr, "%*s[sub[%02u]  %10u]\n", w + 3, "", i, self->sub_list[i]);
    }
}

// Peers are equal when their ids match, whatever else differs. A null matches nothing, not even
// another null.
bool r7kr_peer_cmp(void *a, void *b)
{
    if (a == nullptr || b == nullptr)
        return false;
    return static_cast<r7kr_peer *>(a)->id == static_cast<r7kr_peer *>(b)->id;
}

// Here the second argument points to a bare uint32_t id and not to a peer; the void pointers hide
// a mix-up with r7kr_peer_cmp from the compiler.
bool r7kr_peer_vcmp(void *item, void *id)
{
    if (item == nullptr || id == nullptr)
        return false;
    return static_cast<r7kr_peer *>(item)->id == *static_cast<uint32_t *>(id);
}

} // extern "C"
