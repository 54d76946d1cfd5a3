/* sonarcore: the swath-data I/O library. One include for the whole public
 * interface; each area keeps its own header. The system modules' own headers
 * (qzsys_*.h) are included separately by the few callers that need them. */
#ifndef SONARCORE_SONARCORE_H
#define SONARCORE_SONARCORE_H

#include "qz_define.h"
#include "qz_status.h"
#include "qz_memory.h"
#include "qz_binary.h"
#include "qz_io.h"
#include "qz_format.h"
#include "qz_time.h"
#include "qz_proj.h"
#include "qz_navint.h"
#include "qz_interp.h"
#include "qz_defaults.h"
#include "qz_aux.h"
#include "qz_geometry.h"
#include "qz_seawater.h"
#include "qz_raytrace.h"
#include "qz_slope.h"
#include "qz_segy.h"
#include "qz_open.h"
#include "qz_access.h"
#include "qz_names.h"
#include "qz_process.h"
#include "qz_datalist.h"
#include "qz_info.h"
#include "qz_lock.h"
#include "qz_esf.h"
#include "qz_platform.h"
#include "qz_preprocess.h"

#endif
