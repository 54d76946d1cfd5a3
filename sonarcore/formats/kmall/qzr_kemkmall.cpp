// Format 261 driver: work area and store, the read slot that feeds the
// descriptor's interpolation lists and preprocesses vendor pings, and the
// write slot that writes each record kind's datagrams.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

// Starting size in bytes, not a limit. The encoders receive the addresses of both size and buffer,
// and grow_buffer enlarges a smaller one, so a 70000-byte datagram would leave the area at 70000.
constexpr int kWorkArea = 64000;

// The nanoseconds become a double before they are added, so 10 s and 500000000 ns give 10.5.
double sensor_time(uint32_t sec, uint32_t nanosec) {
  return sec + nanosec * 1.0e-9;
}

// Empties a list and records its new source.
void take_over(qz_io_descriptor *d, int slot, int kind, int &count) {
  // The count refers to the descriptor's own list length, so zeroing it drops the old source's
  // samples while the arrays stay allocated. The slot must change in the same step, or the next
  // sample would empty the list again.
  count = 0;
  d->save_int[slot] = kind;
}

// Fails (error 1) when a list cannot keep a sample: later pings would be
// placed without it.
int feed_lists(int verbose, qz_io_descriptor *d, const qzsys_kmbes &s, int *error) {
  // Each list holds samples from one source at a time, and a slot value of 0 means none has been
  // chosen. For positions NAV1 outranks NAV, which outranks NAV2; for headings NAV1 outranks
  // HEADING. A better source empties the list when it arrives, and a weaker one is then ignored.
  int status = QZ_SUCCESS;
  int &nav = d->save_int[kNavSourceSlot];
  switch (s.kind) {
    case QZ_DATA_NAV:
      // Skipped once NAV1 has claimed the positions. Coming from NAV2, the first NAV sample
      // discards the fixes gathered so far.
      if (nav == 0 || nav == QZ_DATA_NAV || nav == QZ_DATA_NAV2) {
        if (nav != QZ_DATA_NAV) take_over(d, kNavSourceSlot, QZ_DATA_NAV, d->nfix);
        status = qz_navint_add(verbose, d, sensor_time(s.spo.timeFromSensor_sec, s.spo.timeFromSensor_nanosec),
                               s.spo.correctedLong_deg, s.spo.correctedLat_deg, error);
      }
      break;
    case QZ_DATA_NAV2:
      // The weakest position source claims the list only while nobody else has, so it never needs
      // to empty it.
      if (nav == 0) nav = QZ_DATA_NAV2;
      if (nav == QZ_DATA_NAV2)
        status = qz_navint_add(verbose, d, sensor_time(s.cpo.timeFromSensor_sec, s.cpo.timeFromSensor_nanosec),
                               s.cpo.correctedLong_deg, s.cpo.correctedLat_deg, error);
      break;
    case QZ_DATA_NAV1: {
      const int contents = s.skm.infoPart.sensorDataContents;
      // The count comes from the datagram, so it is limited to the samples the store can hold.
      const int n = std::min<int>(s.skm.infoPart.numSamplesArray, QZSYS_KMBES_MAX_ATT_SAMPLES);
      for (int i = 0; i < n && status == QZ_SUCCESS; i++) {
        const qzsys_kmbes_skm_binary &k = s.skm.sample[i].KMdefault;
        const double t = sensor_time(k.time_sec, k.time_nanosec);
        // Contents tells what the sensor delivers and status uses the same bit to mark a value as
        // unusable. With contents 0x7 and status 0x2, position and heading are added and attitude
        // is skipped.
        if ((contents & 0x1) && !(k.status & 0x1)) {
          // The takeover waits for a usable position, so a datagram with none leaves the present
          // source in charge.
          if (nav != QZ_DATA_NAV1) take_over(d, kNavSourceSlot, QZ_DATA_NAV1, d->nfix);
          status = qz_navint_add(verbose, d, t, k.longitude_deg, k.latitude_deg, error);
        }
        // Testing status first stops after a failed add, so that its error code is not overwritten
        // by a later one.
        if (status == QZ_SUCCESS && (contents & 0x2) && !(k.status & 0x2)) {
          if (d->save_int[kAttitudeSourceSlot] != QZ_DATA_NAV1)
            take_over(d, kAttitudeSourceSlot, QZ_DATA_NAV1, d->nattitude);
          // Heave changes sign on its way into the list: 0.25 is stored as -0.25. Status bit 0x8
          // replaces only heave with zero; roll and pitch of the same sample are still used.
          const double heave = (k.status & 0x8) ? 0.0 : -static_cast<double>(k.heave_m);
          status = qz_attint_add(verbose, d, t, heave, k.roll_deg, k.pitch_deg, error);
        }
        if (status == QZ_SUCCESS && (contents & 0x4) && !(k.status & 0x4)) {
          if (d->save_int[kHeadingSourceSlot] != QZ_DATA_NAV1)
            take_over(d, kHeadingSourceSlot, QZ_DATA_NAV1, d->nheading);
          status = qz_hedint_add(verbose, d, t, k.heading_deg, error);
        }
      }
      break;
    }
    case QZ_DATA_SONARDEPTH:
      if (d->save_int[kDepthSourceSlot] == 0) d->save_int[kDepthSourceSlot] = QZ_DATA_SONARDEPTH;
      if (d->save_int[kDepthSourceSlot] == QZ_DATA_SONARDEPTH)
        status = qz_depint_add(verbose, d, header_time(s.sde.header), s.sde.depthUsed_m, error);
      break;
    case QZ_DATA_HEADING: {
      if (d->save_int[kHeadingSourceSlot] == 0) d->save_int[kHeadingSourceSlot] = QZ_DATA_HEADING;
      // After NAV1 has taken the heading list, these samples are dropped so that two sensors are
      // not interleaved.
      if (d->save_int[kHeadingSourceSlot] != QZ_DATA_HEADING) break;
      const int n = std::min<int>(s.sha.dataInfo.numSamplesArray, QZSYS_KMBES_MAX_SHA_SAMPLES);
      for (int i = 0; i < n && status == QZ_SUCCESS; i++)
        status = qz_hedint_add(verbose, d,
                               header_time(s.sha.header) + s.sha.sensorData[i].timeSinceRecStart_nanosec * 1.0e-9,
                               s.sha.sensorData[i].headingCorrected_deg, error);
      break;
    }
    // Other kinds carry nothing for the lists and count as success, so the read slot can pass
    // every record through here.
    default:
      break;
  }
  return status;
}

