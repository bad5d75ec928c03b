// Model plug-in: C3v symmetric-top radical with one unpaired electron, in a
// nondegenerate state (type 0, "2A") or a degenerate state with spin-orbit,
// Coriolis and Jahn-Teller terms (type 1, "2E"). Both types share the 22
// constants and the matrix (hamiltonian.cpp); they differ in their defaults,
// in Assign and in the line-strength rules.
//
// Blocks are (2J, parity) with parity -1 or +1; each basis function carries
// the labels K (signed integer) and 2 Sigma (-1 or +1).
#include <cmath>
#include <cstdlib>

#include "basis.h"
#include "common/derivative.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"
#include "kestrel_plugin.h"

namespace km = kestrel::models;

using kestrel::symtop_jt::BasisSize;
using kestrel::symtop_jt::FillHamiltonian;
using kestrel::symtop_jt::kConstantCount;
using kestrel::symtop_jt::KOf;
using kestrel::symtop_jt::TwoSigmaOf;

namespace {

constexpr int kStateTypes = 2;
constexpr int kParamCount = 14;
constexpr int kBlockQN = 2;  // 2J, parity
constexpr int kLabelQN = 2;  // K, 2 Sigma

// Parameter indices: the generic ones from the kit, then the model's own.
using km::kParMinIntensity;
using km::kParTemperatureK;
using km::kParUnits;
constexpr int kParJmax = 7;
constexpr int kParKmax = 8;
constexpr int kParKmin = 11;
constexpr int kParPerpendicular = 12;
constexpr int kParParallel = 13;

bool KnownType(int type) { return type >= 0 && type < kStateTypes; }

const char *const kConstantNames[kConstantCount] = {"A",
                                                    "B",
                                                    "Dk",
                                                    "Dnk",
                                                    "Dn",
                                                    "A zeta_t",
                                                    "eta_e zeta_t",
                                                    "eta_K zeta_t",
                                                    "a zeta_e d",
                                                    "a_D zeta_e d",
                                                    "eps_aa",
                                                    "eps_bc",
                                                    "eps_1",
                                                    "eps_2a",
                                                    "eps_2b",
                                                    "h_1",
                                                    "h_2",
                                                    "h_1N",
                                                    "h_2N",
                                                    "h_1K",
                                                    "h_2K",
                                                    "h_4"};

// Values Inten keeps within one simulation (reset when the host's flag is 0).
// The two nuclear-spin species do not interconvert, so each has its own
// Boltzmann reference: the lower energy of the first pair of that species
// that passes the selection rules. In the host's order (lowest ground level
// first, then block by block) that is normally the species' lowest level.
struct IntenState {
  double kB = 0.0;  // Boltzmann constant, working energy unit per kelvin
  bool haveReference[2] = {false, false};
  double reference[2] = {0.0, 0.0};  // E0 of species A (0) and E (1)
};
IntenState g_inten;

// The coupling coefficients, which depend on J'' and J' alone.
km::Rank1Coefficients g_coupling;

// Species 0 (A, weight 2) or 1 (E, weight 1) of a lower level.
int Species(int typeLo, int kLo) {
  if (typeLo == 0) return std::abs(kLo) % 3 == 0 ? 0 : 1;
  const int r = ((kLo % 3) + 3) % 3;  // K = ..., -5, -2, 1, 4, ... leave 1
  return r == 1 ? 0 : 1;
}

// Sum over the lower functions b'' of <J'' P'' 1 q | J' P''+q> v''[b''] v'[b'],
// b' being the upper function with the same Sigma and K' = K'' + q, or its
// mirror when mirrored is set. Functions without such a partner add nothing.
// cg is the row of the coefficients for q, indexed by P'' + J'', which is
// b''/2 in this basis.
double MomentSum(int twoJlo, const double *vLo, int twoJup, const double *vUp, int q,
                 const double *cg, bool mirrored) {
  const int nLo = BasisSize(twoJlo);
  const int nUp = BasisSize(twoJup);
  // Same Sigma and K' = K'' + q moves the index by 2q + (2J' - 2J'').
  const int shift = 2 * q + (twoJup - twoJlo);
  const int first = shift < 0 ? -shift : 0;
  const int end = nUp - shift < nLo ? nUp - shift : nLo;
  double sum = 0.0;
  for (int b = first; b < end; b++) {
    if (vLo[b] == 0.0) continue;
    const int partner = b + shift;
    const double up = vUp[mirrored ? nUp - 1 - partner : partner];
    if (up == 0.0) continue;
    sum += cg[b / 2] * vLo[b] * up;
  }
  return sum;
}

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "Sym.Rotor&JT(A-E,I=1/2,S=1/2,C3v)"; }

