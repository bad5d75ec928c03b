// Line strengths of the radical plug-in (formula: radical.h).
//
// The transition moment between two blocks depends on quantum numbers alone,
// so it is kept as a matrix in the parity-adapted functions of the two
// blocks, keyed by the state types, both F and the lower parity; a pair of
// levels then costs one vector-matrix-vector product. Each matrix is filled
// by the same code whether it is kept or not, so a strength does not depend
// on the order in which the host offers the pairs.
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "angmom.h"
#include "common/thermal.h"
#include "kestrel_plugin.h"
#include "radical.h"

using namespace radical;

namespace {

kestrel::models::ThermalReference g_thermal;

// Sign of the electronic moment <Lambda'| mu_q |Lambda''> relative to the
// one between the positive projections: the reflection symmetry gives
// (-1)^(s' + s'') for the mirrored pair, and forbids Sigma+ to Sigma-.
double ElectronicFactor(int lambdaUp, int sUp, int lambdaLo, int sLo) {
  if (lambdaUp == 0 && lambdaLo == 0) return sUp == sLo ? 1.0 : 0.0;
  if (lambdaUp + lambdaLo > 0) return 1.0;
  return Phase(sUp + sLo);
}

// <F' || mu || F''> between signed functions x (upper) and y (lower).
double SignedMoment(const Block &up, const SignedFunction &x, const Block &lo,
                    const SignedFunction &y) {
  if (x.twoSigma != y.twoSigma) return 0.0;
  const int q = x.lambda - y.lambda;
  if (q < -1 || q > 1) return 0.0;
  const double e = ElectronicFactor(x.lambda, up.info.sigmaMinus, y.lambda, lo.info.sigmaMinus);
  if (e == 0.0) return 0.0;
  const double threeJ = ThreeJ(x.twoJ, 2, y.twoJ, -x.TwoOmega(), 2 * q, y.TwoOmega());
  if (threeJ == 0.0) return 0.0;
  const double jUp = x.twoJ / 2.0;
  const double jLo = y.twoJ / 2.0;
  const double fUp = up.twoF / 2.0;
  const double fLo = lo.twoF / 2.0;
  const double i = lo.info.twoI / 2.0;
  const double sixJ = SixJ(jUp, fUp, i, fLo, jLo, 1.0);
  if (sixJ == 0.0) return 0.0;
  const int phase =
      Phase((x.twoJ + lo.info.twoI + lo.twoF + 2) / 2) * Phase((x.twoJ - x.TwoOmega()) / 2);
  return e * phase * std::sqrt((lo.twoF + 1.0) * (up.twoF + 1.0)) * sixJ * threeJ *
         std::sqrt((x.twoJ + 1.0) * (y.twoJ + 1.0));
}

// The moment matrix [upper function][lower function] of two blocks.
void FillMoments(const Block &up, const Block &lo, std::vector<double> &out) {
  out.assign(static_cast<std::size_t>(up.n) * lo.n, 0.0);
  for (int r = 0; r < up.n; r++) {
    const int ra[2] = {up.first[r], up.second[r]};
    const double rc[2] = {up.firstCoef[r], up.secondCoef[r]};
    for (int c = 0; c < lo.n; c++) {
      const int ca[2] = {lo.first[c], lo.second[c]};
      const double cc[2] = {lo.firstCoef[c], lo.secondCoef[c]};
      double sum = 0.0;
      for (int u = 0; u < 2; u++) {
        if (ra[u] < 0) continue;
        for (int w = 0; w < 2; w++) {
          if (ca[w] < 0) continue;
          sum += rc[u] * cc[w] * SignedMoment(up, up.fn[ra[u]], lo, lo.fn[ca[w]]);
        }
      }
      out[static_cast<std::size_t>(r) * lo.n + c] = sum;
    }
  }
}

// Kept moment matrices. Bounded: a spectrum of very many blocks starts the
// table afresh rather than grow without limit; without memory for it each
// pair computes its matrix directly.
class MomentTable {
 public:
  const std::vector<double> &Get(std::uint64_t key, const Block &up, const Block &lo) {
    try {
      auto it = table_.find(key);
      if (it != table_.end()) return it->second;
      if (table_.size() >= kMaxEntries) table_.clear();
      std::vector<double> &slot = table_[key];
      FillMoments(up, lo, slot);
      return slot;
    } catch (const std::bad_alloc &) {
      table_.clear();
      scratch_.clear();
      FillMoments(up, lo, scratch_);
      return scratch_;
    }
  }

 private:
  static constexpr std::size_t kMaxEntries = 20000;
  std::unordered_map<std::uint64_t, std::vector<double>> table_;
  std::vector<double> scratch_;
};

MomentTable g_moments;

std::uint64_t MomentKey(int typeLo, int typeUp, int twoFLo, int twoFUp, int parityLo) {
  // twoF fits in 21 bits (kLargestTwoF), types in 5 bits each.
  std::uint64_t key = static_cast<std::uint64_t>(typeLo);
  key = key * kTypeCount + static_cast<std::uint64_t>(typeUp);
  key = (key << 22) | static_cast<std::uint64_t>(twoFLo);
  key = (key << 2) | static_cast<std::uint64_t>((twoFUp - twoFLo) / 2 + 1);  // 0, 1, 2
  key = (key << 1) | (parityLo > 0 ? 1u : 0u);
  return key;
}

}  // namespace

KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                          double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                          int *qn_up, float *strength) {
  if (initialised && *initialised == 0) {
    g_thermal.Start(e_lo, p);
    *initialised = 1;
  }
  *strength = 0.0f;
  if (!KnownType(type_lo) || !KnownType(type_up)) return;
  const StateInfo lo = Info(type_lo);
  const StateInfo up = Info(type_up);
  const long long twoFLo = TwiceFromStored(qn_lo[0], FBase(lo));
  const long long twoFUp = TwiceFromStored(qn_up[0], FBase(up));
  const long long dF = twoFUp - twoFLo;
  if (dF < -2 || dF > 2 || dF % 2 != 0) return;
  const int parityLo = qn_lo[1] < 0 ? -1 : 1;
  const int parityUp = qn_up[1] < 0 ? -1 : 1;
  if (parityLo * parityUp != -1) return;
  if (counter) ++*counter;

  // The same electron spin and nucleus on both sides, a change of Lambda by
  // at most one, and absorption from the lower to the upper level.
  if (lo.twoS != up.twoS || lo.twoI != up.twoI) return;
  if (std::abs(lo.lambda - up.lambda) > 1) return;
  if (!(e_lo < e_up)) return;

  static thread_local Block blockLo, blockUp;
  BlockOfVector(type_lo, qn_lo, blockLo);
  BlockOfVector(type_up, qn_up, blockUp);
  if (blockLo.n == 0 || blockUp.n == 0) return;
  const std::vector<double> &m = g_moments.Get(
      MomentKey(type_lo, type_up, blockLo.twoF, blockUp.twoF, parityLo), blockUp, blockLo);
  double moment = 0.0;
  for (int r = 0; r < blockUp.n; r++) {
    double row = 0.0;
    const double *mr = m.data() + static_cast<std::size_t>(r) * blockLo.n;
    for (int c = 0; c < blockLo.n; c++) row += mr[c] * vec_lo[c];
    moment += vec_up[r] * row;
  }
  const double population = g_thermal.Difference(p[0], e_lo, e_up);
  kestrel::models::StoreStrength(strength, population * moment * moment, p[3]);
}
