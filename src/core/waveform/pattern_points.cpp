/*
 * Reads user-typed point lists and evaluates Bézier curves over their y values. The text readers
 * turn strings into numbers, and BezierYValues keeps every second number as a control ordinate. Up
 * to kDeCasteljauMaxPoints control points, BezierAt uses De Casteljau and BezierPreviewFill uses
 * precomputed Bernstein weights; above that limit both use a sum centred on the largest weight.
 * The `work` and `ratios` vectors are caller-owned scratch buffers that can be reused between
 * calls.
 */
#include "waveform/pattern_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/numbers.h"
#include "common/unit_shapes.h"

namespace voltaris {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// Blanks of the comma-text reader: every control character and the space.
bool IsBlank(char c) { return c > 0 && c <= ' '; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// A number is any run of digits, signs, dots and E; every other character ends it. Runs that
// SafeStrToF reads as NaN are dropped, so "(0, 1.5) x 2" gives 0, 1.5, 2.
std::vector<double> ExtractBezierNumbers(std::string_view text) {
  std::vector<double> out;
  size_t start = 0;
  auto flush = [&](size_t end) {
    if (end > start) {
      const double v = SafeStrToF(text.substr(start, end - start), kNaN);
      if (!std::isnan(v)) out.push_back(v);
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsNumberChar(text[i])) continue;
    flush(i);
    start = i + 1;
  }
  flush(text.size());
  return out;
}

// Brackets are stripped, then commas and blanks separate the items. Each item is read with a
// fallback of 0, so the count matches the items, empty ones included: "[1, ,2]" gives the items
// "1", "" and "2".
std::vector<double> ReadPreviewBezierNumbers(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '[' && c != ']') s.push_back(c);

  std::vector<std::string_view> items;
  const std::string_view v = s;
  size_t p = 0;
  while (p < v.size() && IsBlank(v[p])) ++p;
  while (p < v.size()) {
    const size_t b = p;
    while (p < v.size() && !IsBlank(v[p]) && v[p] != ',') ++p;
    items.push_back(v.substr(b, p - b));
    while (p < v.size() && IsBlank(v[p])) ++p;
    if (p < v.size() && v[p] == ',') {
      if (p + 1 == v.size()) items.emplace_back();  // a trailing comma closes an empty item
      do ++p;
      while (p < v.size() && IsBlank(v[p]));
    }
  }

  std::vector<double> out;
  out.reserve(items.size());
  for (std::string_view item : items) out.push_back(SafeStrToF(TrimBlanks(item), 0.0));
  return out;
}

// The numbers are x,y pairs: {0, 1, 0.5, 3} gives {1, 3}. Fewer than two pairs, or an odd count,
// gives an empty result.
std::vector<double> BezierYValues(const std::vector<double>& numbers) {
  std::vector<double> ys;
  if (numbers.size() < 4 || numbers.size() % 2 != 0) return ys;
  ys.reserve(numbers.size() / 2);
  for (size_t k = 1; k < numbers.size(); k += 2) ys.push_back(numbers[k]);
  return ys;
}

// Interpolates in place, level by level. After n-1 passes, work[0] holds the curve value at u, and
// `work` is overwritten on every call.
double BezierDeCasteljauAt(const std::vector<double>& ys, double u, std::vector<double>& work) {
  work.assign(ys.begin(), ys.end());
  const size_t n = work.size();
  for (size_t r = 1; r < n; ++r)
    for (size_t k = 0; k + r < n; ++k) work[k] = (1.0 - u) * work[k] + u * work[k + 1];
  return work[0];
}

// Each weight is kept relative to the peak weight of 1 and the sum is divided by sumW, so
// binomials and powers of high degree never form whole. For d=3, ratios is {3, 1, 1/3, 1/3, 1, 3}.
double BezierPeakSumAt(const std::vector<double>& ys, double u, std::vector<double>& ratios) {
  const size_t n = ys.size();
  if (n == 1 || u <= 0) return ys.front();
  if (u >= 1) return ys.back();
  const size_t d = n - 1;
  // The ratios of neighbouring binomial coefficients, C(d, k+1)/C(d, k) = (d-k)/(k+1) and
  // C(d, k-1)/C(d, k) = k/(d-k+1), depend on the degree alone: kept between calls.
  if (ratios.size() != 2 * d) {
    ratios.resize(2 * d);
    for (size_t k = 0; k < d; ++k) {
      ratios[k] = static_cast<double>(d - k) / static_cast<double>(k + 1);
      ratios[d + k] = static_cast<double>(k + 1) / static_cast<double>(d - k);
    }
  }
  const double s = 1.0 - u;
  const double up = u / s, down = s / u;
  // The largest weight sits at floor((d+1)u); from there the weights fall off on either
  // side, faster and faster, so the sum stops once a weight is negligible beside the sum.
  const size_t m = std::min(static_cast<size_t>(u * static_cast<double>(d + 1)), d);
  constexpr double kNegligible = 1e-18;
  double sumW = 1.0, sumWY = ys[m], w = 1.0;
  // Going up, each step multiplies by C(d,k+1)/C(d,k) times u/(1-u), which gives the weight of
  // ys[k+1].
  for (size_t k = m; k < d; ++k) {
    w *= ratios[k] * up;
    sumW += w;
    sumWY += w * ys[k + 1];
    if (w < kNegligible * sumW) break;
  }
  w = 1.0;
  // Going down, each step uses ratios[d+k-1] = k/(d-k+1) times (1-u)/u, which gives the weight of
  // ys[k-1].
  for (size_t k = m; k > 0; --k) {
    w *= ratios[d + k - 1] * down;
    sumW += w;
    sumWY += w * ys[k - 1];
    if (w < kNegligible * sumW) break;
  }
  return sumWY / sumW;
}

double BezierAt(const std::vector<double>& ys, double u, std::vector<double>& work) {
  return ys.size() <= kDeCasteljauMaxPoints ? BezierDeCasteljauAt(ys, u, work) : BezierPeakSumAt(ys, u, work);
}

std::vector<double> BernsteinWeights(const std::vector<double>& ys) {
  std::vector<double> w(ys.size());
  const size_t d = ys.empty() ? 0 : ys.size() - 1;
  // binom moves from C(d,k-1) to C(d,k) by multiplying by (d-k+1)/k. For d=3 the weights are 1, 3,
  // 3, 1 times the ys.
  double binom = 1.0;  // C(d, k), exact for the degrees a user types
  for (size_t k = 0; k < ys.size(); ++k) {
    if (k > 0) binom = binom * static_cast<double>(d - k + 1) / static_cast<double>(k);
    w[k] = binom * ys[k];
  }
  return w;
}

double BernsteinAt(const std::vector<double>& w, double u) {
  const size_t n = w.size();
  if (n == 0) return 0.0;
  if (n == 1) return w[0];
  const size_t d = n - 1;
  const double s = 1.0 - u;
  // sum over k of w_k u^k s^(d-k), with s applied once per remaining degree.
  double uk = 1.0;
  // For d=2 this evaluates to w0·s² + w1·u·s + w2·u².
  double q = w[0] * s;
  for (size_t k = 1; k < d; ++k) {
    uk *= u;
    q = (q + uk * w[k]) * s;
  }
  return q + uk * u * w[d];
}

void BernsteinFill(const std::vector<double>& w, const double* u, double* out, size_t count) {
  const size_t n = w.size();
  if (n <= 2) {
    for (size_t i = 0; i < count; ++i) out[i] = BernsteinAt(w, u[i]);
    return;
  }
  const size_t d = n - 1;
  // Runs eight points per block so that each w[k] is read once for all eight. Lanes past `count`
  // are given u=0 and are never written back.
  constexpr size_t kLanes = 8;
  for (size_t i0 = 0; i0 < count; i0 += kLanes) {
    const size_t m = std::min(kLanes, count - i0);
    double uu[kLanes], s[kLanes], uk[kLanes], q[kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      uu[j] = j < m ? u[i0 + j] : 0.0;
      s[j] = 1.0 - uu[j];
      uk[j] = 1.0;
      q[j] = w[0] * s[j];
    }
    for (size_t k = 1; k < d; ++k) {
      const double wk = w[k];
      for (size_t j = 0; j < kLanes; ++j) {
        uk[j] *= uu[j];
        q[j] = (q[j] + uk[j] * wk) * s[j];
      }
    }
    for (size_t j = 0; j < m; ++j) out[i0 + j] = q[j] + uk[j] * uu[j] * w[d];
  }
}

double BezierBernsteinAt(const std::vector<double>& ys, double u) { return BernsteinAt(BernsteinWeights(ys), u); }

void BezierPreviewFill(const std::vector<double>& ys, const double* u, double* out, size_t count) {
  if (ys.size() <= kDeCasteljauMaxPoints) {
    // The weights are built once per fill and shared by every point, and above the limit a single
    // ratios buffer serves the whole fill.
    BernsteinFill(BernsteinWeights(ys), u, out, count);
    return;
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < count; ++i) out[i] = BezierPeakSumAt(ys, u[i], ratios);
}

// Commas and semicolons separate the pieces, read with '.' as the decimal mark. Empty or
// unreadable pieces are skipped, and each value is clamped to [0, 1]: "0.2; 1.5,, -3" gives 0.2,
// 1, 0.
std::vector<double> ParsePoints(std::string_view text) {
  std::vector<double> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != ';') continue;
    const std::string_view piece = TrimBlanks(text.substr(start, i - start));
    start = i + 1;
    double value = 0.0;
    if (!piece.empty() && TryParseFloat(piece, '.', value)) out.push_back(Clamp01(value));
  }
  return out;
}

}  // namespace voltaris
