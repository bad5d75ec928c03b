// Test helpers for the asymmetric-rotor plug-ins: levels built the way the
// host builds them (Hamilt, the host's solver, dominant label, Assign), an
// Inten caller that sets the Boltzmann reference like the host's first call,
// and an independent rigid-rotor reference (operator matrices and a Jacobi
// diagonalisation that share no code with the plug-ins or the host solver).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace kestrel::test {

struct ModelLevel {
  double energy = 0.0;
  std::vector<double> vec;
  std::vector<int> qn;  // block values, then labels
  int rank = 0;
};

// Levels of one block in ascending energy, labelled as the host does.
inline std::vector<ModelLevel> BuildBlockLevels(const LoadedPlugin &pl, std::vector<double> c,
                                                std::vector<int> blk) {
  const int n = pl.HamSize(0, blk.data());
  const int nG = pl.QNnumG(0);
  const int nB = pl.QNnumB(0);
  std::vector<ModelLevel> out;
  if (n <= 0) return out;
  RowMatrix m(n);
  LabelRows labels(n, nB);
  pl.Hamilt(0, c.data(), blk.data(), m.get(), labels.get());
  std::vector<double> d(n), e(n);
  kestrel::tred2(m.get(), n, d.data(), e.data());
  kestrel::tqli(d.data(), e.data(), n, m.get());
  std::vector<int> order(n);
  kestrel::indexx(n, d.data(), order.data());
  for (int r = 0; r < n; r++) {
    const int k = order[r];
    int dominant = 0;
    double best = 0.0;
    for (int i = 0; i < n; i++) {
      if (std::fabs(m.at(i, k)) > best) {
        best = std::fabs(m.at(i, k));
        dominant = i;
      }
    }
    ModelLevel level;
    level.energy = d[k];
    level.rank = r;
    level.qn.assign(blk.begin(), blk.begin() + nG);
    for (int j = 0; j < nB; j++) level.qn.push_back(labels.rows[dominant][j]);
    for (int i = 0; i < n; i++) level.vec.push_back(m.at(i, k));
    pl.Assign(0, level.vec.data(), level.qn.data(), r);
    out.push_back(level);
  }
  return out;
}

// Every level of the state, block by block over the plug-in's sequence.
inline std::vector<ModelLevel> BuildStateLevels(const LoadedPlugin &pl,
                                                const std::vector<double> &c,
                                                std::vector<double> p) {
  std::vector<int> blk(static_cast<size_t>(pl.QNnumG(0)), 0);
  pl.StartQN(0, blk.data());
  std::vector<ModelLevel> all;
  do {
    for (auto &l : BuildBlockLevels(pl, c, blk)) all.push_back(l);
    pl.NextQN(0, blk.data(), p.data());
  } while (pl.ContQN(0, blk.data(), p.data()));
  return all;
}

// Calls Inten as the host does within one simulation: the first call (flag
// 0) carries the reference level as the lower one.
class IntenCaller {
 public:
  IntenCaller(const LoadedPlugin &pl, std::vector<double> p, const ModelLevel &reference)
      : pl_(pl), p_(std::move(p)) {
    ModelLevel ref = reference;
    float s = 0.0f;
    pl_.Inten(&counter, &flag_, p_.data(), ref.energy, 0, ref.vec.data(), ref.qn.data(), ref.energy,
              0, ref.vec.data(), ref.qn.data(), &s);
    counter = 0;
  }
  float operator()(const ModelLevel &lo, const ModelLevel &up, double eUpShift = 0.0) {
    ModelLevel l = lo, u = up;
    float s = -1.0f;
    flag_ = 1;
    pl_.Inten(&counter, &flag_, p_.data(), l.energy, 0, l.vec.data(), l.qn.data(),
              u.energy + eUpShift, 0, u.vec.data(), u.qn.data(), &s);
    return s;
  }
  int counter = 0;

 private:
  const LoadedPlugin &pl_;
  std::vector<double> p_;
  int flag_ = 0;
};

inline const ModelLevel &LowestLevel(const std::vector<ModelLevel> &levels) {
  return *std::min_element(levels.begin(), levels.end(),
                           [](const auto &a, const auto &b) { return a.energy < b.energy; });
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, ascending.
inline std::vector<double> JacobiEigenvalues(std::vector<std::vector<double>> a) {
  const size_t n = a.size();
  for (int sweep = 0; sweep < 100; sweep++) {
    double off = 0.0;
    for (size_t p = 0; p < n; p++)
      for (size_t q = p + 1; q < n; q++) off += a[p][q] * a[p][q];
    // Converged to rounding: the off-diagonal mass no longer moves the
    // eigenvalues at the 1e-12 level the tests compare.
    if (off < 1e-26) break;
    for (size_t p = 0; p < n; p++) {
      for (size_t q = p + 1; q < n; q++) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
        for (size_t k = 0; k < n; k++) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = cs * akp - sn * akq;
          a[k][q] = sn * akp + cs * akq;
        }
        for (size_t k = 0; k < n; k++) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = cs * apk - sn * aqk;
          a[q][k] = sn * apk + cs * aqk;
        }
      }
    }
  }
  std::vector<double> ev(n);
  for (size_t i = 0; i < n; i++) ev[i] = a[i][i];
  std::sort(ev.begin(), ev.end());
  return ev;
}

// Rigid-rotor levels of one J, from H = A Ja^2 + B Jb^2 + C Jc^2 built as
// products of the angular-momentum matrices in |J K> (a = z, b = x, c = y).
inline std::vector<double> RigidRotorLevels(int j, double a, double b, double c) {
  const size_t n = static_cast<size_t>(2 * j + 1);
  using Mat = std::vector<std::vector<double>>;
  Mat jz(n, std::vector<double>(n, 0.0)), jp = jz, jm = jz;
  for (size_t i = 0; i < n; i++) {
    const double k = static_cast<double>(i) - j;
    jz[i][i] = k;
    if (i + 1 < n) {
      const double up = std::sqrt(j * (j + 1.0) - k * (k + 1.0));
      jp[i + 1][i] = up;  // J+ |K> = up |K+1>
      jm[i][i + 1] = up;
    }
  }
  auto mul = [n](const Mat &x, const Mat &y) {
    Mat r(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; i++)
      for (size_t k = 0; k < n; k++)
        for (size_t l = 0; l < n; l++) r[i][l] += x[i][k] * y[k][l];
    return r;
  };
  const Mat pp = mul(jp, jp), mm = mul(jm, jm), pm = mul(jp, jm), mp = mul(jm, jp),
            zz = mul(jz, jz);
  Mat h(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; i++) {
    for (size_t l = 0; l < n; l++) {
      const double jx2 = 0.25 * (pp[i][l] + mm[i][l] + pm[i][l] + mp[i][l]);
      const double jy2 = -0.25 * (pp[i][l] + mm[i][l] - pm[i][l] - mp[i][l]);
      h[i][l] = a * zz[i][l] + b * jx2 + c * jy2;
    }
  }
  return JacobiEigenvalues(h);
}

}  // namespace kestrel::test
