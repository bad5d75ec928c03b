// Multi-state asymmetric rotor.
//
// State type 0 ("Gyrex") is one asymmetric rotor in the symmetric-top basis
// |J K>. State type 1 ("MGyrex") stacks up to six such rotors ("bands"), each
// with its own constants and, from band 2 on, its own term energy. The bands
// never interact: they only share one level list, so that an electronic
// transition can reach several vibronic bands at once. The block vector is
// (band, J) with the band counted from 1; type 0 keeps band 1.
//
// All constants and energies are in the working unit chosen by parameter 6.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "common/derivative.h"
#include "common/dipole.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"
#include "kestrel_plugin.h"

namespace {

namespace km = kestrel::models;

constexpr int kSingleType = 0;  // "Gyrex"
constexpr int kMultiType = 1;   // "MGyrex"

// Eleven rotational constants per band: A, B, C, Dz, Dx, D3, Dk, Djk, Dj,
// SDk, SDj. Bands 2 to 6 prefix them with their term energy.
constexpr int kRotConstCount = 11;
constexpr int kBandGroupSize = kRotConstCount + 1;
constexpr int kMaxBands = 6;
// Band number that marks the end of the block sequence of type 1; it is one
// past the largest band, so ContQN stops on it and Hamilt gives it a zero
// matrix.
constexpr int kEndBand = kMaxBands + 1;
constexpr int kMultiConstCount = kRotConstCount + (kMaxBands - 1) * kBandGroupSize;  // 71

// Indices into the parameter vector: the generic ones and those shared with
// the other asymmetric rotors (7 to 11) come from the kit.
using km::kParMaxDeltaK;
using km::kParMaxJ;
using km::kParMinIntensity;
using km::kParTemperatureK;
using km::kParUnits;
using km::kParWeightA;
using km::kParWeightB;
using km::kParWeightC;
constexpr int kParBandCount = 12;
constexpr int kParCount = 13;

constexpr const char *kRotNames[kRotConstCount] = {"A",  "B",   "C",  "Dz",  "Dx", "D3",
                                                   "Dk", "Djk", "Dj", "SDk", "SDj"};

// Constant names of type 1: "A_0" .. "SDj_0" for band 1, then groups
// "Te_n", "A_n" .. "SDj_n" for n = 1 .. 5 (band n+1). Built once at compile
// time so the 71 strings cannot drift from the layout Hamilt reads.
struct NameTable {
  char names[kMultiConstCount][8] = {};
};

constexpr void AppendName(char *out, const char *stem, int digit) {
  int i = 0;
  for (; stem[i] != '\0'; i++) out[i] = stem[i];
  out[i++] = '_';
  out[i++] = static_cast<char>('0' + digit);
  out[i] = '\0';
}

constexpr NameTable MakeMultiNames() {
  NameTable t;
  for (int i = 0; i < kRotConstCount; i++) AppendName(t.names[i], kRotNames[i], 0);
  for (int n = 1; n < kMaxBands; n++) {
    const int base = kRotConstCount + kBandGroupSize * (n - 1);
    AppendName(t.names[base], "Te", n);
    for (int i = 0; i < kRotConstCount; i++) AppendName(t.names[base + 1 + i], kRotNames[i], n);
  }
  return t;
}

constexpr NameTable kMultiNames = MakeMultiNames();

// Names of the model's own parameters, from index 7 (kParMaxJ) on.
constexpr const char *kModelParNames[kParCount - kParMaxJ] = {"Max J",
                                                              "Max Delta K",
                                                              "Weight of a-type",
                                                              "Weight of b-type",
                                                              "Weight of c-type",
                                                              "No. of Gyrex bands (max=6)"};

constexpr const char *kQNNames[4] = {"Band No.", "J", "Ka", "Kc"};

bool KnownType(int type) { return type == kSingleType || type == kMultiType; }

// "Max J" is truncated like every integer parameter and capped far above
// any J whose matrix fits in memory, so that J + 1 can never overflow while
// a band runs to its end.
constexpr int kJLimit = 1000000;
int MaxJ(const double *p) { return std::min(km::TruncParam(p[kParMaxJ]), kJLimit); }

// Counts above 6 are capped: band 7 is the end mark, so a larger count would
// let the sequence run through the end mark forever.
int BandCount(const double *p) {
  const int n = km::TruncParam(p[kParBandCount]);
  return n > kMaxBands ? kMaxBands : n;
}

// What Inten keeps: the set-up of the current simulation, made on the first
// allowed pair after the host cleared its flag (it starts pending, so a
// call without a cleared flag still finds sane values), and the coupling
// coefficients, which depend on J'' and J' alone.
bool g_setUpPending = true;
km::AsymRotorIntensity g_intensity;
km::Rank1Coefficients g_coupling;

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "Gyrex with Mult States"; }

