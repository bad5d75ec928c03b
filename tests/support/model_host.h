// Test helper: the host's level building and Inten pair loop, reduced to
// what a plug-in sees, so model tests drive a plug-in end to end without the
// engine document: the counting pass over the blocks, the host's
// eigen-solver, labels from the dominant basis function, Assign, the lowest
// ground level kept first, and the Inten flag protocol. It also holds an
// independent rigid-rotor reference that shares no code with the plug-ins or
// the host's solver.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace kestrel::test {

struct HostLevel {
  double energy = 0.0;
  std::vector<double> vector;
  std::vector<int> qn;  // block values, then labels
};

// Block vectors of the counting pass: StartQN, then NextQN while ContQN says
// so (the first block always counts). Stops after max_blocks so a sequence
// that never ends shows as a full list instead of a hang.
inline std::vector<std::vector<int>> CountingPassBlocks(const LoadedPlugin &plugin, int type,
                                                        std::vector<double> &params,
                                                        std::size_t max_blocks) {
  const int ng = plugin.QNnumG(type);
  std::vector<int> blk(static_cast<std::size_t>(ng > 0 ? ng : 1), 0);
  std::vector<std::vector<int>> blocks;
  plugin.StartQN(type, blk.data());
  do {
    blocks.push_back(blk);
    plugin.NextQN(type, blk.data(), params.data());
  } while (plugin.ContQN(type, blk.data(), params.data()) != 0 && blocks.size() < max_blocks);
  return blocks;
}

// The levels of one block in ascending energy, labelled as the host labels
// them: block values, then the labels of the basis function with the largest
// component, then Assign with the level's rank in the block.
inline std::vector<HostLevel> BlockLevels(const LoadedPlugin &plugin, int type,
                                          std::vector<double> constants, std::vector<int> blk) {
  const int n = plugin.HamSize(type, blk.data());
  const int ng = plugin.QNnumG(type);
  const int nb = plugin.QNnumB(type);
  std::vector<HostLevel> levels;
  if (n <= 0) return levels;
  const SolvedBlock b = SolveBlock(plugin, type, constants.data(), blk.data(), n);
  for (int r = 0; r < n; r++) {
    const int k = b.order[r];
    int dominant = 0;
    double best = 0.0;
    for (int i = 0; i < n; i++) {
      if (std::fabs(b.m.rows[i][k]) > best) {
        best = std::fabs(b.m.rows[i][k]);
        dominant = i;
      }
    }
    HostLevel level;
    level.energy = b.energy[k];
    level.vector.resize(n);
    for (int i = 0; i < n; i++) level.vector[i] = b.m.rows[i][k];
    level.qn.assign(blk.begin(), blk.begin() + ng);
    level.qn.insert(level.qn.end(), b.labels.rows[dominant], b.labels.rows[dominant] + nb);
    plugin.Assign(type, level.vector.data(), level.qn.data(), r);
    levels.push_back(std::move(level));
  }
  return levels;
}

// The ground state's list keeps its lowest level first, as the host keeps it,
// so that the first Inten call of a pair loop carries the Boltzmann
// reference; other states keep the building order.
enum class LevelOrder { kAsBuilt, kLowestFirst };

constexpr std::size_t kWholeBlockSequence = std::numeric_limits<std::size_t>::max();

// Every level of one state, block by block over the counting pass (at most
// max_blocks blocks). With kLowestFirst a level below the current first one
// swaps places with it as it is built, which is how the host reorders, so the
// other levels end where the host puts them too.
inline std::vector<HostLevel> BuildHostLevels(const LoadedPlugin &plugin, int type,
                                              const std::vector<double> &constants,
                                              std::vector<double> params, LevelOrder order,
                                              std::size_t max_blocks = kWholeBlockSequence) {
  std::vector<HostLevel> levels;
  for (const std::vector<int> &blk : CountingPassBlocks(plugin, type, params, max_blocks)) {
    for (HostLevel &level : BlockLevels(plugin, type, constants, blk)) {
      levels.push_back(std::move(level));
      if (order == LevelOrder::kLowestFirst && levels.back().energy < levels.front().energy)
        std::swap(levels.front(), levels.back());
    }
  }
  return levels;
}

inline const HostLevel &LowestLevel(const std::vector<HostLevel> &levels) {
  return *std::min_element(levels.begin(), levels.end(),
                           [](const auto &a, const auto &b) { return a.energy < b.energy; });
}

// Strengths of every (lower, upper) pair in the host's loop order, lower
// major, with the initialised flag cleared before the first call and set
// after each. upper_offset is added to every upper energy (the band origin in
// an electronic spectrum, 0 in a microwave one). The strength cell is
// poisoned before each call so a plug-in that fails to reset it shows.
struct PairSweep {
  std::vector<float> strength;  // [lower * nUpper + upper]
  int counter = 0;
  float max_strength = 0.0f;
};

inline PairSweep SweepPairs(const LoadedPlugin &plugin, std::vector<double> &params, int lower_type,
                            std::vector<HostLevel> &lower, int upper_type,
                            std::vector<HostLevel> &upper, double upper_offset) {
  PairSweep sweep;
  sweep.strength.resize(lower.size() * upper.size());
  int initialised = 0;
  for (std::size_t g = 0; g < lower.size(); g++) {
    for (std::size_t x = 0; x < upper.size(); x++) {
      float s = -1.0f;
      plugin.Inten(&sweep.counter, &initialised, params.data(), lower[g].energy, lower_type,
                   lower[g].vector.data(), lower[g].qn.data(), upper[x].energy + upper_offset,
                   upper_type, upper[x].vector.data(), upper[x].qn.data(), &s);
      initialised = 1;
      sweep.strength[g * upper.size() + x] = s;
      if (s > sweep.max_strength) sweep.max_strength = s;
    }
  }
  return sweep;
}

