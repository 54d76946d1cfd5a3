// Ray tracing through layers of constant sound-speed gradient. In each layer
// the ray is exact: a straight line where the speed is constant, a circular
// arc centred at the depth where the layer's speed line reaches zero where it
// is not.
#include "sonarcore/qz_raytrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "geo/geo_trace.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

struct qz_rt_model {
  int number_node;
  double *depth;
  double *velocity;
  int number_layer;
  // Views into the node arrays: layer i runs from node i to node i + 1.
  double *layer_depth_top;
  double *layer_depth_bottom;
  double *layer_vel_top;
  double *layer_vel_bottom;
  int *layer_mode;  // 0 constant speed, 1 constant nonzero gradient
  double *layer_gradient;
  double *layer_depth_center;

  // The ray being traced.
  int ray_status;
  bool done;
  bool outofbounds;
  int layer;
  bool turned;  // travelling upward
  int plot_mode;
  int number_plot_max;
  int number_plot;
  double sign_x;
  double xx, zz;
  double xf, zf;
  double tt, dt, tt_left;
  double vv_source;
  double pp;
  double xc, zc, radius;
  double *xplot;
  double *zplot;
};

namespace {

using qz::geo::trace_call;
using qz::geo::trace_return;

constexpr const char *kSource = "qz_rt";
constexpr double kDtr = 0.017453292519943295;
constexpr double kRtd = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
constexpr double kConstantGradient = 0.00001;
// Below this sine of the launch angle a ray is vertical: it would move
// sideways by less than 2 micrometres a second.
constexpr double kVerticalSine = 1e-9;
// A ray held in a sound channel turns at every crossing of its axis, about as
// often as its angle from the horizontal is small, and one lying on the axis
// crosses without moving on; an end time of years, or such a ray, would keep
// the tracer going for ever. A survey's ray takes a few thousand segments.
constexpr long kMaxSegments = 1000000;

enum LayerMode { kConstant = 0, kGradient = 1 };

// The model the tracer works on: one ray at a time in a process.
qz_rt_model *current_model = nullptr;

void plot_point(qz_rt_model &m, double x, double z) {
  if (m.plot_mode == 0 || m.number_plot >= m.number_plot_max) return;
  m.xplot[m.number_plot] = x;
  if (m.plot_mode == 1) m.zplot[m.number_plot] = z;
  m.number_plot++;
}

void cross_boundary(qz_rt_model &m, double boundary) {
  m.zf = boundary;
  m.tt_left -= m.dt;
  m.layer += m.turned ? -1 : 1;
}

void run_out_of_time(qz_rt_model &m) {
  m.dt = m.tt_left;
  m.tt_left = 0.0;
}

// Constant-speed layer.
void straight_step(qz_rt_model &m) {
  const int i = m.layer;
  const double v = m.layer_vel_top[i];
  const double theta = std::asin(std::min(1.0, m.pp * v));
  const double vx = std::sin(theta) * v;
  double vz = std::cos(theta) * v;
  double boundary = m.layer_depth_bottom[i];
  if (m.turned) {
    // Upward: mirror the direction about the horizontal (pi - theta), so the
    // ray keeps moving away from the source.
    vz = -vz;
    boundary = m.layer_depth_top[i];
  }
  m.dt = vz == 0.0 ? m.tt_left * 100.0 : (boundary - m.zz) / vz;
  if (m.dt < m.tt_left) {
    cross_boundary(m, boundary);
    m.xf = m.xx + m.dt * vx;
  } else {
    run_out_of_time(m);
    m.xf = m.xx + m.dt * vx;
    m.zf = m.zz + m.dt * vz;
  }
  plot_point(m, m.sign_x * m.xf, m.zf);
}

// Gradient layer, ray straight up or down (ray parameter 0).
void vertical_step(qz_rt_model &m) {
  const int i = m.layer;
  const double g = m.layer_gradient[i];
  const double top = m.layer_depth_top[i];
  const double vtop = m.layer_vel_top[i];
  const double vstart = (m.zz - top) * g + vtop;
  const double boundary = m.turned ? top : m.layer_depth_bottom[i];
  const double vend = m.turned ? vtop : m.layer_vel_bottom[i];
  m.dt = std::fabs(std::log(vend / vstart) / g);
  m.xf = m.xx;
  if (m.dt < m.tt_left) {
    cross_boundary(m, boundary);
  } else {
    const double e = std::exp(g * m.tt_left);
    const double v = m.turned ? vstart / e : vstart * e;
    m.zf = (v - vtop) / g + top;
    run_out_of_time(m);
  }
  plot_point(m, m.sign_x * m.xf, m.zf);
}

// Gradient layer, oblique ray: arc of the circle of radius 1 / |p g| whose
// centre lies at the layer's zero-speed depth.
class Arc {
 public:
  explicit Arc(qz_rt_model &m)
      : m_(m),
        i_(m.layer),
        g_(m.layer_gradient[i_]),
        top_(m.layer_depth_top[i_]),
        bottom_(m.layer_depth_bottom[i_]),
        vtop_(m.layer_vel_top[i_]),
        vbottom_(m.layer_vel_bottom[i_]) {
    m.radius = std::fabs(1.0 / (m.pp * g_));
    m.zc = m.layer_depth_center[i_];
    const double a = 1.0 / (m.pp * speed(m.zz));
    beta_ = std::log(a + std::sqrt(std::max(0.0, a * a - 1.0)));
  }

