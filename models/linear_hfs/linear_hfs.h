// Shared definitions of the linear_hfs plug-in: a linear radical with one
// unpaired electron (S = 1/2) and one nucleus of spin I = 1/2.
//
// State types are the electronic orbital angular momentum Lambda itself:
// 0 Sigma, 1 Pi, 2 Delta. Blocks are labelled by F (Sigma) or by F and the
// total parity P (Pi, Delta). Stored quantum numbers of a level:
//   Sigma:     F, P, 2J, 2(N - J)
//   Pi, Delta: F, P, 2J, 2 Sigma
// Everything here is internal; only the 21 contract functions are exported.
#pragma once

namespace linear_hfs {

inline constexpr int kTypeCount = 3;
inline constexpr int kSigmaConstants = 8;
inline constexpr int kPiConstants = 13;
inline constexpr int kMaxConstants = kPiConstants;
inline constexpr int kParamCount = 8;
inline constexpr int kMaxFParam = 7;
// Largest block: two J values times two spin projections (or, for Sigma,
// the four case (b) functions N = F-1, F, F, F+1).
inline constexpr int kMaxBlock = 4;
inline constexpr int kMaxLabels = 3;
// No block lies beyond this F: "Max F" is clamped to it, and a block vector
// above it (only a damaged project gives one) has no functions, so that
// 2F + 1 never overflows an int label.
inline constexpr int kLargestF = 1000000;

inline bool KnownType(int type) { return type >= 0 && type < kTypeCount; }

// (-1)^n for any integer n, negative ones included.
inline int Phase(int n) { return (n % 2 == 0) ? 1 : -1; }

// Pi and Delta blocks are built from the case (a) functions |J, Omega> of
// their F, in this slot order:
//   0: J = F - 1/2, Omega = Lambda - 1/2     1: J = F - 1/2, Omega = Lambda + 1/2
//   2: J = F + 1/2, Omega = Lambda - 1/2     3: J = F + 1/2, Omega = Lambda + 1/2
// A function with J < Omega does not exist, so a block holds only the slots
// with J >= Omega, in slot order: none below F = Lambda - 1, slot 2 alone at
// F = Lambda - 1, slots 0, 2, 3 at F = Lambda, all four above.
inline int SlotTwoJ(int f, int slot) { return 2 * f - 1 + 2 * (slot / 2); }
inline int SlotTwoSigma(int slot) { return slot % 2 == 0 ? -1 : 1; }

struct CaseABasis {
  int n = 0;
  int slot[kMaxBlock] = {};
};

inline CaseABasis Basis(int lambda, int f) {
  CaseABasis b;
  if (f < 0 || f > kLargestF) return b;
  for (int slot = 0; slot < kMaxBlock; slot++) {
    const int two_omega = 2 * lambda + SlotTwoSigma(slot);
    if (SlotTwoJ(f, slot) >= two_omega) b.slot[b.n++] = slot;
  }
  return b;
}

inline int BlockSize(int type, int f) {
  if (type == 0) {
    if (f < 0 || f > kLargestF) return 0;
    return f == 0 ? 2 : 4;
  }
  if (type == 1 || type == 2) return Basis(type, f).n;
  return 0;
}

// Parity stored in a block or label: anything negative is -1, else +1, so a
// damaged value cannot scale a matrix element by more than its sign.
inline int ParitySign(int stored) { return stored < 0 ? -1 : 1; }

}  // namespace linear_hfs