// Preprocesses a vendor ping with the lists the file's datagrams have fed.
int preprocess_ping(int verbose, qz_io_descriptor *d, qzsys_kmbes *s, int *error) {
  // The braces zero every member that is not set below. The arrays are borrowed from the
  // descriptor, so this struct must not outlive the call.
  qz_preprocess_pars pars{};
  pars.n_nav = d->nfix;
  pars.nav_time_d = d->fix_time_d;
  pars.nav_lon = d->fix_lon;
  pars.nav_lat = d->fix_lat;
  pars.n_sensordepth = d->nsonardepth;
  pars.sensordepth_time_d = d->sonardepth_time_d;
  pars.sensordepth_sensordepth = d->sonardepth_sonardepth;
  pars.n_heading = d->nheading;
  pars.heading_time_d = d->heading_time_d;
  pars.heading_heading = d->heading_heading;
  pars.n_altitude = d->naltitude;
  pars.altitude_time_d = d->altitude_time_d;
  pars.altitude_altitude = d->altitude_altitude;
  pars.n_attitude = d->nattitude;
  pars.attitude_time_d = d->attitude_time_d;
  pars.attitude_roll = d->attitude_roll;
  pars.attitude_pitch = d->attitude_pitch;
  pars.attitude_heave = d->attitude_heave;
  pars.multibeam_sidescan_source = 2;
  return qzsys_kmbes_preprocess(verbose, d, s, nullptr, &pars, error);
}

using Encoder = int (*)(int, int *, char **, void *, size_t *, int *);
using FanEncoder = int (*)(int, int *, char **, void *, int, size_t *, int *);

// Encodes one datagram into the work area and writes it.
int put(int verbose, qz_io_descriptor *d, int encoded, size_t size, int *error) {
  // After a failed encoding nothing is written, and the encoder's error code stays in place for
  // the caller.
  if (encoded != QZ_SUCCESS) return QZ_FAILURE;
  return qz_fileio_put(verbose, d, static_cast<const char *>(d->work_area), &size, error);
}