  void step() {
    if (!m_.turned && g_ > 0.0)
      down_bending_up();
    else if (m_.turned && g_ > 0.0)
      up_steepening();
    else if (!m_.turned)
      down_steepening();
    else
      up_bending_down();
  }

 private:
  double speed(double z) const { return (z - top_) * g_ + vtop_; }
  double h(double z) const {
    const double d = z - m_.zc;
    return std::sqrt(std::max(0.0, m_.radius * m_.radius - d * d));
  }
  // Time parameter of the ray where the speed is w.
  double b(double w) const {
    const double p = m_.pp;
    return std::log((std::sqrt(std::max(0.0, 1.0 / (w * w) - p * p)) + 1.0 / w) / p);
  }
  // Time taken from here to where the speed is w, and to the turning point.
  double time_to(double w, double sign) const { return std::fabs((b(w) + sign * beta_) / g_); }
  // Depth after the remaining time, d the sense of time, s that of beta.
  // 2c / (1 + c^2) with c = e^u is 1 / cosh(u), which cannot overflow.
  void run_out(double d, double s) {
    const double u = std::fabs(g_) * d * m_.tt_left + s * beta_;
    m_.zf = (1.0 / (std::cosh(u) * m_.pp) - vtop_) / g_ + top_;
    run_out_of_time(m_);
  }
  void turn(bool upward) {
    m_.turned = upward;
    m_.ray_status = upward ? QZ_RT_TURNED_UP : QZ_RT_TURNED_DOWN;
  }

  // Going down with positive gradient: may turn upward inside the layer.
  void down_bending_up() {
    m_.xc = m_.xx + h(m_.zz);
    if (bottom_ <= m_.zc + m_.radius) {
      m_.dt = time_to(vbottom_, -1.0);
      if (m_.dt <= m_.tt_left) {
        cross_boundary(m_, bottom_);
        m_.xf = m_.xc - h(bottom_);
      } else {
        turn(true);
        run_out(-1.0, 1.0);
        m_.xf = m_.xc - h(m_.zf);
      }
    } else if ((m_.dt = std::fabs(beta_ / g_)) < m_.tt_left) {
      turn(true);
      m_.dt = time_to(vtop_, 1.0);
      if (m_.tt_left < m_.dt) {
        run_out(1.0, -1.0);
        m_.xf = m_.xc + h(m_.zf);
      } else {
        cross_boundary(m_, top_);
        m_.xf = m_.xc + h(top_);
      }
    } else {
      run_out(-1.0, 1.0);
      m_.xf = m_.xc - h(m_.zf);
    }
  }

