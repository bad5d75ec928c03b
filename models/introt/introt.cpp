// Closed-shell asymmetric rotor in the symmetric-top basis |J K>, with
// quartic distortion and three first-order terms (linear and cubic in K,
// linear in the ladder operators) through which an internal-rotation
// coupling enters. One block per J; levels are labelled Ka, Kc by their
// energy order within the block, which is the asymmetric-rotor correlation
// rule (tau = Ka - Kc rises with energy).
#include <kestrel_plugin.h>

#include <cmath>
#include <cstdlib>

#include "common/derivative.h"
#include "common/dipole.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"

namespace {

using kestrel::models::TruncParam;
namespace km = kestrel::models;

constexpr int kConCount = 11;
constexpr int kParCount = 12;
constexpr int kLabelCount = 2;  // Ka, Kc

const char *const kConNames[kConCount] = {"A",  "B",   "C",  "Dz",  "Dx", "D3",
                                          "Dk", "Djk", "Dj", "SDk", "SDj"};
const double kConDefaults[kConCount] = {5.65586966, 1.45190753, 1.1566449, 0, 0, 0, 0, 0, 0, 0, 0};
const double kParDefaults[kParCount] = {3.0, 0.004, 0.004, 0.1, 10.0, 0.0005, 0, 11, 5, 0, 1.0, 0};

// f(K) = sqrt((J - K)(J + K + 1)), the ladder factor, with the product
// formed in integers so that it is exact before the root.
double Ladder(int j, int k) {
  return std::sqrt(static_cast<double>(static_cast<long long>(j - k) * (j + k + 1)));
}

void SetSymmetric(double **h, int a, int b, double v) {
  h[a][b] = v;
  h[b][a] = v;
}

// What Inten keeps: the set-up of the current simulation, and the coupling
// coefficients, which depend on J'' and J' alone.
km::AsymRotorIntensity g_intensity;
// One table per thread: Inten may run on several threads (StatelessInten).
thread_local km::Rank1Coefficients g_coupling;

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "Asym.Rotor(&int.rotation)"; }

KESTREL_EXPORT int StaNum(void) { return 1; }

KESTREL_EXPORT const char *StName(int type) { return type == 0 ? "Gyrex" : "State"; }

KESTREL_EXPORT int ConNum(int) { return kConCount; }

KESTREL_EXPORT const char *ConName(int, int i) {
  return (i >= 0 && i < kConCount) ? kConNames[i] : "Constant";
}

KESTREL_EXPORT void InitCo(int, double *c) {
  for (int i = 0; i < kConCount; i++) c[i] = kConDefaults[i];
}

KESTREL_EXPORT int ParNum(void) { return kParCount; }

KESTREL_EXPORT const char *ParName(int i) { return km::AsymRotorParName(i, kParCount); }

KESTREL_EXPORT void InitPa(double *p) {
  for (int i = 0; i < kParCount; i++) p[i] = kParDefaults[i];
}

KESTREL_EXPORT int QNnumG(int) { return 1; }

KESTREL_EXPORT int QNnumB(int) { return kLabelCount; }

KESTREL_EXPORT const char *QNName(int, int i) {
  static const char *const kNames[] = {"J", "Ka", "Kc"};
  return (i >= 0 && i < 3) ? kNames[i] : "QN";
}

KESTREL_EXPORT int QNBase(int, int) { return 1; }

KESTREL_EXPORT void StartQN(int, int *blk) { blk[0] = 0; }

KESTREL_EXPORT int ContQN(int, int *blk, double *p) {
  return blk[0] < TruncParam(p[km::kParMaxJ]) ? 1 : 0;
}

KESTREL_EXPORT void NextQN(int, int *blk, double *) { blk[0] += 1; }

// A negative J (a damaged level record passed back by the host) is a block
// without functions rather than a negative dimension.
KESTREL_EXPORT int HamSize(int, int *blk) { return blk[0] >= 0 ? 2 * blk[0] + 1 : 0; }

KESTREL_EXPORT void Assign(int, double *, int *qn, int rank) {
  const int j = qn[0];
  qn[1] = (rank + 1) / 2;
  qn[2] = (2 * j - rank + 1) / 2;
}

KESTREL_EXPORT int Hamilt(int, double *c, int *blk, double **h, int **labels) {
  const int j = blk[0];
  if (j < 0) return 0;
  const int n = 2 * j + 1;
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) h[a][b] = 0.0;

  const double r = static_cast<double>(j) * (j + 1);
  const double bBar = 0.5 * (c[1] + c[2]);
  for (int i = 0; i < n; i++) {
    const int kInt = i - j;
    const double k = kInt;
    const double k2 = k * k;
    if (labels != nullptr) {
      labels[i][0] = kInt;
      labels[i][1] = -kInt;
    }
    h[i][i] = (c[0] - bBar) * k2 + bBar * r + c[3] * k + c[5] * k2 * k - c[6] * k2 * k2 -
              c[7] * r * k2 - c[8] * r * r;
    if (i < n - 1) SetSymmetric(h, i, i + 1, Ladder(j, kInt) * c[4] / 2.0);
    if (i < n - 2) {
      const double kp2 = k + 2.0;
      SetSymmetric(h, i, i + 2,
                   Ladder(j, kInt) * Ladder(j, kInt + 1) *
                       ((c[1] - c[2]) / 4.0 - (c[9] / 2.0) * (k2 + kp2 * kp2) - c[10] * r));
    }
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double *, int *blk, double **h, int k) {
  km::DerivativeByUnitVector<kConCount>(Hamilt, type, blk, h, k, kConCount);
}

// The host offers every pair of levels, 13.8 million of them at J = 60, so
// the selection rules on the block and the labels come first; then a bound
// drops pairs whose lower level is too empty for the threshold, and only the
// pairs left read their eigenvectors. The moment sums add the same products
// in the same order as the direct evaluation, with coefficients read from
// tables, so every kept strength is the direct one to the bit.
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double eLo, int, double *vLo,
                          int *qnLo, double eUp, int, double *vUp, int *qnUp, float *strength) {
  if (*initialised == 0) {
    g_intensity.Start(eLo, p);
    *initialised = 1;
  }
  *strength = 0.0f;

  const int jLo = qnLo[0];
  const int jUp = qnUp[0];
  if (jLo < 0 || jUp < 0 || std::abs(jUp - jLo) >= 2) return;
  const long long dKa = static_cast<long long>(qnLo[1]) - qnUp[1];
  if (std::llabs(dKa) >= TruncParam(p[km::kParMaxDeltaK])) return;
  ++*counter;
  // The upper level must lie above the lower one: this keeps each microwave
  // line once and drops a level paired with itself.
  if (!(eLo < eUp)) return;
  g_intensity.PairStrength(g_coupling, p, eLo, vLo, jLo, eUp, vUp, jUp, strength);
}

// HamSize, Hamilt and Assign read nothing but their arguments, so the host
// may build several blocks at once.
KESTREL_EXPORT int ReentrantBlocks(void) { return 1; }

// After the call that sets up g_intensity, Inten only reads it; the coupling
// tables and the population cache are per thread.
KESTREL_EXPORT int StatelessInten(void) { return 1; }

// Inten refuses a pair whose J differ by 2 or more before it counts it, and
// J is the first stored quantum number, the block's.
KESTREL_EXPORT int PairWindow(int, int *index) {
  *index = 0;
  return 1;
}