KESTREL_EXPORT int StaNum(void) { return 2; }

KESTREL_EXPORT const char *StName(int type) {
  if (type == kSingleType) return "Gyrex";
  if (type == kMultiType) return "MGyrex";
  return "State";
}

KESTREL_EXPORT int ConNum(int type) {
  if (type == kSingleType) return kRotConstCount;
  if (type == kMultiType) return kMultiConstCount;
  return 0;
}

KESTREL_EXPORT const char *ConName(int type, int i) {
  if (i < 0 || i >= ConNum(type)) return "Constant";
  if (type == kSingleType) return kRotNames[i];
  return kMultiNames.names[i];
}

KESTREL_EXPORT void InitCo(int type, double *c) {
  if (!KnownType(type)) return;  // ConNum is 0: the host's vector holds nothing
  for (int i = 0; i < ConNum(type); i++) c[i] = 0.0;
  c[0] = 0.12;  // A
  c[1] = 0.03;  // B
  c[2] = 0.03;  // C
}

KESTREL_EXPORT int ParNum(void) { return kParCount; }

KESTREL_EXPORT const char *ParName(int i) {
  if (i < kParMaxJ || i >= kParCount) return "Parameter";
  return kModelParNames[i - kParMaxJ];
}

KESTREL_EXPORT void InitPa(double *p) {
  p[kParTemperatureK] = 1.0;
  p[1] = 0.0;    // Doppler width
  p[2] = 0.008;  // natural width
  p[kParMinIntensity] = 0.1;
  p[4] = 10.0;    // space to skip
  p[5] = 0.0005;  // plot resolution
  p[kParUnits] = 0.0;
  p[kParMaxJ] = 11.0;
  p[kParMaxDeltaK] = 5.0;
  p[kParWeightA] = 1.0;
  p[kParWeightB] = 0.0;
  p[kParWeightC] = 0.0;
  p[kParBandCount] = 1.0;
}

KESTREL_EXPORT int QNnumG(int type) { return KnownType(type) ? 2 : 0; }

KESTREL_EXPORT int QNnumB(int type) { return KnownType(type) ? 2 : 0; }

KESTREL_EXPORT const char *QNName(int, int i) {
  if (i < 0 || i > 3) return "QN";
  return kQNNames[i];
}

KESTREL_EXPORT int QNBase(int type, int i) { return KnownType(type) && i >= 0 && i <= 3 ? 1 : 0; }

KESTREL_EXPORT void StartQN(int type, int *blk) {
  if (!KnownType(type)) return;  // QNnumG is 0: the block vector holds nothing
  blk[0] = 1;
  blk[1] = 0;
}

KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  if (type == kSingleType) return blk[1] <= MaxJ(p);
  if (type == kMultiType) {
    if (blk[0] > BandCount(p)) return 0;
    return blk[1] <= MaxJ(p) + 1;
  }
  return 0;
}

KESTREL_EXPORT void NextQN(int type, int *blk, double *p) {
  if (type == kSingleType) {
    blk[1]++;
  } else if (type == kMultiType) {
    // Each band of type 1 runs J = 0 .. Max J + 1. A finished band passes to
    // the next one, or to the end mark once the last counted band is done;
    // a band beyond the count (count 0 or negative) also goes to the end
    // mark, so the sequence ends whatever the parameter holds.
    if (blk[1] == MaxJ(p) + 1) {
      blk[0] = blk[0] < BandCount(p) ? blk[0] + 1 : kEndBand;
      blk[1] = 0;
    } else {
      blk[1]++;
    }
  }
}

KESTREL_EXPORT int HamSize(int type, int *blk) {
  if (!KnownType(type) || blk[1] < 0) return 0;
  return 2 * blk[1] + 1;
}

KESTREL_EXPORT void Assign(int type, double *, int *qn, int rank) {
  if (!KnownType(type)) return;
  // Ka and Kc follow the energy order within the block: (0, J), (1, J),
  // (1, J-1), (2, J-1), ...
  const int j = qn[1];
  qn[2] = (rank + 1) / 2;
  qn[3] = (2 * j - rank + 1) / 2;
}

KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  const int n = HamSize(type, blk);
  if (n <= 0) return 0;

  // Pick the band's eleven rotational constants and its term energy; an
  // unknown band (the end mark included) keeps them all 0.
  std::array<double, kRotConstCount> k{};
  double te = 0.0;
  const int band = blk[0];
  const double *rot = nullptr;
  if (type == kSingleType || band == 1) {
    rot = c;
  } else if (band >= 2 && band <= kMaxBands) {
    const int group = kRotConstCount + kBandGroupSize * (band - 2);
    te = c[group];
    rot = c + group + 1;
  }
  if (rot != nullptr)
    for (int i = 0; i < kRotConstCount; i++) k[i] = rot[i];

  for (int r = 0; r < n; r++)
    for (int s = 0; s < n; s++) matrix[r][s] = 0.0;

  const double jj = blk[1];
  const double rj = jj * (jj + 1.0);  // J(J+1)
  const double bBar = (k[1] + k[2]) / 2.0;
  // <K+1|J+|K> / hbar; the product is an exact integer in double.
  auto f = [jj](double kk) { return std::sqrt((jj - kk) * (jj + kk + 1.0)); };

  for (int j = 0; j < n; j++) {
    const double kk = j - blk[1];
    const double k2 = kk * kk;
    if (labels != nullptr) {
      labels[j][0] = j - blk[1];
      labels[j][1] = blk[1] - j;
    }
    matrix[j][j] = (k[0] - bBar) * k2 + bBar * rj + k[3] * kk + k[5] * k2 * kk - k[6] * k2 * k2 -
                   k[7] * rj * k2 - k[8] * rj * rj + te;
    if (j + 1 < n) {
      const double v = f(kk) * k[4] / 2.0;
      matrix[j][j + 1] = v;
      matrix[j + 1][j] = v;
    }
    if (j + 2 < n) {
      const double kp2 = kk + 2.0;
      const double v = f(kk) * f(kk + 1.0) *
                       ((k[1] - k[2]) / 4.0 - (k[9] / 2.0) * (k2 + kp2 * kp2) - k[10] * rj);
      matrix[j][j + 2] = v;
      matrix[j + 2][j] = v;
    }
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double *, int *blk, double **matrix, int k) {
  km::DerivativeByUnitVector<kMultiConstCount>(Hamilt, type, blk, matrix, k, ConNum(type));
}

// The host offers every pair of levels, so the selection rules on the block
// and the labels come first; then a bound drops pairs whose lower level is
// too empty for the threshold, and only the pairs left read their
// eigenvectors. The moment sums add the same products in the same order as
// the direct evaluation, with coefficients read from tables, so every kept
// strength is the direct one to the bit.
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double eLo, int, double *vLo,
                          int *qnLo, double eUp, int, double *vUp, int *qnUp, float *strength) {
  *strength = 0.0f;
  // The host clears the flag before a simulation and sets it after every
  // call, allowed or not. The set-up waits for the first allowed pair, so
  // remember here that one is due; otherwise a forbidden first pair would
  // leave the previous simulation's values in place.
  if (*initialised == 0) {
    g_setUpPending = true;
    *initialised = 1;
  }

  // Selection first: the host offers every ground x excited pair, and most
  // of them fail here.
  const int jLo = qnLo[1];
  const int jUp = qnUp[1];
  if (std::abs(jUp - jLo) >= 2) return;
  if (std::llabs(static_cast<long long>(qnLo[2]) - qnUp[2]) >= km::TruncParam(p[kParMaxDeltaK])) {
    return;
  }
  if (jLo < 0 || jUp < 0) return;

  if (g_setUpPending) {
    g_intensity.Start(eLo, p);
    g_setUpPending = false;
  }
  ++*counter;

  // The upper level must lie above the lower one: this keeps each microwave
  // line once and drops a level paired with itself.
  if (!(eLo < eUp)) return;
  g_intensity.PairStrength(g_coupling, p, eLo, vLo, jLo, eUp, vUp, jUp, strength);
}

// HamSize, Hamilt and Assign read nothing but their arguments, so the host
// may build several blocks at once.
KESTREL_EXPORT int ReentrantBlocks(void) { return 1; }

// Inten refuses a pair whose J differ by 2 or more before it counts it or
// takes its set-up; J is the second stored quantum number, after the band.
KESTREL_EXPORT int PairWindow(int type, int *index) {
  if (!KnownType(type)) return -1;
  *index = 1;
  return 1;
}
