#include "numerics/degenerate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace kestrel {
namespace {

using Vec = std::vector<double>;
using std::size_t;

double Dot(const Vec &a, const Vec &b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

void Scale(Vec &a, double f) {
  for (double &x : a) x *= f;
}

// Eigen-decomposition of a small symmetric matrix (m x m, row-major) by
// cyclic Jacobi rotations: values in lambda, vectors in the columns of q.
void SmallEigen(std::vector<double> a, int m, Vec &lambda, std::vector<double> &q) {
  const auto um = static_cast<size_t>(m);
  q.assign(um * um, 0.0);
  for (size_t i = 0; i < um; ++i) q[i * um + i] = 1.0;
  auto at = [&](std::vector<double> &x, int r, int c) -> double & {
    return x[static_cast<size_t>(r) * um + static_cast<size_t>(c)];
  };
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (int r = 0; r < m; ++r)
      for (int c = 0; c < m; ++c) {
        all += at(a, r, c) * at(a, r, c);
        if (r != c) off += at(a, r, c) * at(a, r, c);
      }
    if (off <= 1e-32 * all || off == 0.0) break;
    for (int p = 0; p < m; ++p)
      for (int r = p + 1; r < m; ++r) {
        const double apr = at(a, p, r);
        if (apr == 0.0) continue;
        const double theta = (at(a, r, r) - at(a, p, p)) / (2.0 * apr);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < m; ++k) {
          const double akp = at(a, k, p), akr = at(a, k, r);
          at(a, k, p) = c * akp - s * akr;
          at(a, k, r) = s * akp + c * akr;
        }
        for (int k = 0; k < m; ++k) {
          const double apk = at(a, p, k), ark = at(a, r, k);
          at(a, p, k) = c * apk - s * ark;
          at(a, r, k) = s * apk + c * ark;
        }
        for (int k = 0; k < m; ++k) {
          const double qkp = at(q, k, p), qkr = at(q, k, r);
          at(q, k, p) = c * qkp - s * qkr;
          at(q, k, r) = s * qkp + c * qkr;
        }
      }
  }
  lambda.resize(um);
  for (int i = 0; i < m; ++i) lambda[static_cast<size_t>(i)] = at(a, i, i);
}

// Orthonormal basis of the span of the vectors, largest remaining norm
// first (modified Gram-Schmidt with pivoting); keeps at most rank vectors.
std::vector<Vec> Orthonormal(std::vector<Vec> vs, size_t rank) {
  std::vector<Vec> out;
  while (out.size() < rank && !vs.empty()) {
    size_t best = 0;
    double bestNorm = -1.0;
    for (size_t k = 0; k < vs.size(); ++k) {
      const double nk = Dot(vs[k], vs[k]);
      if (nk > bestNorm) {
        bestNorm = nk;
        best = k;
      }
    }
    if (!(bestNorm > 0.0)) break;
    Vec u = vs[best];
    Scale(u, 1.0 / std::sqrt(bestNorm));
    vs.erase(vs.begin() + static_cast<std::ptrdiff_t>(best));
    for (Vec &v : vs) {
      const double f = Dot(u, v);
      for (size_t i = 0; i < v.size(); ++i) v[i] -= f * u[i];
    }
    out.push_back(std::move(u));
  }
  return out;
}

// The vectors of an orthonormal basis w of a space that lie closest to the
// basis functions: the projection of the function with the largest share
// of the space (ties within 1e-9: the lower index), then the same in the
// rest of the space. Depends on the space alone, not on the basis w.
std::vector<Vec> ClosestToBasis(std::vector<Vec> w) {
  std::vector<Vec> out;
  while (!w.empty()) {
    const size_t n = w[0].size();
    size_t best = 0;
    double bestShare = -1.0;
    for (size_t i = 0; i < n; ++i) {
      double share = 0.0;
      for (const Vec &v : w) share += v[i] * v[i];
      if (share > bestShare * (1.0 + 1e-9) + 1e-300) {
        bestShare = share;
        best = i;
      }
    }
    Vec u(n, 0.0);
    for (const Vec &v : w)
      for (size_t i = 0; i < n; ++i) u[i] += v[best] * v[i];
    Scale(u, 1.0 / std::sqrt(Dot(u, u)));
    // What is left of the space: each vector less its part along u.
    std::vector<Vec> rest;
    for (Vec v : w) {
      const double f = Dot(u, v);
      for (size_t i = 0; i < n; ++i) v[i] -= f * u[i];
      rest.push_back(std::move(v));
    }
    out.push_back(std::move(u));
    w = Orthonormal(std::move(rest), w.size() - 1);
  }
  return out;
}

