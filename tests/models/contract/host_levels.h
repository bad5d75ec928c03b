// Test helper: levels and line strengths obtained from a plug-in the way the
// host obtains them (block passes, host eigen-solver, dominant-component
// labels, Assign, lowest ground level first, the Inten flag protocol), but
// without the engine document, so model tests stay independent of it.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/eigen.h"
#include "support/loaded_plugin.h"

namespace kestrel::test {

struct HostLevel {
  double energy = 0.0;
  std::vector<double> vector;
  std::vector<int> qn;  // block values, then labels
};

// Block vectors of the counting pass: StartQN, then HamSize/NextQN while
// ContQN says so (the first block always counts). Stops after max_blocks so a
// sequence that never ends shows as a full list instead of a hang.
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

// The levels of the first max_blocks blocks of one state, built as the host
// builds them. The lowest level is moved to index 0 as the host does for the
// ground state, so a pair sweep's first Inten call carries the lowest energy.
inline std::vector<HostLevel> BuildHostLevels(const LoadedPlugin &plugin, int type,
                                              std::vector<double> &constants,
                                              std::vector<double> &params, std::size_t max_blocks) {
  const int ng = plugin.QNnumG(type);
  const int nb = plugin.QNnumB(type);
  std::vector<HostLevel> levels;
  const auto blocks = CountingPassBlocks(plugin, type, params, max_blocks);
  for (auto blk : blocks) {
    const int n = plugin.HamSize(type, blk.data());
    if (n <= 0) continue;
    RowMatrix m(n);
    LabelRows labels(n, nb);
    plugin.Hamilt(type, constants.data(), blk.data(), m.get(), labels.get());
    std::vector<double> d(n), e(n);
    std::vector<int> order(n);
    kestrel::tred2(m.get(), n, d.data(), e.data());
    kestrel::tqli(d.data(), e.data(), n, m.get());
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
      HostLevel level;
      level.energy = d[k];
      level.vector.resize(n);
      for (int i = 0; i < n; i++) level.vector[i] = m.at(i, k);
      level.qn.assign(blk.begin(), blk.begin() + ng);
      for (int q = 0; q < nb; q++) level.qn.push_back(labels.rows[dominant][q]);
      plugin.Assign(type, level.vector.data(), level.qn.data(), r);
      levels.push_back(std::move(level));
    }
  }
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < levels.size(); i++) {
    if (levels[i].energy < levels[lowest].energy) lowest = i;
  }
  if (!levels.empty()) std::swap(levels[0], levels[lowest]);
  return levels;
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

}  // namespace kestrel::test