  // Going up with positive gradient: steepens, no turn.
  void up_steepening() {
    m_.xc = m_.xx - h(m_.zz);
    m_.dt = time_to(vtop_, -1.0);
    if (m_.dt > m_.tt_left) {
      run_out(1.0, 1.0);
      m_.xf = m_.xc + h(m_.zf);
    } else {
      cross_boundary(m_, top_);
      m_.xf = m_.xc + h(top_);
    }
  }

  // Going down with negative gradient: steepens, no turn.
  void down_steepening() {
    m_.xc = m_.xx - h(m_.zz);
    m_.dt = time_to(vbottom_, -1.0);
    if (m_.dt > m_.tt_left) {
      run_out(1.0, 1.0);
      m_.xf = m_.xc + h(m_.zf);
    } else {
      cross_boundary(m_, bottom_);
      m_.xf = m_.xc + h(bottom_);
    }
  }

  // Going up with negative gradient: may turn downward inside the layer.
  void up_bending_down() {
    m_.xc = m_.xx + h(m_.zz);
    if (m_.zc - m_.radius <= top_) {
      m_.dt = time_to(vtop_, -1.0);
      if (m_.dt <= m_.tt_left) {
        cross_boundary(m_, top_);
        m_.xf = m_.xc - h(top_);
      } else {
        turn(true);
        run_out(-1.0, 1.0);
        m_.xf = m_.xc - h(m_.zf);
      }
    } else if ((m_.dt = std::fabs(beta_ / g_)) < m_.tt_left) {
      turn(false);
      m_.dt = time_to(vbottom_, 1.0);
      if (m_.tt_left < m_.dt) {
        run_out(1.0, -1.0);
        m_.xf = m_.xc + h(m_.zf);
      } else {
        cross_boundary(m_, bottom_);
        m_.xf = m_.xc + h(bottom_);
      }
    } else {
      run_out(-1.0, 1.0);
      m_.xf = m_.xc - h(m_.zf);
    }
  }