// The first component within 1e-6 of the largest size: the component whose
// sign is made positive, and the tie rule's key.
size_t Anchor(const Vec &v) {
  double largest = 0.0;
  for (double x : v) largest = std::max(largest, std::fabs(x));
  for (size_t i = 0; i < v.size(); ++i)
    if (std::fabs(v[i]) >= largest * (1.0 - 1e-6)) return i;
  return 0;
}

struct Chosen {
  Vec v;
  int parity = 0;      // +1 even, -1 odd, 0 no symmetry
  double energy = 0.0;  // v^T h v
  size_t anchor = 0;
};

double Rayleigh(const double *const *h, const Vec &v) {
  const size_t n = v.size();
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double hv = 0.0;
    for (size_t j = 0; j < n; ++j) hv += h[i][j] * v[j];
    s += v[i] * hv;
  }
  return s;
}

// Inside the space w of one parity (or of a set without symmetry): the
// eigenvectors of h projected on it where their eigenvalues are resolved,
// the vectors closest to the basis functions where they are not.
void SplitByEnergy(const double *const *h, const std::vector<Vec> &w, double gap, int parity,
                   std::vector<Chosen> &out) {
  const int q = static_cast<int>(w.size());
  if (q == 0) return;
  if (q == 1) {
    out.push_back({w[0], parity, 0.0, 0});
    return;
  }
  const auto uq = static_cast<size_t>(q);
  std::vector<double> hp(uq * uq, 0.0);
  std::vector<Vec> hw;
  for (const Vec &v : w) {
    Vec x(v.size(), 0.0);
    for (size_t i = 0; i < v.size(); ++i)
      for (size_t j = 0; j < v.size(); ++j) x[i] += h[i][j] * v[j];
    hw.push_back(std::move(x));
  }
  for (size_t a = 0; a < uq; ++a)
    for (size_t b = 0; b < uq; ++b) hp[a * uq + b] = 0.5 * (Dot(w[a], hw[b]) + Dot(w[b], hw[a]));
  Vec mu;
  std::vector<double> y;
  SmallEigen(hp, q, mu, y);
  std::vector<size_t> byEnergy(uq);
  std::iota(byEnergy.begin(), byEnergy.end(), size_t{0});
  std::sort(byEnergy.begin(), byEnergy.end(), [&](size_t a, size_t b) { return mu[a] < mu[b]; });
  auto vectorOf = [&](size_t col) {
    Vec v(w[0].size(), 0.0);
    for (size_t a = 0; a < uq; ++a)
      for (size_t i = 0; i < v.size(); ++i) v[i] += y[a * uq + col] * w[a][i];
    return v;
  };
  for (size_t s = 0; s < uq;) {
    size_t e = s + 1;
    while (e < uq && mu[byEnergy[e]] - mu[byEnergy[e - 1]] <= gap) ++e;
    std::vector<Vec> run;
    for (size_t k = s; k < e; ++k) run.push_back(vectorOf(byEnergy[k]));
    if (run.size() > 1) run = ClosestToBasis(Orthonormal(std::move(run), e - s));
    for (Vec &v : run) out.push_back({std::move(v), parity, 0.0, 0});
    s = e;
  }
}

}  // namespace

double DegenerateGap(double scale) { return kRoundingUnits * DBL_EPSILON * std::fabs(scale); }

std::vector<int> DegenerateSets(const double *d, const int *order, int n, double gap) {
  std::vector<int> first(static_cast<size_t>(std::max(n, 0)));
  for (int r = 0; r < n; ++r) {
    const bool joined = r > 0 && d[order[r]] - d[order[r - 1]] <= gap;
    first[static_cast<size_t>(r)] = joined ? first[static_cast<size_t>(r - 1)] : r;
  }
  return first;
}

