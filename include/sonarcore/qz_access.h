/* sonarcore: reading and writing records, record access through the driver
 * slots, binned reading and the record buffer.
 *
 * Each access function hands its arguments to the slot of the same name in
 * the descriptor (qz_io.h) and returns the slot's status. A null slot fails
 * with QZ_ERROR_BAD_SYSTEM (QZ_ERROR_BAD_FORMAT for read_ping, write_ping
 * and sensorhead) unless the function documents a fallback.
 *
 * Output arrays belong to the caller and hold at least the descriptor's
 * current maxima (beams_bath_max, beams_amp_max, pixels_ss_max); arrays
 * registered with the descriptor always do. */
#ifndef SONARCORE_QZ_ACCESS_H
#define SONARCORE_QZ_ACCESS_H

#include "qz_define.h"

/* Capacity of both arrays in qz_buffer and so part of the struct's layout: all code that touches
   the struct must be compiled with the same value. Positions run from 0 to 4999. With 8-byte
   pointers and 4-byte ints the struct takes 40000 + 20000 + 4 bytes, padded to 60008, however few
   stores it holds. */
#define QZ_BUFFER_MAX 5000

QZ_EXTERN_C_BEGIN

/* The record buffer (programs hold it as void *buff_ptr): held stores at
 * positions 0..nbuffer-1, oldest first, with the kind each was read as. */
typedef struct qz_buffer {
  /* Only the pointers live here; the layout behind them belongs to the format's driver, so every
     buffer call except qz_buffer_init takes the descriptor as well. Entries at nbuffer and beyond
     are not held records and must not be read. */
  void *buffer[QZ_BUFFER_MAX];
  /* Parallel to buffer: buffer_kind[i] describes buffer[i], so code that removes or shifts entries
     must move both arrays in step. If the 2 oldest of 5 records go, entries 2, 3 and 4 move to 0,
     1 and 2 in both, and nbuffer becomes 3. */
  int buffer_kind[QZ_BUFFER_MAX];
  /* Also the first free position. At 0 no position is valid; at QZ_BUFFER_MAX the arrays are full
     and buffer[nbuffer] lies outside them. */
  int nbuffer;
} qz_buffer;

/* ---- Single records ----------------------------------------------------- */
QZ_EXPORT int qz_get_all(int verbose, void *sonarcore_ptr, void **store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, double *distance,
                         double *altitude, double *sonardepth, int *nbath, int *namp, int *nss, char *beamflag,
                         double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack, double *ss,
                         double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
/* Counterpart of qz_get_all with values and const arrays in place of outputs. Distance, altitude
   and sonardepth have no argument here, so a changed altitude has to reach the store through
   qz_insert_altitude. */
QZ_EXPORT int qz_put_all(int verbose, void *sonarcore_ptr, void *store_ptr, int usevalues, int kind,
                         const int time_i[7], double time_d, double navlon, double navlat, double speed, double heading,
                         int nbath, int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
/* Needs no store and no kind, so a comment can be put out with just the descriptor and the text. */
QZ_EXPORT int qz_put_comment(int verbose, void *sonarcore_ptr, const char *comment, int *error);

/* ---- Binned reading: pings averaged in bins of the descriptor's `pings` -- */
QZ_EXPORT int qz_get(int verbose, void *sonarcore_ptr, int *kind, int *pings, int time_i[7], double *time_d,
                     double *navlon, double *navlat, double *speed, double *heading, double *distance, double *altitude,
                     double *sonardepth, int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                     double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                     double *ssalongtrack, char *comment, int *error);
/* Has the argument order of qz_get, but beamlon, beamlat, pixellon and pixellat stand where qz_get
   has the across-track and along-track arrays. Both sets are double pointers, so the compiler
   accepts one for the other and a mix-up shows only as wrong numbers. Neither call hands back a
   store, since an averaged bin need not match a single record; use qz_get_all when the record
   itself is needed. */
QZ_EXPORT int qz_read(int verbose, void *sonarcore_ptr, int *kind, int *pings, int time_i[7], double *time_d,
                      double *navlon, double *navlat, double *speed, double *heading, double *distance,
                      double *altitude, double *sonardepth, int *nbath, int *namp, int *nss, char *beamflag,
                      double *bath, double *amp, double *beamlon, double *beamlat, double *ss, double *pixellon,
                      double *pixellat, char *comment, int *error);

/* ---- Record access through the slots ------------------------------------ */
QZ_EXPORT int qz_read_ping(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *error);
/* Takes the store and no separate values, so edits have to be put into the store with the insert
   calls before this one. */
QZ_EXPORT int qz_write_ping(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Takes the address of the caller's pointer so that the slot can set it. The store has the layout
   of this descriptor's driver: use it with a descriptor of the same format and release it with
   qz_deall, not with free. */
QZ_EXPORT int qz_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Other copies of the pointer, such as an entry in a qz_buffer, are not reached through this
   argument and must not be used once the store is released. */
QZ_EXPORT int qz_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qz_get_store(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* The counts describe this one record and can be below the descriptor's maxima, so size the arrays
   for qz_extract by the maxima and not by these counts. */
QZ_EXPORT int qz_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error);
/* Without a store argument this call cannot be asked about a particular record, for example one
   held in the buffer. The same goes for qz_segynumber and qz_beamwidths. */
QZ_EXPORT int qz_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qz_segynumber(int verbose, void *sonarcore_ptr, int *line, int *shot, int *cdp, int *error);
QZ_EXPORT int qz_beamwidths(int verbose, void *sonarcore_ptr, double *beamwidth_xtrack, double *beamwidth_ltrack,
                            int *error);
QZ_EXPORT int qz_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qz_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
/* The first four pointers are all untyped, so the compiler cannot catch a swapped store, platform
   or parameter argument. */
QZ_EXPORT int qz_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                            void *preprocess_pars_ptr, int *error);
/* Takes the address of the platform pointer, while qz_preprocess takes the pointer itself. Passing
   the address there too would compile, because any object pointer converts to void *. */
QZ_EXPORT int qz_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                                  int *error);
QZ_EXPORT int qz_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error);
/* Decodes a store without reading a new record. The kind is an output, so test it after the call
   before using the other values. Altitude and sonar depth are not among the outputs;
   qz_extract_altitude supplies them. */