KESTREL_EXPORT int StaNum(void) { return kStateTypes; }

KESTREL_EXPORT const char *StName(int type) {
  switch (type) {
    case 0:
      return "2A";
    case 1:
      return "2E";
    default:
      return "State";
  }
}

KESTREL_EXPORT int ConNum(int type) { return KnownType(type) ? kConstantCount : 0; }

KESTREL_EXPORT const char *ConName(int type, int i) {
  if (!KnownType(type) || i < 0 || i >= kConstantCount) return "Constant";
  return kConstantNames[i];
}

KESTREL_EXPORT void InitCo(int type, double *c) {
  if (!KnownType(type)) return;
  for (int i = 0; i < kConstantCount; i++) c[i] = 0.0;
  if (type == 0) {
    c[0] = 5.5;   // A
    c[1] = 0.23;  // B
  } else {
    c[0] = 5.0;    // A
    c[1] = 0.25;   // B
    c[8] = 600.0;  // a zeta_e d: spin-orbit splitting of the 2E state
  }
}

KESTREL_EXPORT int ParNum(void) { return kParamCount; }

KESTREL_EXPORT const char *ParName(int i) {
  static const char *const kNames[kParamCount - 7] = {"Jmax",
                                                      "Kmax",
                                                      "Nuc Spin Symm",
                                                      "Nuc Spin Wt",
                                                      "Kmin",
                                                      "Int. of Perpendicular",
                                                      "Int. of Parallel"};
  if (i < 7 || i >= kParamCount) return "Parameter";
  return kNames[i - 7];
}

KESTREL_EXPORT void InitPa(double *p) {
  p[0] = 3.0;     // temperature, K
  p[1] = 0.004;   // Doppler width
  p[2] = 0.0;     // natural width
  p[3] = 0.005;   // minimum intensity
  p[4] = 100.0;   // space to skip
  p[5] = 0.0005;  // plot resolution
  p[6] = 0.0;     // units: cm-1
  p[7] = 5.5;     // Jmax
  p[8] = 6.0;     // Kmax of the lower level
  p[9] = 3.0;     // Nuc Spin Symm: stored only
  p[10] = 2.0;    // Nuc Spin Wt: stored only
  p[11] = -6.0;   // Kmin of the lower level
  p[12] = 1.0;    // weight of perpendicular 2E-2E bands
  p[13] = 0.0;    // weight of parallel 2E-2E bands
}

KESTREL_EXPORT int QNnumG(int type) { return KnownType(type) ? kBlockQN : 0; }

KESTREL_EXPORT int QNnumB(int type) { return KnownType(type) ? kLabelQN : 0; }

KESTREL_EXPORT const char *QNName(int type, int i) {
  if (!KnownType(type)) return "State";
  switch (i) {
    case 0:
      return "J";
    case 1:
      return "Parity";
    case 2:
      return "K";
    case 3:
      return "Sigma";
    default:
      return "QN";
  }
}

KESTREL_EXPORT int QNBase(int type, int i) {
  if (!KnownType(type)) return 0;
  return (i == 0 || i == 3) ? 2 : 1;
}

KESTREL_EXPORT void StartQN(int type, int *blk) {
  if (!KnownType(type)) return;  // no blocks, and blk has no room
  blk[0] = 1;
  blk[1] = -1;
}

KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  if (!KnownType(type)) return 0;
  return blk[0] <= km::TruncParam(2.0 * p[kParJmax]);
}

KESTREL_EXPORT void NextQN(int type, int *blk, double * /*p*/) {
  if (!KnownType(type)) return;
  if (blk[1] < 0) {
    blk[1] = 1;
  } else {
    blk[1] = -1;
    blk[0] += 2;
  }
}

KESTREL_EXPORT int HamSize(int type, int *blk) { return KnownType(type) ? BasisSize(blk[0]) : 0; }

KESTREL_EXPORT void Assign(int type, double *vector, int *qn, int /*rank*/) {
  if (type != 0) return;
  // A 2A level: relabel Sigma by the relative sign of the two spin functions
  // of its K, and keep only the parity-allowed half of the K = 0 doubling.
  const int twoJ = qn[0];
  const int n = BasisSize(twoJ);
  const int k = qn[2];
  const int idx = twoJ + 2 * k + 1;
  if (idx > 0 && idx < n) qn[3] = vector[idx] * vector[idx - 1] >= 0.0 ? -1 : 1;
  if (k != 0) return;
  // p = trunc(J + Sigma + 1/2); the sum is a whole, non-negative number.
  const int p = (twoJ + qn[3] + 1) / 2;
  const int phase = p % 2 == 0 ? 1 : -1;
  const double factor = phase == qn[1] ? std::sqrt(2.0) : 0.0;
  for (int b = 0; b < n; b++) vector[b] *= factor;
}

KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  // The host sizes the matrix by HamSize, which is 0 for an unknown type.
  if (HamSize(type, blk) == 0) return 0;
  FillHamiltonian(c, blk[0], blk[1], matrix, labels);
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double * /*c*/, int *blk, double **matrix, int k) {
  km::DerivativeByUnitVector<kConstantCount>(Hamilt, type, blk, matrix, k, ConNum(type));
}

namespace {

// Strength of a pair that passed the selection rules, its lower level being
// of the given species. Kept out of Inten so that the many pairs that fail
// the rules cost no more than their tests.
[[gnu::noinline]] void AllowedPairStrength(const double *p, double eLo, int typeLo,
                                           const double *vLo, int twoJlo, double eUp, int typeUp,
                                           const double *vUp, int twoJup, int species,
                                           float *strength) {
  double moment = 0.0;
  if (typeLo == 0 || typeUp == 0) {
    const int q = typeUp - typeLo;
    km::Rank1Coefficients::Rows cg;
    if (!g_coupling.Get(twoJlo, twoJup, cg)) return;
    moment = MomentSum(twoJlo, vLo, twoJup, vUp, q, cg.q[q + 1], false);
  } else {
    // Between two 2E levels: perpendicular (through the mirror of the
    // K'' + 1 partner) and parallel components, added before squaring. The
    // weights are intensities, so their sign carries no meaning.
    const double wPerp = std::fabs(p[kParPerpendicular]);
    const double wPar = std::fabs(p[kParParallel]);
    km::Rank1Coefficients::Rows cg;
    if ((wPerp != 0.0 || wPar != 0.0) && !g_coupling.Get(twoJlo, twoJup, cg)) return;
    if (wPerp != 0.0) {
      moment += std::sqrt(wPerp) * MomentSum(twoJlo, vLo, twoJup, vUp, 1, cg.q[2], true);
    }
    if (wPar != 0.0) {
      moment += std::sqrt(wPar) * MomentSum(twoJlo, vLo, twoJup, vUp, 0, cg.q[1], false);
    }
  }
  if (moment == 0.0) return;

  const double weight = species == 0 ? 2.0 : 1.0;
  const double kT = g_inten.kB * p[kParTemperatureK];
  const double population = km::PopulationDifference(kT, g_inten.reference[species], eLo, eUp);
  km::StoreStrength(strength, weight * population * (twoJlo + 1) * moment * moment,
                    p[kParMinIntensity]);
}

}  // namespace

// The host offers every pair of levels, so the selection rules on the
// blocks and the lower level's K come first; only the pairs left read their
// eigenvectors. The moment sums add the same products in the same order as
// the direct evaluation, with coefficients read from tables, so every kept
// strength is the direct one to the bit.
KESTREL_EXPORT void Inten(int * /*counter*/, int *initialised, double *p, double eLo, int typeLo,
                          double *vLo, int *qnLo, double eUp, int typeUp, double *vUp, int *qnUp,
                          float *strength) {
  if (*initialised == 0) {
    g_inten = IntenState{};
    g_inten.kB = km::BoltzmannConstant(p[kParUnits]);
    *initialised = 1;
  }
  *strength = 0.0f;
  if (!KnownType(typeLo) || !KnownType(typeUp)) return;

  // Selection rules first: the host offers every pair of levels.
  const int twoJlo = qnLo[0];
  const int twoJup = qnUp[0];
  if (std::abs(twoJup - twoJlo) > 2) return;
  if (!((qnLo[1] == 1 && qnUp[1] == -1) || (qnLo[1] == -1 && qnUp[1] == 1))) return;
  const int kLo = qnLo[2];
  if (kLo < km::TruncParam(p[kParKmin]) || kLo > km::TruncParam(p[kParKmax])) return;

  const int species = Species(typeLo, qnLo[2]);
  if (!g_inten.haveReference[species]) {
    g_inten.haveReference[species] = true;
    g_inten.reference[species] = eLo;
  }
  if (!(eUp > eLo)) return;

  AllowedPairStrength(p, eLo, typeLo, vLo, twoJlo, eUp, typeUp, vUp, twoJup, species, strength);
}

// HamSize, Hamilt and Assign read nothing but their arguments, so the host
// may build several blocks at once.
KESTREL_EXPORT int ReentrantBlocks(void) { return 1; }

// Inten refuses a pair whose stored 2J differ by more than 2 before it
// takes a reference from it; 2J is the first stored quantum number.
KESTREL_EXPORT int PairWindow(int type, int *index) {
  if (!KnownType(type)) return -1;
  *index = 0;
  return 2;
}
