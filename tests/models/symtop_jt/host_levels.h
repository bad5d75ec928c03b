// The host's level and stick-list loops, reduced to what a plug-in sees, so
// the symtop_jt tests and benchmark can drive the plug-in end to end without
// the engine's document: counting and building passes over the blocks, the
// host's eigen-solver, labels from the dominant basis function, Assign, the
// lowest ground level kept first, and Inten over every pair.
#pragma once

#include <cmath>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace kestrel::test {

struct HostLevel {
  double energy = 0.0;
  std::vector<double> vector;
  std::vector<int> qn;  // block values, then labels
};

inline std::vector<HostLevel> BuildHostLevels(const LoadedPlugin &p, int type,
                                              std::vector<double> c, std::vector<double> params,
                                              bool lowestFirst) {
  const int nG = p.QNnumG(type);
  const int nB = p.QNnumB(type);
  std::vector<int> blk(static_cast<size_t>(nG) + 1, 0);
  p.StartQN(type, blk.data());
  size_t total = 0;
  do {
    total += static_cast<size_t>(p.HamSize(type, blk.data()));
    p.NextQN(type, blk.data(), params.data());
  } while (p.ContQN(type, blk.data(), params.data()));

  std::vector<HostLevel> levels;
  levels.reserve(total);
  p.StartQN(type, blk.data());
  while (levels.size() < total) {
    const int n = p.HamSize(type, blk.data());
    if (n > 0) {
      RowMatrix m(n);
      LabelRows labels(n, nB);
      p.Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
      std::vector<double> d(n), e(n);
      std::vector<int> order(n);
      kestrel::tred2(m.get(), n, d.data(), e.data());
      kestrel::tqli(d.data(), e.data(), n, m.get());
      kestrel::indexx(n, d.data(), order.data());
      for (int r = 0; r < n; r++) {
        const int k = order[r];
        int best = 0;
        double bestAbs = 0.0;
        for (int i = 0; i < n; i++) {
          if (std::fabs(m.at(i, k)) > bestAbs) {
            bestAbs = std::fabs(m.at(i, k));
            best = i;
          }
        }
        HostLevel level;
        level.energy = d[k];
        level.qn.assign(blk.begin(), blk.begin() + nG);
        level.qn.insert(level.qn.end(), labels.rows[best], labels.rows[best] + nB);
        for (int i = 0; i < n; i++) level.vector.push_back(m.at(i, k));
        p.Assign(type, level.vector.data(), level.qn.data(), r);
        levels.push_back(std::move(level));
        if (lowestFirst && levels.size() > 1 && levels.back().energy < levels.front().energy)
          std::swap(levels.front(), levels.back());
      }
    }
    p.NextQN(type, blk.data(), params.data());
  }
  return levels;
}

struct HostLine {
  size_t ground = 0;
  size_t excited = 0;
  double frequency = 0.0;  // excited minus ground energy, without Te
  float strength = 0.0f;
};

// Every ground x excited pair offered to Inten, as the host does; in
// microwave mode pass the ground levels and type as the excited ones and
// te = 0.
inline std::vector<HostLine> HostSticks(const LoadedPlugin &p, std::vector<double> params,
                                        int groundType, std::vector<HostLevel> &ground,
                                        int excitedType, std::vector<HostLevel> &excited,
                                        double te) {
  std::vector<HostLine> lines;
  int counter = 0;
  int flag = 0;
  for (size_t g = 0; g < ground.size(); g++) {
    for (size_t x = 0; x < excited.size(); x++) {
      float s = -1.0f;
      p.Inten(&counter, &flag, params.data(), ground[g].energy, groundType, ground[g].vector.data(),
              ground[g].qn.data(), excited[x].energy + te, excitedType, excited[x].vector.data(),
              excited[x].qn.data(), &s);
      flag = 1;
      if (s > 0.0f) lines.push_back({g, x, excited[x].energy - ground[g].energy, s});
    }
  }
  return lines;
}

}  // namespace kestrel::test