QZ_EXPORT int qz_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                         int *error);
/* Reverse of qz_extract, with kind and counts now given by the caller. To change one beam flag,
   extract the record, alter beamflag[i] for an i from 0 to nbath - 1, then insert with the same
   kind, counts and arrays, so that the other values go back as they came. */
QZ_EXPORT int qz_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                        double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                        const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                        const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                        const double *ssalongtrack, const char *comment, int *error);
/* Adds draft, roll, pitch and heave, which qz_extract does not return, and needs no beam or pixel
   arrays. */
QZ_EXPORT int qz_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error);
/* For records that carry several navigation fixes: nmax is the room the caller offers in each
   array and n the number of fixes returned. time_i is a plain pointer and not one int[7], because
   it covers more than one fix. */
QZ_EXPORT int qz_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                              int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                              double *heading, double *draft, double *roll, double *pitch, double *heave, int *error);
/* Takes a single fix and no kind. The list form qz_extract_nnav has no insert counterpart here. */
QZ_EXPORT int qz_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                            double navlon, double navlat, double speed, double heading, double draft, double roll,
                            double pitch, double heave, int *error);
/* The depth comes before the altitude, whereas qz_get_all and qz_get list altitude before
   sonardepth. All are double pointers, so a swap goes unnoticed by the compiler. */
QZ_EXPORT int qz_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qz_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                 double altitude, int *error);
/* nsvp is an output and not a limit, so depth and velocity must have room for the format's longest
   profile before the call. The beam and pixel maxima do not describe that length. */
QZ_EXPORT int qz_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                             double *velocity, int *error);
/* depth[i] and velocity[i] form one profile point, so both arrays need nsvp entries. */
QZ_EXPORT int qz_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                            const double *velocity, int *error);

/* ---- Sonar-specific access ---------------------------------------------- */
QZ_EXPORT int qz_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                        double *angles, double *angles_forward, double *angles_null, double *heave,
                        double *alongtrack_offset, double *draft, double *ssv, int *error);
/* Entries are per beam, as in qz_ttimes and qz_pulses. Each call returns its own nbeams, so
   compare the counts before walking their arrays together. */
QZ_EXPORT int qz_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                         int *error);
QZ_EXPORT int qz_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                        int *error);
/* Returns no beam count: the three gains are single values for the whole record. */
QZ_EXPORT int qz_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                       double *pulse_length, double *receive_gain, int *error);
/* The two _set flags are values, but pixel_size and swath_width are addresses, so the caller must
   pass variables and expect them to be changed. */
QZ_EXPORT int qz_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                        int swath_width_set, double *swath_width, int pixel_int, int *error);
/* Call this before qz_extract_rawss to size its two arrays; the port and starboard counts are
   separate and may differ. */
QZ_EXPORT int qz_extract_rawssdimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                         double *sample_interval, int *num_samples_port, int *num_samples_stbd,
                                         int *error);
QZ_EXPORT int qz_extract_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *sidescan_type,
                               double *sample_interval, double *beamwidth_xtrack, double *beamwidth_ltrack,
                               int *num_samples_port, double *rawss_port, int *num_samples_stbd, double *rawss_stbd,
                               int *error);
/* Each side's sample count stands directly before its array, and the two counts need not be equal. */
QZ_EXPORT int qz_insert_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, int sidescan_type,
                              double sample_interval, double beamwidth_xtrack, double beamwidth_ltrack,
                              int num_samples_port, const double *rawss_port, int num_samples_stbd,
                              const double *rawss_stbd, int *error);