  qz_rt_model &m_;
  int i_;
  double g_, top_, bottom_, vtop_, vbottom_;
  double beta_ = 0.0;
};

// Points along the arc just traced.
void plot_arc(qz_rt_model &m) {
  if (m.plot_mode == 2) {
    plot_point(m, m.sign_x * m.xf, 0.0);
    return;
  }
  const double a1 = std::atan2(m.xx - m.xc, m.zz - m.zc);
  double sweep = std::atan2(m.xf - m.xc, m.zf - m.zc) - a1;
  // Arcs above their centre straddle the atan2 seam at +-pi; take the short way.
  if (sweep > kPi)
    sweep -= 2.0 * kPi;
  else if (sweep < -kPi)
    sweep += 2.0 * kPi;
  for (int k = 1; k <= 5; k++) {
    const double a = a1 + k * sweep / 5.0;
    plot_point(m, m.sign_x * (m.xc + m.radius * std::sin(a)), m.zc + m.radius * std::cos(a));
  }
}

void free_model(int verbose, qz_rt_model *&m, int *error) {
  if (m == nullptr) return;
  QZ_FREED(verbose, &m->depth, error);
  QZ_FREED(verbose, &m->velocity, error);
  QZ_FREED(verbose, &m->layer_mode, error);
  QZ_FREED(verbose, &m->layer_gradient, error);
  QZ_FREED(verbose, &m->layer_depth_center, error);
  if (current_model == m) current_model = nullptr;
  QZ_FREED(verbose, &m, error);
}

template <typename T>
bool alloc_array(int verbose, int n, T **p, int *error) {
  return qz_mallocd(verbose, kSource, __LINE__, static_cast<size_t>(n) * sizeof(T), reinterpret_cast<void **>(p),
                    error) == QZ_SUCCESS;
}

bool profile_ok(int n, const double *depth, const double *velocity) {
  if (n < 2 || depth == nullptr || velocity == nullptr) return false;
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(depth[i]) || !std::isfinite(velocity[i])) return false;
    if (i > 0 && !(depth[i] > depth[i - 1])) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int qz_rt_init(int verbose, int number_node, const double *depth, const double *velocity, void **modelptr,
               int *error) try {
  constexpr const char *fn = "qz_rt_init";
  trace_call(verbose, fn,
             {{"number_node", number_node},
              {"depth", static_cast<const void *>(depth)},
              {"velocity", static_cast<const void *>(velocity)}});
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;

  // Layers need two nodes and strictly increasing depths; anything else
  // would divide by zero and could stall the tracer.
  if (!profile_ok(number_node, depth, velocity)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    status = QZ_FAILURE;
  }

  qz_rt_model *m = nullptr;
  if (status == QZ_SUCCESS) {
    void *block = nullptr;
    status = qz_mallocd(verbose, kSource, __LINE__, sizeof(qz_rt_model), &block, error);
    if (status == QZ_SUCCESS) m = new (block) qz_rt_model{};
  }
  if (status == QZ_SUCCESS) {
    const int nl = number_node - 1;
    const bool ok =
        alloc_array(verbose, number_node, &m->depth, error) && alloc_array(verbose, number_node, &m->velocity, error) &&
        alloc_array(verbose, nl, &m->layer_mode, error) && alloc_array(verbose, nl, &m->layer_gradient, error) &&
        alloc_array(verbose, nl, &m->layer_depth_center, error);
    if (!ok) {
      const int alloc_error = *error;
      free_model(verbose, m, error);
      *error = alloc_error;
      status = QZ_FAILURE;
    }
  }
  if (status == QZ_SUCCESS) {
    m->number_node = number_node;
    m->number_layer = number_node - 1;
    std::copy_n(depth, number_node, m->depth);
    std::copy_n(velocity, number_node, m->velocity);
    m->layer_depth_top = m->depth;
    m->layer_depth_bottom = m->depth + 1;
    m->layer_vel_top = m->velocity;
    m->layer_vel_bottom = m->velocity + 1;
    for (int i = 0; i < m->number_layer; i++) {
      const double g =
          (m->layer_vel_bottom[i] - m->layer_vel_top[i]) / (m->layer_depth_bottom[i] - m->layer_depth_top[i]);
      m->layer_gradient[i] = g;
      if (std::fabs(g) <= kConstantGradient) {
        m->layer_mode[i] = kConstant;
        m->layer_depth_center[i] = 0.0;
      } else {
        m->layer_mode[i] = kGradient;
        m->layer_depth_center[i] = m->layer_depth_top[i] - m->layer_vel_top[i] / g;
      }
    }
    current_model = m;
    *modelptr = m;
  }

  trace_return(verbose, fn, {{"modelptr", static_cast<const void *>(m)}}, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_rt_deall(int verbose, void **modelptr, int *error) try {
  constexpr const char *fn = "qz_rt_deall";
  trace_call(verbose, fn, {{"modelptr", static_cast<const void *>(*modelptr)}});
  *error = QZ_ERROR_NONE;
  auto *m = static_cast<qz_rt_model *>(*modelptr);
  current_model = m;
  free_model(verbose, m, error);
  *modelptr = nullptr;
  trace_return(verbose, fn, {}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_rt(int verbose, void *modelptr, double source_depth, double source_angle, double end_time, int ssv_mode,
          double surface_vel, double null_angle, int nplot_max, int *nplot, double *xplot, double *zplot, double *x,
          double *z, double *travel_time, int *raystat, int *error) try {
  constexpr const char *fn = "qz_rt";
  trace_call(verbose, fn,
             {{"modelptr", static_cast<const void *>(modelptr)},
              {"source_depth", source_depth},
              {"source_angle", source_angle},
              {"end_time", end_time},
              {"ssv_mode", ssv_mode},
              {"surface_vel", surface_vel},
              {"null_angle", null_angle},
              {"nplot_max", nplot_max}});
  *error = QZ_ERROR_NONE;
  if (modelptr == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    trace_return(verbose, fn, {}, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  current_model = static_cast<qz_rt_model *>(modelptr);
  qz_rt_model &m = *current_model;

  m.layer = -1;
  for (int i = 0; i < m.number_layer; i++)
    if (source_depth >= m.layer_depth_top[i] && source_depth <= m.layer_depth_bottom[i]) m.layer = i;
  if (m.layer < 0) {
    if (verbose >= 1) {
      std::fprintf(stderr, "\nError in SONARCORE function <%s>\n", fn);
      std::fprintf(stderr, "Ray source depth not within model!!\n");
      std::fprintf(stderr, "Raytracing terminated with error!!\n");
    }
    *error = QZ_ERROR_BAD_PARAMETER;
    trace_return(verbose, fn, {}, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }

  const int src = m.layer;
  m.vv_source = (source_depth - m.layer_depth_top[src]) * m.layer_gradient[src] + m.layer_vel_top[src];

  double angle = source_angle;
  if (surface_vel > 0.0) {
    // Clamp both ways: a negative angle must not take asin out of range.
    auto snell = [&](double a) { return std::clamp(m.vv_source * std::sin(a * kDtr) / surface_vel, -1.0, 1.0); };
    if (ssv_mode == 1)
      angle = std::asin(snell(angle)) * kRtd;
    else if (ssv_mode == 2)
      angle = null_angle + std::asin(snell(angle - null_angle)) * kRtd;
  }
  m.sign_x = angle > 0.0 ? 1.0 : -1.0;
  // A ray within rounding of the vertical (180 degrees has a sine of 1e-16)
  // is traced as vertical: as an arc its radius is some 1e20 m, and the
  // points along it are nothing but rounding of that radius.
  const double sine = std::sin(std::fabs(angle) * kDtr);
  m.pp = (std::fabs(sine) < kVerticalSine ? 0.0 : sine) / m.vv_source;
  m.turned = std::fabs(angle) >= 90.0;
  m.ray_status = m.turned ? QZ_RT_UP : QZ_RT_DOWN;

  m.plot_mode = nplot_max > 0 ? 1 : (nplot_max < 0 ? 2 : 0);
  m.number_plot_max = nplot_max < 0 ? -nplot_max : nplot_max;
  m.xplot = xplot;
  m.zplot = zplot;
  m.xx = 0.0;
  m.zz = source_depth;
  m.xf = m.zf = 0.0;
  m.xc = m.zc = m.radius = 0.0;
  m.tt = 0.0;
  m.dt = 0.0;
  m.tt_left = end_time;
  m.done = false;
  m.outofbounds = false;
  m.number_plot = 0;
  if (m.plot_mode != 0) {
    m.xplot[0] = 0.0;
    if (m.plot_mode == 1) m.zplot[0] = source_depth;
    m.number_plot = 1;
  }

  long segments = 0;
  while (!m.done && !m.outofbounds) {
    if (++segments > kMaxSegments) {
      if (verbose >= 1) {
        std::fprintf(stderr, "\nError in SONARCORE function <%s>\n", fn);
        std::fprintf(stderr, "Ray did not end within %ld segments!!\n", kMaxSegments);
        std::fprintf(stderr, "Raytracing terminated with error!!\n");
      }
      *error = QZ_ERROR_BAD_PARAMETER;
      trace_return(verbose, fn, {}, *error, QZ_FAILURE);
      return QZ_FAILURE;
    }
    if (m.layer_mode[m.layer] == kConstant) {
      straight_step(m);
    } else if (m.pp > 0.0) {
      Arc(m).step();
      plot_arc(m);
    } else {
      vertical_step(m);
    }
    m.tt += m.dt;
    if (m.layer < 0) {
      m.outofbounds = true;
      m.ray_status = QZ_RT_OUT_TOP;
    } else if (m.layer >= m.number_layer) {
      m.outofbounds = true;
      m.ray_status = QZ_RT_OUT_BOTTOM;
    }
    if (m.tt_left <= 0.0) m.done = true;
    m.xx = m.xf;
    m.zz = m.zf;
  }

  *x = m.xx;
  *z = m.zz;
  *travel_time = m.tt;
  *raystat = m.ray_status;
  if (m.plot_mode != 0) *nplot = m.number_plot;

  trace_return(verbose, fn,
               {{"x", *x},
                {"z", *z},
                {"travel_time", *travel_time},
                {"raystat", *raystat},
                {"nplot", m.plot_mode != 0 ? *nplot : 0}},
               *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
