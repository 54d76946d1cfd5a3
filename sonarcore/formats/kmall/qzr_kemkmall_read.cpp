// Format 261: datagram dispatch by type.
#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

int read_datagram(int verbose, const char *buffer, qzsys_kmbes *store, const qzsys_kmbes_header &h, int type, int *fan,
                  int *error) {
  *fan = 0;
  switch (type) {
    case QZSYS_KMBES_IIP:
      return qzr_kemkmall_rd_iip(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IOP:
      return qzr_kemkmall_rd_iop(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBE:
      return qzr_kemkmall_rd_ibe(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBR:
      return qzr_kemkmall_rd_ibr(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_IBS:
      return qzr_kemkmall_rd_ibs(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SPO:
      return qzr_kemkmall_rd_spo(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SKM:
      return qzr_kemkmall_rd_skm(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SVP:
      return qzr_kemkmall_rd_svp(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SVT:
      return qzr_kemkmall_rd_svt(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SCL:
      return qzr_kemkmall_rd_scl(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SDE:
      return qzr_kemkmall_rd_sde(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SHI:
      return qzr_kemkmall_rd_shi(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_SHA:
      return qzr_kemkmall_rd_sha(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_MRZ:
      return qzr_kemkmall_rd_mrz(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_MWC:
      return qzr_kemkmall_rd_mwc(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_CPO:
      return qzr_kemkmall_rd_cpo(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_CHE:
      return qzr_kemkmall_rd_che(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_FCF:
      return qzr_kemkmall_rd_fcf(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQB:
      return qzr_kemkmall_rd_xqb(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQT:
      return qzr_kemkmall_rd_xqt(verbose, buffer, store, &h, fan, error);
    case QZSYS_KMBES_XQC:
      return qzr_kemkmall_rd_xqc(verbose, buffer, store, &h, error);
    case QZSYS_KMBES_XQS:
      return qzr_kemkmall_rd_xqs(verbose, buffer, store, &h, error);
    default:
      return unintelligible(error);
  }
}

}  // namespace qz::kmall
