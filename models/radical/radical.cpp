// Names, defaults, the block sequence and the level labels of the radical
// plug-in.
#include "radical.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "common/params.h"
#include "kestrel_plugin.h"

using namespace radical;

namespace {

constexpr const char *kConstantNames[kConstantCount] = {
    "B", "D",   "H", "A", "A_D", "gamma", "gamma_D", "lambda", "lambda_D", "p",    "p_D",
    "q", "q_D", "o", "a", "b_F", "c",     "d",       "d_D",    "C_I",      "eQq0", "eQq2"};

constexpr const char *kTypeNames[kTypeCount] = {
    "2Sigma+ I=1/2", "2Sigma- I=1/2", "2Pi I=1/2",     "2Delta I=1/2",  "3Sigma+ I=1/2",
    "3Sigma- I=1/2", "3Pi I=1/2",     "3Delta I=1/2",  "2Sigma+ I=1",   "2Sigma- I=1",
    "2Pi I=1",       "2Delta I=1",    "3Sigma+ I=1",   "3Sigma- I=1",   "3Pi I=1",
    "3Delta I=1",    "2Sigma+ I=3/2", "2Sigma- I=3/2", "2Pi I=3/2",     "2Delta I=3/2",
    "3Sigma+ I=3/2", "3Sigma- I=3/2", "3Pi I=3/2",     "3Delta I=3/2",  "2Sigma+ I=5/2",
    "2Sigma- I=5/2", "2Pi I=5/2",     "2Delta I=5/2",  "3Sigma+ I=5/2", "3Sigma- I=5/2",
    "3Pi I=5/2",     "3Delta I=5/2"};

// The largest 2F of the calculation: twice "Max F", truncated toward zero
// like every integer-valued parameter, and never below the first block, so
// that both parities of the lowest F are always computed.
int MaxTwoF(int type, const double *p) {
  const double twice = 2.0 * p[kMaxFParam];
  int v = kestrel::models::TruncParam(twice + 1e-9);
  if (v > kLargestTwoF) v = kLargestTwoF;
  const int low = LowestTwoF(Info(type));
  return v < low ? low : v;
}

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "Linear radical (S=1/2 or 1, I=1/2 to 5/2)"; }

KESTREL_EXPORT int StaNum(void) { return kTypeCount; }

KESTREL_EXPORT const char *StName(int type) { return KnownType(type) ? kTypeNames[type] : "State"; }

KESTREL_EXPORT int ConNum(int type) {
  int listed[kConstantCount];
  return ListedConstants(type, listed);
}

KESTREL_EXPORT const char *ConName(int type, int i) {
  int listed[kConstantCount];
  const int n = ListedConstants(type, listed);
  if (i < 0 || i >= n) return "Constant";
  return kConstantNames[listed[i]];
}

KESTREL_EXPORT void InitCo(int type, double *c) {
  int listed[kConstantCount];
  const int n = ListedConstants(type, listed);
  for (int i = 0; i < n; i++) {
    c[i] = 0.0;
    if (listed[i] == kB) c[i] = 1.0;    // cm-1
    if (listed[i] == kA) c[i] = 100.0;  // cm-1
  }
}

KESTREL_EXPORT int ParNum(void) { return kParamCount; }

KESTREL_EXPORT const char *ParName(int i) { return i == kMaxFParam ? "Max F" : "Parameter"; }

KESTREL_EXPORT void InitPa(double *p) {
  p[0] = 10.0;    // temperature, K
  p[1] = 0.0;     // Doppler width
  p[2] = 0.004;   // natural width
  p[3] = 0.001;   // minimum intensity
  p[4] = 5.0;     // space to skip
  p[5] = 0.0005;  // plot resolution
  p[6] = 0.0;     // units: cm-1
  p[kMaxFParam] = 15.0;
}

KESTREL_EXPORT int QNnumG(int type) { return KnownType(type) ? 2 : 0; }

KESTREL_EXPORT int QNnumB(int type) { return KnownType(type) ? kLabels : 0; }

KESTREL_EXPORT const char *QNName(int type, int i) {
  if (!KnownType(type)) return "QN";
  const bool sigma = Info(type).lambda == 0;
  switch (i) {
    case 0:
      return "F";
    case 1:
      return "P";
    case 2:
      return "J";
    case 3:
      return sigma ? "N" : "Omega";
    case 4:
      return "ef";
    default:
      return "QN";
  }
}

KESTREL_EXPORT int QNBase(int type, int i) {
  if (!KnownType(type)) return 0;
  const StateInfo s = Info(type);
  switch (i) {
    case 0:
      return FBase(s);
    case 2:
      return JBase(s);
    case 3:
      return s.lambda == 0 ? 1 : JBase(s);
    case 1:
    case 4:
      return 1;
    default:
      return 0;
  }
}

// Blocks: for each F from the lowest to "Max F", parity +1 then -1, so
// that the two parities of one F, between which the lines run, are
// neighbours in the sequence.
KESTREL_EXPORT void StartQN(int type, int *blk) {
  if (!KnownType(type)) return;
  const StateInfo s = Info(type);
  blk[0] = StoredFromTwice(LowestTwoF(s), FBase(s));
  blk[1] = 1;
}

KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  if (!KnownType(type)) return 0;
  const long long twoF = TwiceFromStored(blk[0], FBase(Info(type)));
  return twoF <= MaxTwoF(type, p) ? 1 : 0;
}