bool FindMirror(const double *const *h, int n, const std::vector<int> &image,
                SignedMirror &mirror) {
  if (n <= 0 || static_cast<int>(image.size()) != n) return false;
  bool moves = false;
  for (int i = 0; i < n; ++i) {
    const int j = image[static_cast<size_t>(i)];
    if (j < 0 || j >= n || image[static_cast<size_t>(j)] != i) return false;
    moves |= j != i;
  }
  if (!moves) return false;
  double largest = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(h[i][j]));
  // The mirror elements are the same expressions evaluated at mirrored
  // projections, so they agree to a few units of rounding; a term that
  // breaks the symmetry shows as a difference well above that.
  const double tol = 64.0 * DBL_EPSILON * largest;
  std::vector<double> sign(static_cast<size_t>(n), 0.0);
  std::vector<int> part(static_cast<size_t>(n), -1);  // connected part of the block
  std::vector<int> stack;
  for (int root = 0; root < n; ++root) {
    if (sign[static_cast<size_t>(root)] != 0.0) continue;
    part[static_cast<size_t>(root)] = root;
    const double partner = sign[static_cast<size_t>(image[static_cast<size_t>(root)])];
    sign[static_cast<size_t>(root)] = partner != 0.0 ? partner : 1.0;
    stack.assign(1, root);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int pi = image[static_cast<size_t>(i)];
      for (int j = 0; j < n; ++j) {
        if (j == i || !(std::fabs(h[i][j]) > tol)) continue;
        const double mirrored = h[pi][image[static_cast<size_t>(j)]];
        if (!(std::fabs(mirrored) > tol)) return false;
        const double want =
            sign[static_cast<size_t>(i)] * ((h[i][j] > 0.0) == (mirrored > 0.0) ? 1.0 : -1.0);
        double &sj = sign[static_cast<size_t>(j)];
        if (sj == 0.0) {
          sj = want;
          part[static_cast<size_t>(j)] = root;
          stack.push_back(j);
        } else if (sj != want) {
          return false;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const int pi = image[static_cast<size_t>(i)];
    if (sign[static_cast<size_t>(i)] != sign[static_cast<size_t>(pi)]) return false;
    for (int j = 0; j < n; ++j) {
      const int pj = image[static_cast<size_t>(j)];
      const double r = sign[static_cast<size_t>(i)] * sign[static_cast<size_t>(j)] * h[pi][pj];
      if (!(std::fabs(r - h[i][j]) <= tol)) return false;
    }
  }
  mirror.joined.assign(static_cast<size_t>(n), 0);
  bool joins = false;
  for (int i = 0; i < n; ++i) {
    const int pi = image[static_cast<size_t>(i)];
    const bool j = pi != i && part[static_cast<size_t>(i)] == part[static_cast<size_t>(pi)];
    mirror.joined[static_cast<size_t>(i)] = j ? 1 : 0;
    joins |= j;
  }
  if (!joins) return false;
  mirror.image = image;
  mirror.sign = std::move(sign);
  return true;
}

int SettleDegenerateLevels(const double *const *h, int n, double **z, double *d, int *order,
                           const SignedMirror *mirror) {
  if (n < 2) return 0;
  if (mirror != nullptr && (mirror->image.size() != static_cast<size_t>(n) ||
                            mirror->sign.size() != static_cast<size_t>(n) ||
                            mirror->joined.size() != static_cast<size_t>(n)))
    mirror = nullptr;
  double scale = 0.0;
  for (int k = 0; k < n; ++k) scale = std::max(scale, std::fabs(d[k]));
  const double tight = DegenerateGap(scale);
  const double loose = mirror != nullptr ? std::max(tight, kNearDegenerate * scale) : tight;
  const std::vector<int> first = DegenerateSets(d, order, n, loose);
  const auto un = static_cast<size_t>(n);

  int settled = 0;
  for (int r0 = 0; r0 < n;) {
    int r1 = r0 + 1;
    while (r1 < n && first[static_cast<size_t>(r1)] == r0) ++r1;
    const int m = r1 - r0;
    if (m < 2) {
      r0 = r1;
      continue;
    }
    std::vector<Vec> w(static_cast<size_t>(m), Vec(un));
    for (int a = 0; a < m; ++a)
      for (size_t i = 0; i < un; ++i) w[static_cast<size_t>(a)][i] = z[i][order[r0 + a]];
    bool tightSet = true;
    for (int r = r0 + 1; r < r1; ++r) tightSet &= d[order[r]] - d[order[r - 1]] <= tight;

    std::vector<Chosen> chosen;
    bool done = false;
    // The set lies (mostly) on functions that couple to their mirror images.
    bool joined = false;
    if (mirror != nullptr) {
      double weight = 0.0;
      for (const Vec &v : w)
        for (size_t i = 0; i < un; ++i) weight += mirror->joined[i] != 0 ? v[i] * v[i] : 0.0;
      joined = weight > 0.5 * m;
    }
    if (joined) {
      // The mirror restricted to the set: eigenvalues +1 and -1 when the set
      // holds whole mirror pairs; anything else (a pair cut by the set's
      // edge) leaves the set to the rule without symmetry.
      const auto um = static_cast<size_t>(m);
      std::vector<Vec> rw;
      for (const Vec &v : w) {
        Vec x(un);
        for (size_t i = 0; i < un; ++i)
          x[static_cast<size_t>(mirror->image[i])] = mirror->sign[i] * v[i];
        rw.push_back(std::move(x));
      }
      std::vector<double> rm(um * um);
      for (size_t a = 0; a < um; ++a)
        for (size_t b = 0; b < um; ++b) rm[a * um + b] = 0.5 * (Dot(w[a], rw[b]) + Dot(w[b], rw[a]));
      Vec lambda;
      std::vector<double> q;
      SmallEigen(rm, m, lambda, q);
      bool invariant = true;
      for (double l : lambda) invariant &= std::fabs(std::fabs(l) - 1.0) < 1e-6;
      if (invariant) {
        for (const int parity : {1, -1}) {
          std::vector<Vec> part;
          for (size_t c = 0; c < um; ++c) {
            if ((lambda[c] > 0.0 ? 1 : -1) != parity) continue;
            Vec v(un, 0.0);
            for (size_t a = 0; a < um; ++a)
              for (size_t i = 0; i < un; ++i) v[i] += q[a * um + c] * w[a][i];
            part.push_back(std::move(v));
          }
          SplitByEnergy(h, Orthonormal(std::move(part), um), tight, parity, chosen);
        }
        done = true;
      }
    }
    if (!done) {
      if (!tightSet) {
        r0 = r1;
        continue;
      }
      for (Vec &v : ClosestToBasis(std::move(w))) chosen.push_back({std::move(v), 0, 0.0, 0});
    }
    if (static_cast<int>(chosen.size()) != m) {  // a space that lost rank: keep the solver's
      r0 = r1;
      continue;
    }

    for (Chosen &c : chosen) {
      if (c.parity != 0) {
        // Even or odd to the last bit: both members of a mirror pair get the
        // same two numbers, added in either order.
        Vec s(un);
        for (size_t i = 0; i < un; ++i) {
          const auto j = static_cast<size_t>(mirror->image[i]);
          s[i] = 0.5 * (c.v[i] + c.parity * mirror->sign[i] * c.v[j]);
        }
        c.v = std::move(s);
      }
      const double norm = std::sqrt(Dot(c.v, c.v));
      c.anchor = Anchor(c.v);
      Scale(c.v, (c.v[c.anchor] < 0.0 ? -1.0 : 1.0) / norm);
      // A component that cancels to zero does so with either sign.
      for (double &x : c.v)
        if (x == 0.0) x = 0.0;
      c.energy = Rayleigh(h, c.v);
    }
    // By energy where resolved; inside runs that rounding cannot order,
    // even before odd, then by the anchor component.
    std::sort(chosen.begin(), chosen.end(),
              [](const Chosen &a, const Chosen &b) { return a.energy < b.energy; });
    for (size_t s = 0; s < chosen.size();) {
      size_t e = s + 1;
      while (e < chosen.size() && chosen[e].energy - chosen[e - 1].energy <= tight) ++e;
      std::sort(chosen.begin() + static_cast<std::ptrdiff_t>(s),
                chosen.begin() + static_cast<std::ptrdiff_t>(e), [](const Chosen &a, const Chosen &b) {
                  if (a.parity != b.parity) return a.parity > b.parity;
                  return a.anchor < b.anchor;
                });
      s = e;
    }

    std::vector<int> columns(order + r0, order + r1);
    std::vector<double> energies(static_cast<size_t>(m));
    for (int a = 0; a < m; ++a) energies[static_cast<size_t>(a)] = d[order[r0 + a]];
    std::sort(columns.begin(), columns.end());
    for (int a = 0; a < m; ++a) {
      const int k = columns[static_cast<size_t>(a)];
      const Vec &v = chosen[static_cast<size_t>(a)].v;
      for (size_t i = 0; i < un; ++i) z[i][k] = v[i];
      d[k] = energies[static_cast<size_t>(a)];
      order[r0 + a] = k;
    }
    ++settled;
    r0 = r1;
  }
  return settled;
}

}  // namespace kestrel
