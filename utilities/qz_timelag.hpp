// The choices attitudelagfind makes from its correlations: the peak lag of
// one window, and whether a file's histogram of peak lags has a clear mode.
#ifndef UTILITIES_QZ_TIMELAG_HPP
#define UTILITIES_QZ_TIMELAG_HPP

#include <cstddef>
#include <span>

namespace qztimelag {

struct Peak {
  int index = -1;  // lag index of the peak, -1 for none
  double lag = 0.0, corr = 0.0;
  double max_lag = 0.0, max_corr = 0.0;  // the largest correlation
};

// Over the lags within [lagstart, lagend], in order: the first becomes the
// peak; an interior positive local maximum takes over while the peak is
// still at lagstart or when it is higher; the last lag takes over only from
// a peak still at lagstart, when higher.
inline Peak find_peak(std::span<const double> lags, std::span<const double> corr, double lagstart, double lagend) {
  Peak p;
  const std::size_t n = lags.size();
  for (std::size_t j = 0; j < n; ++j) {
    const double lag = lags[j];
    if (lag < lagstart || lag > lagend) continue;
    const double c = corr[j];
    if (c > p.max_corr) {
      p.max_corr = c;
      p.max_lag = lag;
    }
    bool take = false;
    if (j == 0)
      take = true;
    else if (j + 1 < n)
      take = c > 0.0 && c > corr[j - 1] && c > corr[j + 1] && (p.lag == lagstart || c > p.corr);
    else
      take = p.lag == lagstart && c > p.corr;
    if (take) {
      p.index = static_cast<int>(j);
      p.lag = lag;
      p.corr = c;
    }
  }
  return p;
}

struct Mode {
  bool accepted = false;
  int kmax = 0, ksum = 0;
  int index = 0;  // first lag index holding kmax
};

// A file with data contributes a model point when its histogram's largest
// count is above 1 and above a fifth of all counts.
inline Mode histogram_mode(std::span<const int> hist, int nslope) {
  Mode m;
  for (std::size_t j = 0; j < hist.size(); ++j) {
    m.ksum += hist[j];
    if (hist[j] > m.kmax) {
      m.kmax = hist[j];
      m.index = static_cast<int>(j);
    }
  }
  m.accepted = nslope > 0 && m.ksum > 0 && m.kmax > 1 && m.kmax > m.ksum / 5;
  return m;
}

}  // namespace qztimelag

#endif