QZ_EXPORT int qz_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                         void *segytraceheader_ptr, int *error);
/* sampleformat comes before kind, unlike the neighbouring calls where kind follows the store
   directly; both are int pointers. The samples are float, while the other data arrays in this
   header are double. */
QZ_EXPORT int qz_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                              void *segytraceheader_ptr, float *segydata, int *error);
QZ_EXPORT int qz_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, void *segytraceheader_ptr,
                             const float *segydata, int *error);
/* time_d is an array here, with one entry per sample like the other columns. nctd is an output, so
   the arrays must be large enough beforehand. */
QZ_EXPORT int qz_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                     double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
                     int *error);
QZ_EXPORT int qz_ancilliarysensor(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsensor,
                                  double *time_d, double *sensor1, double *sensor2, double *sensor3, double *sensor4,
                                  double *sensor5, double *sensor6, double *sensor7, double *sensor8, int *error);
/* Both stores are passed as plain pointers, so the call cannot hand back a new one: the copy must
   already exist, for example from qz_alloc with the same descriptor. */
QZ_EXPORT int qz_copyrecord(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Hands back the table's address and entry count. qz_indextablefix and qz_indextableapply then
   take that pointer itself, not its address, together with the same count. */
QZ_EXPORT int qz_indextable(int verbose, void *sonarcore_ptr, int *num_indextable, void **indextable_ptr, int *error);
QZ_EXPORT int qz_indextablefix(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr, int *error);
QZ_EXPORT int qz_indextableapply(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr, int n_file,
                                 int *error);

/* ---- Record buffer: a window of up to QZ_BUFFER_MAX whole records -------- */
QZ_EXPORT int qz_buffer_init(int verbose, void **buff_ptr, int *error);
/* Takes the address of the buffer pointer, as qz_buffer_init does, while the calls in between take
   the pointer itself. Call it while the descriptor is still open, since the held stores belong to
   its format. */
QZ_EXPORT int qz_buffer_close(int verbose, void **buff_ptr, void *sonarcore_ptr, int *error);
/* Held records stay oldest first, so new ones go in behind them and positions already in use keep
   their meaning. */
QZ_EXPORT int qz_buffer_load(int verbose, void *buff_ptr, void *sonarcore_ptr, int nwant, int *nload, int *nbuff,
                             int *error);
/* Positions restart at 0 after records leave, so ids kept from before are stale. If the 7 oldest
   of 10 records go, the one at position 7 is found at 0 and nbuffer is 3. Put edits into the held
   stores before this call, as it is the step that writes them. */
QZ_EXPORT int qz_buffer_dump(int verbose, void *buff_ptr, void *sonarcore_ptr, void *oqz_ptr, int nhold, int *ndump,
                             int *nbuff, int *error);
/* Has no second descriptor, so there is no output for the removed records. Saved ids go stale as
   with qz_buffer_dump. */
QZ_EXPORT int qz_buffer_clear(int verbose, void *buff_ptr, void *sonarcore_ptr, int nhold, int *ndump, int *nbuff,
                              int *error);
/* id returns the position of the record found; pass it to qz_buffer_insert to put changed values
   back, and continue the walk from a position beyond it. The kind is not an output here. */
QZ_EXPORT int qz_buffer_get_next_data(int verbose, void *buff_ptr, void *sonarcore_ptr, int start, int *id,
                                      int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
                                      double *heading, int *nbath, int *namp, int *nss, char *beamflag, double *bath,
                                      double *amp, double *bathacrosstrack, double *bathalongtrack, double *ss,
                                      double *ssacrosstrack, double *ssalongtrack, int *error);
QZ_EXPORT int qz_buffer_get_next_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int start, int *id,
                                     int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
                                     double *heading, double *draft, double *roll, double *pitch, double *heave,
                                     int *error);
/* id must lie within 0 to nbuffer - 1. */
QZ_EXPORT int qz_buffer_extract(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qz_buffer_extract_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    double *draft, double *roll, double *pitch, double *heave, int *error);
/* Takes no kind, unlike qz_insert, as the buffer already keeps one for each position. It changes
   the held record only; output still needs qz_buffer_dump. */
QZ_EXPORT int qz_buffer_insert(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, const int time_i[7],
                               double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                               int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                               const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                               const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                               int *error);
QZ_EXPORT int qz_buffer_insert_nav(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qz_buffer_get_kind(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, int *kind, int *error);
/* The buffer still lists this store, so the caller must not release it with qz_deall, and must
   drop the pointer once a dump, clear or close removes the record. */
QZ_EXPORT int qz_buffer_get_ptr(int verbose, void *buff_ptr, void *sonarcore_ptr, int id, void **store_ptr, int *error);

QZ_EXTERN_C_END

#endif
