// Datagram layouts that the Simrad second-generation formats (56, 57) share
// with format 58: clock, tide, height, heading, sound speed and tilt series,
// sound velocity profile, attitude, position and the water column header. Each is one field walker
// (Decode, Encode or a printer) over a store or sub-record that names its
// fields alike in both families, so one layout serves both stores.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_LAYOUTS_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_LAYOUTS_HPP

#include <cstdint>

#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"

namespace qz::em710 {

// Clock: date, time, counter, serial, origin date and time, 1-PPS use.
template <typename F, typename S>
void clock_fields(F &f, S &s) {
  io<int32_t>(f, s.clk_date, "clk_date");
  io<int32_t>(f, s.clk_msec, "clk_msec");
  io<uint16_t>(f, s.clk_count, "clk_count");
  io<uint16_t>(f, s.clk_serial, "clk_serial");
  io<int32_t>(f, s.clk_origin_date, "clk_origin_date");
  io<int32_t>(f, s.clk_origin_msec, "clk_origin_msec");
  io<uint8_t>(f, s.clk_1_pps_use, "clk_1_pps_use");
}

template <typename F, typename S>
void tide_fields(F &f, S &s) {
  io<int32_t>(f, s.tid_date, "tid_date");
  io<int32_t>(f, s.tid_msec, "tid_msec");
  io<uint16_t>(f, s.tid_count, "tid_count");
  io<uint16_t>(f, s.tid_serial, "tid_serial");
  io<int32_t>(f, s.tid_origin_date, "tid_origin_date");
  io<int32_t>(f, s.tid_origin_msec, "tid_origin_msec");
  io<int16_t>(f, s.tid_tide, "tid_tide");
  f.skip(1);  // spare, always written 0
}

template <typename F, typename S>
void height_fields(F &f, S &s) {
  io<int32_t>(f, s.hgt_date, "hgt_date");
  io<int32_t>(f, s.hgt_msec, "hgt_msec");
  io<uint16_t>(f, s.hgt_count, "hgt_count");
  io<uint16_t>(f, s.hgt_serial, "hgt_serial");
  io<int32_t>(f, s.hgt_height, "hgt_height");
  io<uint8_t>(f, s.hgt_type, "hgt_type");
}

template <typename F, typename H>
void heading_header(F &f, H &h) {
  io<int32_t>(f, h.hed_date, "hed_date");
  io<int32_t>(f, h.hed_msec, "hed_msec");
  io<uint16_t>(f, h.hed_count, "hed_count");
  io<uint16_t>(f, h.hed_serial, "hed_serial");
  io<uint16_t>(f, h.hed_ndata, "hed_ndata");
}

// The sound speed and tilt sub-records share one layout: a header and n
// pairs of 16-bit time and value.
struct SeriesView {
  int &date, &msec, &count, &serial, &ndata;
  int *time, *value;
};

template <typename F>
void series_header(F &f, SeriesView v) {
  io<int32_t>(f, v.date, "date");
  io<int32_t>(f, v.msec, "msec");
  io<uint16_t>(f, v.count, "count");
  io<uint16_t>(f, v.serial, "serial");
  io<uint16_t>(f, v.ndata, "ndata");
}

// Sound velocity profile header, the same for 16- and 32-bit entries.
template <typename F, typename S>
void profile_header(F &f, S &s) {
  io<int32_t>(f, s.svp_use_date, "svp_use_date");
  io<int32_t>(f, s.svp_use_msec, "svp_use_msec");
  io<uint16_t>(f, s.svp_count, "svp_count");
  io<uint16_t>(f, s.svp_serial, "svp_serial");
  io<int32_t>(f, s.svp_origin_date, "svp_origin_date");
  io<int32_t>(f, s.svp_origin_msec, "svp_origin_msec");
  io<uint16_t>(f, s.svp_num, "svp_num");
  io<uint16_t>(f, s.svp_depth_res, "svp_depth_res");
}

template <typename F, typename A>
void att_header(F &f, A &a) {
  io<int32_t>(f, a.att_date, "att_date");
  io<int32_t>(f, a.att_msec, "att_msec");
  io<uint16_t>(f, a.att_count, "att_count");
  io<uint16_t>(f, a.att_serial, "att_serial");
  io<uint16_t>(f, a.att_ndata, "att_ndata");
}

template <typename F, typename A>
void att_entry(F &f, A &a, int j) {
  io<uint16_t>(f, a.att_time[j], "att_time");
  io<uint16_t>(f, a.att_sensor_status[j], "att_sensor_status");
  io<int16_t>(f, a.att_roll[j], "att_roll");
  io<int16_t>(f, a.att_pitch[j], "att_pitch");
  io<int16_t>(f, a.att_heave[j], "att_heave");
  io<uint16_t>(f, a.att_heading[j], "att_heading");
}

template <typename F, typename S>
void pos_header(F &f, S &s) {
  io<int32_t>(f, s.pos_date, "pos_date");
  io<int32_t>(f, s.pos_msec, "pos_msec");
  io<uint16_t>(f, s.pos_count, "pos_count");
  io<uint16_t>(f, s.pos_serial, "pos_serial");
  io<int32_t>(f, s.pos_latitude, "pos_latitude");
  io<int32_t>(f, s.pos_longitude, "pos_longitude");
  io<uint16_t>(f, s.pos_quality, "pos_quality");
  io<uint16_t>(f, s.pos_speed, "pos_speed");
  io<uint16_t>(f, s.pos_course, "pos_course");
  io<uint16_t>(f, s.pos_heading, "pos_heading");
  io<uint8_t>(f, s.pos_system, "pos_system");
  io<uint8_t>(f, s.pos_input_size, "pos_input_size");
}

// Water column header and transmit sectors.
template <typename F, typename W>
void wc_header(F &f, W &w) {
  io<int32_t>(f, w.wtc_date, "wtc_date");
  io<int32_t>(f, w.wtc_msec, "wtc_msec");
  io<uint16_t>(f, w.wtc_count, "wtc_count");
  io<uint16_t>(f, w.wtc_serial, "wtc_serial");
  io<uint16_t>(f, w.wtc_ndatagrams, "wtc_ndatagrams");
  io<uint16_t>(f, w.wtc_datagram, "wtc_datagram");
  io<uint16_t>(f, w.wtc_ntx, "wtc_ntx");
  io<uint16_t>(f, w.wtc_nrx, "wtc_nrx");
  io<uint16_t>(f, w.wtc_nbeam, "wtc_nbeam");
  io<uint16_t>(f, w.wtc_ssv, "wtc_ssv");
  io<int32_t>(f, w.wtc_sfreq, "wtc_sfreq");
  io<int16_t>(f, w.wtc_heave, "wtc_heave");
  io<uint16_t>(f, w.wtc_spare1, "wtc_spare1");
  io<uint16_t>(f, w.wtc_spare2, "wtc_spare2");
  io<uint16_t>(f, w.wtc_spare3, "wtc_spare3");
}

template <typename F, typename W>
void wc_sector(F &f, W &w, int i) {
  io<int16_t>(f, w.wtc_txtiltangle[i], "wtc_txtiltangle");
  io<int16_t>(f, w.wtc_txcenter[i], "wtc_txcenter");
  io<uint8_t>(f, w.wtc_txsector[i], "wtc_txsector");
  f.skip(1);
}

}  // namespace qz::em710

#endif