KESTREL_EXPORT void NextQN(int type, int *blk, double * /*p*/) {
  if (!KnownType(type)) return;
  if (blk[1] > 0) {
    blk[1] = -1;
    return;
  }
  const StateInfo s = Info(type);
  const int base = FBase(s);
  // Stored values beyond the bound (a damaged block vector) stop the run
  // rather than overflow.
  long long twoF = TwiceFromStored(blk[0], base);
  if (twoF > kLargestTwoF) twoF = kLargestTwoF;
  if (twoF < -kLargestTwoF) twoF = -kLargestTwoF;
  twoF += 2;
  blk[0] = StoredFromTwice(static_cast<int>(twoF), base);
  blk[1] = 1;
}

KESTREL_EXPORT int HamSize(int type, int *blk) {
  if (!KnownType(type)) return 0;
  static thread_local Block b;
  BlockOfVector(type, blk, b);
  return b.n;
}

namespace {

// Index of the largest entry (the first of equal ones).
template <int N>
int Largest(const double (&w)[N]) {
  int best = 0;
  for (int i = 1; i < N; i++)
    if (w[i] > w[best]) best = i;
  return best;
}

// Weights of N = J - 1 and J + 1 in a Sigma level of S = 1 with the parity
// of those two: the parity functions of one J are |Omega = 0> and
// |Omega = 1, P>, and the case (b) functions are the eigenvectors of N^2 in
// them, of eigenvalues (J - 1)J and (J + 1)(J + 2).
void AddTripletSigmaWeights(const Block &b, const double *v, double *weightOfN, int nOffset) {
  auto parityN2 = [&](int r, int c) {
    const int ra[2] = {b.first[r], b.second[r]};
    const double rc[2] = {b.firstCoef[r], b.secondCoef[r]};
    const int ca[2] = {b.first[c], b.second[c]};
    const double cc[2] = {b.firstCoef[c], b.secondCoef[c]};
    double sum = 0.0;
    for (int u = 0; u < 2; u++)
      for (int w = 0; w < 2; w++)
        if (ra[u] >= 0 && ca[w] >= 0)
          sum += rc[u] * cc[w] * N2Element(b.info, b.fn[ra[u]], b.fn[ca[w]]);
    return sum;
  };
  for (int r = 0; r < b.n; r++) {
    const int twoJ = b.fn[b.first[r]].twoJ;
    const int j = twoJ / 2;
    if (r + 1 < b.n && b.fn[b.first[r + 1]].twoJ == twoJ) {
      // Two functions of this J: project onto the two case (b) functions.
      const double a = parityN2(r, r);
      const double off = parityN2(r, r + 1);
      const double d = parityN2(r + 1, r + 1);
      for (int sign : {-1, 1}) {
        const int n = j + sign;
        if (n < 0) continue;
        const double eigen = n * (n + 1.0);
        double e0 = off;
        double e1 = eigen - a;
        if (off == 0.0) {
          e0 = std::fabs(a - eigen) < std::fabs(d - eigen) ? 1.0 : 0.0;
          e1 = 1.0 - e0;
        }
        const double norm = std::sqrt(e0 * e0 + e1 * e1);
        const double proj = (e0 * v[r] + e1 * v[r + 1]) / norm;
        weightOfN[n - nOffset] += proj * proj;
      }
      r++;
    } else {
      // One function: N = J of its own parity, or N = J + 1 at J = 0.
      const int own = Phase(j + b.info.sigmaMinus) == b.parity ? j : j + 1;
      weightOfN[own - nOffset] += v[r] * v[r];
    }
  }
}

}  // namespace

// Labels by weight rather than by the single largest component: J (summed
// over the Omega of each J), then Omega (summed over J) or, for Sigma
// states, the case (b) N; ef follows from J and the block's parity.
KESTREL_EXPORT void Assign(int type, double *vector, int *qn, int /*rank*/) {
  if (!KnownType(type)) return;
  static thread_local Block b;
  BlockOfVector(type, qn, b);
  if (b.n == 0) return;
  const StateInfo &s = b.info;
  const int twoJLow = std::abs(b.twoF - s.twoI);
  constexpr int kJs = 8;  // at most 2I + 1 = 6 values of J per F
  double weightOfJ[kJs] = {};
  double weightOfOmega[kJs] = {};
  for (int r = 0; r < b.n; r++) {
    const SignedFunction &f = b.fn[b.first[r]];
    const double w = vector[r] * vector[r];
    weightOfJ[(f.twoJ - twoJLow) / 2] += w;
    weightOfOmega[std::abs(f.TwoOmega()) / 2] += w;  // index |Omega| rounded down
  }
  const int twoJ = twoJLow + 2 * Largest(weightOfJ);
  const int jBase = JBase(s);
  qn[2] = StoredFromTwice(twoJ, jBase);
  if (s.lambda > 0) {
    const int twoOmega = 2 * Largest(weightOfOmega) + (s.twoS % 2);
    qn[3] = StoredFromTwice(twoOmega, jBase);
  } else if (s.twoS == 1) {
    const int nLow = (twoJ - 1) / 2;
    qn[3] = Phase(nLow + s.sigmaMinus) == b.parity ? nLow : nLow + 1;
  } else {
    const int j = twoJ / 2;
    if (Phase(j + s.sigmaMinus) == b.parity) {
      qn[3] = j;
    } else {
      // N = J -+ 1, mixed by the spin-spin term: the case (b) weight decides.
      const int nOffset = twoJLow / 2 - 1;
      double weightOfN[kJs + 2] = {};
      AddTripletSigmaWeights(b, vector, weightOfN, nOffset);
      qn[3] = nOffset + Largest(weightOfN);
    }
  }
  qn[4] = EfLabel(twoJ, b.parity);
}
