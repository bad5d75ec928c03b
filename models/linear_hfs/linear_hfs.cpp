// Names, defaults, the block sequence and level relabelling of linear_hfs.
#include "linear_hfs.h"

#include <cmath>

#include "common/params.h"
#include "kestrel_plugin.h"

using namespace linear_hfs;

namespace {

constexpr const char *kSigmaConstantNames[kSigmaConstants] = {"B",      "D",    "H", "Gama",
                                                              "Gama d", "kapa", "b", "c"};
constexpr const char *kPiConstantNames[kPiConstants] = {
    "B", "D", "A", "Aj", "Gama", "Pv", "Qv", "eta", "kapa", "a", "b", "c", "d"};

// "Max F" as an integer, truncated toward zero like every integer-valued
// parameter; kLargestF blocks are already far beyond any spectrum, so
// clamping there changes no real calculation and keeps 2F + 1 in range.
int MaxF(const double *p) {
  const int f = kestrel::models::TruncParam(p[kMaxFParam]);
  return f > kLargestF ? kLargestF : (f < -kLargestF ? -kLargestF : f);
}

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "LinearHF_new(I=1/2,S=1/2)"; }

KESTREL_EXPORT int StaNum(void) { return kTypeCount; }

KESTREL_EXPORT const char *StName(int type) {
  switch (type) {
    case 0:
      return "Sigma";
    case 1:
      return "Pi";
    case 2:
      return "Delta";
    default:
      return "State";
  }
}

KESTREL_EXPORT int ConNum(int type) {
  if (type == 0) return kSigmaConstants;
  if (type == 1 || type == 2) return kPiConstants;
  return 0;
}

KESTREL_EXPORT const char *ConName(int type, int i) {
  if (!KnownType(type)) return "??";
  if (i < 0 || i >= ConNum(type)) return "Constant";
  return type == 0 ? kSigmaConstantNames[i] : kPiConstantNames[i];
}

KESTREL_EXPORT void InitCo(int type, double *c) {
  const int n = ConNum(type);
  for (int i = 0; i < n; i++) c[i] = 0.0;
  if (type == 0) {
    c[0] = 0.05;  // B
  } else if (n > 0) {
    c[0] = 0.06;   // B
    c[2] = 100.0;  // A
  }
}

KESTREL_EXPORT int ParNum(void) { return kParamCount; }

KESTREL_EXPORT const char *ParName(int i) { return i == kMaxFParam ? "Max F" : "Parameter"; }

KESTREL_EXPORT void InitPa(double *p) {
  p[0] = 4.0;     // temperature, K
  p[1] = 0.0;     // Doppler width
  p[2] = 0.004;   // natural width
  p[3] = 0.02;    // minimum intensity
  p[4] = 5.0;     // space to skip
  p[5] = 0.0005;  // plot resolution
  p[6] = 0.0;     // units: cm-1
  p[kMaxFParam] = 15.0;
}

KESTREL_EXPORT int QNnumG(int type) {
  if (type == 0) return 1;
  if (type == 1 || type == 2) return 2;
  return 0;
}

KESTREL_EXPORT int QNnumB(int type) {
  if (type == 0) return 3;
  if (type == 1 || type == 2) return 2;
  return 0;
}

KESTREL_EXPORT const char *QNName(int type, int i) {
  static constexpr const char *kSigma[] = {"F", "P", "N", "S"};
  static constexpr const char *kPi[] = {"F", "P", "J", "Sig"};
  if (!KnownType(type) || i < 0 || i > 3) return "QN";
  return type == 0 ? kSigma[i] : kPi[i];
}

KESTREL_EXPORT int QNBase(int type, int i) {
  if (!KnownType(type)) return 0;
  if (i == 0 || i == 1) return 1;
  if (i == 2 || i == 3) return 2;
  return 0;
}

KESTREL_EXPORT void StartQN(int type, int *blk) {
  if (type == 0) {
    blk[0] = 0;
  } else if (type == 1 || type == 2) {
    blk[0] = type - 1;
    blk[1] = 1;
  }
}

KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  if (type == 0) return blk[0] < MaxF(p) ? 1 : 0;
  if (type == 1 || type == 2) return (blk[0] >= MaxF(p) && blk[1] < 0) ? 0 : 1;
  return 0;
}

KESTREL_EXPORT void NextQN(int type, int *blk, double *p) {
  if (type == 0) {
    blk[0]++;
  } else if (type == 1 || type == 2) {
    blk[0]++;
    // Both parities start at the lowest F, Lambda - 1, whose one function
    // (J = Lambda - 1/2) is a Lambda doublet like every other J. ">=" rather
    // than "==": with "Max F" at or below the first F the positive-parity run
    // would otherwise never end.
    if (blk[0] >= MaxF(p) && blk[1] > 0) {
      blk[0] = type - 1;
      blk[1] = -1;
    }
  }
}

KESTREL_EXPORT int HamSize(int type, int *blk) {
  if (!KnownType(type)) return 0;
  return BlockSize(type, blk[0]);
}

KESTREL_EXPORT void Assign(int type, double *vector, int *qn, int /*rank*/) {
  if (type != 1 && type != 2) return;
  const int f = qn[0];
  // The rule compares the two J of the block; the one-function block at the
  // lowest F has only one.
  const CaseABasis basis = Basis(type, f);
  if (basis.n < 3) return;
  // A level dominated by slot 1 (J = F - 1/2, Sigma = +1/2) or slot 2
  // (J = F + 1/2, Sigma = -1/2) is marked +-2 instead of by one spin
  // projection: the sign of the product of the two components tells the
  // in-phase mixture from the out-of-phase one. Where slot 1 does not exist
  // (F = Lambda) its component is 0, which counts as out of phase, as it
  // always has for the J = 3/2 levels of Pi F = 1.
  const int d = 2 * f - qn[2];
  const int sig = qn[3];
  if ((d > 0 && sig == 1) || (d < 0 && sig == -1)) {
    double component[kMaxBlock] = {};
    for (int i = 0; i < basis.n; i++) component[basis.slot[i]] = vector[i];
    qn[3] = (component[2] * component[1] > 0.0) ? 2 : -2;
  }
}