int write_one(int verbose, qz_io_descriptor *d, qzsys_kmbes *s, Encoder encode, int *error) {
  size_t size = 0;
  // The encoder may move the buffer, which is why it gets the address of work_area and why put
  // reads the pointer only afterwards.
  const int encoded = encode(verbose, &d->work_area_size, reinterpret_cast<char **>(&d->work_area), s, &size, error);
  return put(verbose, d, encoded, size, error);
}

// Works like write_one, with the fan index telling the encoder which of the record's datagrams to
// build.
int write_fan(int verbose, qz_io_descriptor *d, qzsys_kmbes *s, FanEncoder encode, int fan, int *error) {
  size_t size = 0;
  const int encoded =
      encode(verbose, &d->work_area_size, reinterpret_cast<char **>(&d->work_area), s, fan, &size, error);
  return put(verbose, d, encoded, size, error);
}

// Covers the kinds that are written as a single datagram. Pings, installation records and water
// column need several and are handled in qzr_kemkmall_wr_data, which turns a null result into a
// bad write kind error.
Encoder single_encoder(int kind) {
  switch (kind) {
    case QZ_DATA_COMMENT:
      return qzr_kemkmall_wr_xqc;
    case QZ_DATA_VELOCITY_PROFILE:
      return qzr_kemkmall_wr_svp;
    case QZ_DATA_NAV:
      return qzr_kemkmall_wr_spo;
    case QZ_DATA_RUN_PARAMETER:
      return qzr_kemkmall_wr_iop;
    case QZ_DATA_CLOCK:
      return qzr_kemkmall_wr_scl;
    case QZ_DATA_HEIGHT:
      return qzr_kemkmall_wr_shi;
    case QZ_DATA_HEADING:
      return qzr_kemkmall_wr_sha;
    case QZ_DATA_SSV:
      return qzr_kemkmall_wr_svt;
    case QZ_DATA_NAV1:
      return qzr_kemkmall_wr_skm;
    case QZ_DATA_NAV2:
      return qzr_kemkmall_wr_cpo;
    case QZ_DATA_SONARDEPTH:
      return qzr_kemkmall_wr_sde;
    case QZ_DATA_HEAVE:
      return qzr_kemkmall_wr_che;
    case QZ_DATA_BIST:
      return qzr_kemkmall_wr_ibe;
    case QZ_DATA_BIST1:
      return qzr_kemkmall_wr_ibr;
    case QZ_DATA_BIST2:
      return qzr_kemkmall_wr_ibs;
    case QZ_DATA_BSCALIBRATIONFILE:
      return qzr_kemkmall_wr_fcf;
    default:
      return nullptr;
  }
}

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

int qzr_alm_kemkmall(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qzr_alm_kemkmall";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Cleared before anything can fail, so qzr_dem_kemkmall finds a null pointer and skips the free
  // if the allocation below is never reached.
  d->work_area_size = 0;
  d->work_area = nullptr;
  int status = qzsys_kmbes_alloc(verbose, d, &d->own_store, error);
  if (status == QZ_SUCCESS) {
    status = qz_mallocd(verbose, __FILE__, __LINE__, kWorkArea, &d->work_area, error);
    // Set only after the allocation succeeds, because grow_buffer trusts this size when it decides
    // whether a datagram fits.
    if (status == QZ_SUCCESS) d->work_area_size = kWorkArea;
  }
  d->save_value[kTableSlot].p = nullptr;
  // Zero means "no source yet" to feed_lists and "index not built" to the read slot, so a newly
  // opened file starts with neither.
  for (int slot : {kCursorSlot, kIndexBuiltSlot, kNavSourceSlot, kHeadingSourceSlot, kAttitudeSourceSlot,
                   kDepthSourceSlot})
    d->save_int[slot] = 0;
  return qz::trace::finish(verbose, func, status, error);
}
// Supplies the handler that the function try block above requires, so it has to follow the closing
// brace directly.
QZ_ENTRY_CATCH(error)