struct HostLine {
  std::size_t ground = 0;
  std::size_t excited = 0;
  double frequency = 0.0;  // excited minus ground energy, without the band origin
  float strength = 0.0f;
};

// The lines of a full pair sweep, that is the pairs with a positive strength;
// in microwave mode pass the ground levels and type as the excited ones and
// te = 0.
inline std::vector<HostLine> HostSticks(const LoadedPlugin &plugin, std::vector<double> params,
                                        int ground_type, std::vector<HostLevel> &ground,
                                        int excited_type, std::vector<HostLevel> &excited,
                                        double te) {
  const PairSweep sweep =
      SweepPairs(plugin, params, ground_type, ground, excited_type, excited, te);
  std::vector<HostLine> lines;
  for (std::size_t g = 0; g < ground.size(); g++) {
    for (std::size_t x = 0; x < excited.size(); x++) {
      const float s = sweep.strength[g * excited.size() + x];
      if (s > 0.0f) lines.push_back({g, x, excited[x].energy - ground[g].energy, s});
    }
  }
  return lines;
}

// Calls Inten for single pairs of state type 0 as the host does within one
// simulation: the first call (flag 0) carries the reference level as the
// lower one, and only the calls after it count.
class IntenCaller {
 public:
  IntenCaller(const LoadedPlugin &plugin, std::vector<double> params, const HostLevel &reference)
      : plugin_(plugin), params_(std::move(params)) {
    // Inten takes writable arrays; the caller's levels stay untouched.
    HostLevel ref = reference;
    float s = 0.0f;
    plugin_.Inten(&counter, &flag_, params_.data(), ref.energy, 0, ref.vector.data(), ref.qn.data(),
                  ref.energy, 0, ref.vector.data(), ref.qn.data(), &s);
    counter = 0;
  }
  float operator()(const HostLevel &lower, const HostLevel &upper, double upper_shift = 0.0) {
    HostLevel lo = lower, up = upper;
    float s = -1.0f;
    flag_ = 1;
    plugin_.Inten(&counter, &flag_, params_.data(), lo.energy, 0, lo.vector.data(), lo.qn.data(),
                  up.energy + upper_shift, 0, up.vector.data(), up.qn.data(), &s);
    return s;
  }
  int counter = 0;

 private:
  const LoadedPlugin &plugin_;
  std::vector<double> params_;
  int flag_ = 0;
};

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, ascending.
inline std::vector<double> JacobiEigenvalues(std::vector<std::vector<double>> a) {
  const std::size_t n = a.size();
  for (int sweep = 0; sweep < 100; sweep++) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; p++)
      for (std::size_t q = p + 1; q < n; q++) off += a[p][q] * a[p][q];
    double all = off;
    for (std::size_t p = 0; p < n; p++) all += a[p][p] * a[p][p];
    // Converged once the off-diagonal weight is rounding noise of the whole
    // and below 1e-26 outright: the eigenvalues then move far less than the
    // tests' tolerances, for small matrices and for large J alike.
    if (off <= std::min(1e-30 * all, 1e-26)) break;
    for (std::size_t p = 0; p < n; p++) {
      for (std::size_t q = p + 1; q < n; q++) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
        for (std::size_t k = 0; k < n; k++) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = cs * akp - sn * akq;
          a[k][q] = sn * akp + cs * akq;
        }
        for (std::size_t k = 0; k < n; k++) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = cs * apk - sn * aqk;
          a[q][k] = sn * apk + cs * aqk;
        }
      }
    }
  }
  std::vector<double> ev(n);
  for (std::size_t i = 0; i < n; i++) ev[i] = a[i][i];
  std::sort(ev.begin(), ev.end());
  return ev;
}

// Rigid-rotor levels of one J, from H = A Ja^2 + B Jb^2 + C Jc^2 built as
// products of the angular-momentum matrices in |J K> (a = z, b = x, c = y),
// independently of any plug-in's matrix and of the host's solver.
inline std::vector<double> RigidRotorLevels(int j, double a, double b, double c) {
  const std::size_t n = static_cast<std::size_t>(2 * j + 1);
  using Mat = std::vector<std::vector<double>>;
  Mat jz(n, std::vector<double>(n, 0.0)), jp = jz, jm = jz;
  for (std::size_t i = 0; i < n; i++) {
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
    for (std::size_t i = 0; i < n; i++)
      for (std::size_t k = 0; k < n; k++)
        for (std::size_t l = 0; l < n; l++) r[i][l] += x[i][k] * y[k][l];
    return r;
  };
  const Mat pp = mul(jp, jp), mm = mul(jm, jm), pm = mul(jp, jm), mp = mul(jm, jp),
            zz = mul(jz, jz);
  Mat h(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; i++) {
    for (std::size_t l = 0; l < n; l++) {
      const double jx2 = 0.25 * (pp[i][l] + mm[i][l] + pm[i][l] + mp[i][l]);
      const double jy2 = -0.25 * (pp[i][l] + mm[i][l] - pm[i][l] - mp[i][l]);
      h[i][l] = a * zz[i][l] + b * jx2 + c * jy2;
    }
  }
  return JacobiEigenvalues(h);
}

}  // namespace kestrel::test
