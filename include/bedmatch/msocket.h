/* bedmatch sockets: TCP and UDP over IPv4, servers' connection records and
 * a timed read that gathers an exact number of bytes. */
#ifndef BEDMATCH_MSOCKET_H
#define BEDMATCH_MSOCKET_H

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

/* Socket types: 1 is TCP, any other value UDP. */
typedef enum { ST_TCP = 1, ST_UDP = 2 } msock_socket_type;

/* Socket status values. */
typedef enum {
  SS_CREATED = 0,
  SS_ERR = 1, /* set by the 7k reader after a failed connection or a reset */
  SS_WRAPPED = 5
} msock_socket_status;

/* Address record: lookup hints, selected address, lookup list, host, port. */
typedef struct msock_addr_s msock_addr;

typedef struct msock_socket_s {
  msock_addr *addr;
  int32_t type;
  int fd;
  int32_t status;
} msock_socket;

typedef struct msock_pstats_s {
  int64_t t_connect;
  int64_t t_disconnect;
  uint32_t tx_count;
  uint32_t tx_bytes;
  uint32_t rx_count;
  uint32_t rx_bytes;
  uint32_t hbeats;
  uint32_t err_count;
} msock_pstats;

#define MSOCK_ADDR_LEN 1025
#define MSOCK_SERVICE_LEN 32

typedef struct msock_connection_s {
  msock_socket *sock;
  msock_addr *addr; /* the peer */
  char chost[MSOCK_ADDR_LEN];
  char service[MSOCK_SERVICE_LEN];
  msock_pstats stats; /* left to the caller */
  void *user;         /* left to the caller */
} msock_connection;

msock_socket *msock_socket_new(const char *host, int port, int32_t type);
void msock_socket_destroy(msock_socket **pself);
int msock_configure(msock_socket *self, const char *host, int port, int32_t type);
/* A true flag selects non-blocking mode. */
int msock_set_blocking(msock_socket *self, bool enable);
int msock_bind(msock_socket *self);
int msock_listen(msock_socket *self, int backlog);
int msock_accept(msock_socket *self, msock_addr *peer);
/* A connect and a send wait at most the socket's send time-out (SO_SNDTIMEO),
 * or 5 s when it has none, for the connection or for the peer to take more
 * bytes; a send that runs out of time fails with ETIMEDOUT (-1), even when
 * part of the data went out. */
int msock_connect(msock_socket *self);
int64_t msock_send(msock_socket *self, const void *data, uint32_t len);
int64_t msock_recv(msock_socket *self, void *buf, uint32_t size, int flags);
int64_t msock_sendto(msock_socket *self, msock_addr *peer, const void *data, uint32_t len, int flags);
int64_t msock_recvfrom(msock_socket *self, msock_addr *peer, void *buf, uint32_t size, int flags);
/* Reads exactly len bytes unless the time-out (ms) expires, the stream ends
 * or an error occurs; sets me_last_error (ME_OK, ME_EOF, ME_ESOCK, ME_ETMOUT). */
int64_t msock_read_tmout(msock_socket *self, void *buf, uint32_t len, uint32_t timeout_msec);
int msock_close(msock_socket *self);
msock_socket *msock_wrap_fd(int fd);
char *msock_addr2str(msock_socket *self, char *dest, size_t len);

msock_addr *msock_addr_new(void);
void msock_addr_destroy(msock_addr **pself);
void msock_addr_init(msock_addr *self);

msock_connection *msock_connection_new(void);
void msock_connection_destroy(msock_connection **pself);
void msock_connection_free(msock_connection *self);
int msock_connection_addr2str(msock_connection *self);

void msock_pstats_show(msock_pstats *self, bool verbose, uint16_t indent);
void msock_set_debug(int level);
int msock_get_opt(msock_socket *self, int opt, void *val, uint32_t *len);
int msock_set_opt(msock_socket *self, int opt, const void *val, uint32_t len);

MF_END_DECLS

#endif
