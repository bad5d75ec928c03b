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

inline bool KnownType(int type) { return type >= 0 && type < kTypeCount; }

// (-1)^n for any integer n, negative ones included.
inline int Phase(int n) { return (n % 2 == 0) ? 1 : -1; }

// Blocks of types 1 and 2 start at F = Lambda - 1, where only J = F + 1/2
// with Omega = Lambda - 1/2 exists; every higher F has four functions.
inline int BlockSize(int type, int f) {
  if (type == 0) {
    if (f < 0) return 0;
    return f == 0 ? 2 : 4;
  }
  if (type == 1 || type == 2) {
    if (f < type - 1) return 0;
    return f == type - 1 ? 1 : 4;
  }
  return 0;
}

// Parity stored in a block or label: anything negative is -1, else +1, so a
// damaged value cannot scale a matrix element by more than its sign.
inline int ParitySign(int stored) { return stored < 0 ? -1 : 1; }

}  // namespace linear_hfs
