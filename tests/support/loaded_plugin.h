// Test helper: a model plug-in opened straight with dlopen, bypassing the
// document, so plug-in tests do not depend on the host's model binding.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

#include "numerics/eigen.h"
#include "plugin_api/kestrel_plugin.h"

namespace kestrel::test {

inline std::string PluginPath(const std::string &name) {
  return std::string(KESTREL_PLUGIN_DIR) + "/" + name + ".so";
}

struct LoadedPlugin {
  void *handle = nullptr;
  std::string error;
#define KESTREL_LOADED_FIELD_(ret, name, params) Kestrel##name##Fn name = nullptr;
  KESTREL_PLUGIN_EXPORTS(KESTREL_LOADED_FIELD_)
#undef KESTREL_LOADED_FIELD_

  explicit LoadedPlugin(const std::string &path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = dlerror();
      return;
    }
#define KESTREL_LOADED_BIND_(ret, name, params) Bind(name, #name);
    KESTREL_PLUGIN_EXPORTS(KESTREL_LOADED_BIND_)
#undef KESTREL_LOADED_BIND_
  }
  ~LoadedPlugin() {
    if (handle) dlclose(handle);
  }
  LoadedPlugin(const LoadedPlugin &) = delete;
  LoadedPlugin &operator=(const LoadedPlugin &) = delete;

  bool ok() const { return handle != nullptr && error.empty(); }

  // Default constants and parameters of a state type.
  std::vector<double> DefaultConstants(int type) const {
    std::vector<double> c(static_cast<size_t>(ConNum(type)) + 1, 0.0);
    InitCo(type, c.data());
    c.pop_back();
    return c;
  }
  std::vector<double> DefaultParams() const {
    std::vector<double> p(static_cast<size_t>(ParNum()), 0.0);
    InitPa(p.data());
    return p;
  }

 private:
  template <typename Fn>
  void Bind(Fn &fn, const char *name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn && error.empty()) error = std::string("missing export ") + name;
  }
};

// A dense n x n matrix with the row-pointer layout the contract uses.
struct RowMatrix {
  int n;
  std::vector<double> storage;
  std::vector<double *> rows;
  explicit RowMatrix(int size)
      : n(size), storage(static_cast<size_t>(size) * size, 0.0), rows(size) {
    for (int i = 0; i < n; i++) rows[i] = storage.data() + static_cast<size_t>(i) * n;
  }
  double **get() { return rows.data(); }
  double &at(int i, int j) { return rows[i][j]; }
};

// Label rows: n rows of width ints.
struct LabelRows {
  std::vector<int> storage;
  std::vector<int *> rows;
  LabelRows(int n, int width)
      : storage(static_cast<size_t>(n) * (width > 0 ? width : 1), 0), rows(n) {
    const int w = width > 0 ? width : 1;
    for (int i = 0; i < n; i++) rows[i] = storage.data() + static_cast<size_t>(i) * w;
  }
  int **get() { return rows.data(); }
};

// One block's Hamiltonian diagonalised by the host's own solver: the
// eigenvectors are the columns of m, order lists them by ascending energy.
struct SolvedBlock {
  RowMatrix m;
  LabelRows labels;
  std::vector<double> energy;
  std::vector<int> order;
};

// n must be the block's HamSize (positive).
inline SolvedBlock SolveBlock(const LoadedPlugin &p, int type, double *c, int *blk, int n) {
  SolvedBlock b{RowMatrix(n), LabelRows(n, p.QNnumB(type)), std::vector<double>(n),
                std::vector<int>(n)};
  p.Hamilt(type, c, blk, b.m.get(), b.labels.get());
  std::vector<double> e(n);
  kestrel::tred2(b.m.get(), n, b.energy.data(), e.data());
  kestrel::tqli(b.energy.data(), e.data(), n, b.m.get());
  kestrel::indexx(n, b.energy.data(), b.order.data());
  return b;
}

// Eigenvalues of one block, ascending, through the host's own solver.
inline std::vector<double> BlockEigenvalues(const LoadedPlugin &p, int type, double *c,
                                            std::vector<int> &blk) {
  const int n = p.HamSize(type, blk.data());
  if (n <= 0) return {};
  const SolvedBlock b = SolveBlock(p, type, c, blk.data(), n);
  std::vector<double> sorted(n);
  for (int i = 0; i < n; i++) sorted[i] = b.energy[b.order[i]];
  return sorted;
}

}  // namespace kestrel::test