int qzr_dem_kemkmall(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qzr_dem_kemkmall";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d->work_area != nullptr) qz_freed(verbose, __FILE__, __LINE__, &d->work_area, error);
  d->work_area_size = 0;
  // Must come before the table is freed, since the skip counts are read from it.
  print_skip_counts(index_table(d));
  qzr_kemkmall_free_dgm_index_table(verbose, d, error);
  d->save_int[kCursorSlot] = 0;
  const int status = qzsys_kmbes_deall(verbose, d, &d->own_store, error);
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_kemkmall(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *func = "qzr_rt_kemkmall";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_kmbes *>(store_ptr);
  // Indexing waits for the first read and needs an open file pointer, so it cannot be done in the
  // allocation slot.
  if (!d->save_int[kIndexBuiltSlot] && d->qzfp != nullptr) qzr_kemkmall_index_data(verbose, d, s, error);
  int status = qzr_kemkmall_rd_data(verbose, d, s, error);
  // Runs for every record kind and before preprocessing, so a ping is placed with the samples read
  // up to that point.
  if (status == QZ_SUCCESS) status = feed_lists(verbose, d, *s, error);
  if (status == QZ_SUCCESS && s->kind == QZ_DATA_DATA) {
    if (s->xqb.qzsuite_extensions) {
      // Files of the first extension version kept a wrong water level for deep sensors.
      if (s->xqb.header.dgmVersion == 0)
        for (int f = 0; f < std::clamp(s->num_mrz, 0, QZSYS_KMBES_MAX_NUM_MRZ_DGMS); f++)
          if (s->mrz[f].pingInfo.txTransducerDepth_m > 10.0f)
            s->mrz[f].pingInfo.z_waterLevelReRefPoint_m = -s->mrz[f].pingInfo.txTransducerDepth_m;
    } else {
      status = preprocess_ping(verbose, d, s, error);
    }
  }
  // Recorded after failures as well, so the descriptor always describes the latest read.
  d->new_error = *error;
  d->new_kind = s->kind;
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_unknown(int verbose, int *, char **, void *, size_t *size, int *error) {
  (void)verbose;
  *size = 0;
  *error = QZ_ERROR_NONE;
  // Success with a size of zero; neither the buffer nor the store is touched.
  return QZ_SUCCESS;
}

// Each datagram of a record is written when encoded; the first failure
// (encoding or writing) ends the record and is returned.
int qzr_kemkmall_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *func = "qzr_kemkmall_wr_data";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_kmbes *>(store_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  switch (s->kind) {
    case QZ_DATA_NONE:
      break;
    case QZ_DATA_DATA: {
      // Keeps the fan index inside the store's array: a negative count becomes 0 and an oversized
      // one stops at the maximum.
      const int fans = std::clamp(s->num_mrz, 0, QZSYS_KMBES_MAX_NUM_MRZ_DGMS);
      // All MRZ datagrams go first, then one XQT per fan, then a single XQS. Three fans therefore
      // give 3 + 3 + 1 = 7 datagrams, and no fans still give the XQS.
      for (int f = 0; f < fans && status == QZ_SUCCESS; f++)
        status = write_fan(verbose, d, s, qzr_kemkmall_wr_mrz, f, error);
      for (int f = 0; f < fans && status == QZ_SUCCESS; f++)
        status = write_fan(verbose, d, s, qzr_kemkmall_wr_xqt, f, error);
      if (status == QZ_SUCCESS) status = write_one(verbose, d, s, qzr_kemkmall_wr_xqs, error);
      break;
    }
    case QZ_DATA_INSTALLATION:
      status = write_one(verbose, d, s, qzr_kemkmall_wr_iip, error);
      // The XQB follows only if the IIP was written, so a failed record does not continue with its
      // second half.
      if (status == QZ_SUCCESS) status = write_one(verbose, d, s, qzr_kemkmall_wr_xqb, error);
      break;
    case QZ_DATA_WATER_COLUMN: {
      // With no fans the loops do not run, and the record succeeds without writing anything.
      const int fans = std::clamp(s->num_mwc, 0, QZSYS_KMBES_MAX_NUM_MWC_DGMS);
      for (int f = 0; f < fans && status == QZ_SUCCESS; f++)
        status = write_fan(verbose, d, s, qzr_kemkmall_wr_mwc, f, error);
      break;
    }
    // Accepted without output; without this case the kind would reach the default branch and fail
    // as a bad write kind.
    case QZ_DATA_QZSUITE:
      break;
    default:
      if (Encoder encode = single_encoder(s->kind); encode != nullptr) {
        status = write_one(verbose, d, s, encode, error);
      } else {
        *error = QZ_ERROR_BAD_WRITE_KIND;
        status = QZ_FAILURE;
      }
      break;
  }
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_kemkmall(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Tracing and status handling happen in the called function, so this slot passes its result on
  // unchanged.
  return qzr_kemkmall_wr_data(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
