// The radical plug-in: an open-shell linear molecule (S = 1/2 or 1,
// Lambda = 0, 1 or 2) with one nucleus of spin I = 1/2, 1, 3/2 or 5/2, in a
// Hund's case (a) basis of parity-adapted functions, its constants named and
// defined as the effective Hamiltonians of diatomic spectroscopy define them
// (Brown and Carrington's conventions, rotation in the N^2 formulation).
//
// STATE TYPES
//   type = 8 * i + e, with the nuclear spin i = 0..3 for I = 1/2, 1, 3/2, 5/2
//   and the electronic state e = 0..7 for 2Sigma+, 2Sigma-, 2Pi, 2Delta,
//   3Sigma+, 3Sigma-, 3Pi, 3Delta. The nuclear spin belongs to the state type
//   because the block sizes depend on it and HamSize sees no parameters.
//   Lines join only state types of the same S and I.
//
// BASIS
//   Signed case (a) functions |Lambda; S Sigma; J Omega; I F>, Omega =
//   Lambda + Sigma, F = J + I (J coupled first). A block is one F and one
//   total parity P; it holds every J from |F - I| to F + I with every
//   Omega, |Omega| <= J. The parity-adapted functions are
//     |J |Omega| P> = ( |Lambda Sigma Omega> + P c |-Lambda -Sigma -Omega> ) / sqrt 2
//   for the representative with Lambda > 0 (or Lambda = 0, Sigma > 0), and
//   |Lambda = 0, Sigma = 0, Omega = 0> alone when its own parity is P. The
//   phase c = (-1)^(J - S + s), s = 1 for Sigma- states and 0 otherwise, is
//   the reflection E*|Lambda Sigma Omega> = c |-Lambda -Sigma -Omega>.
//   Labels e and f follow the standard rule: e when P = +(-1)^(J - 1/2)
//   (half-integer J) or P = +(-1)^J (integer J), f otherwise.
//
// HAMILTONIAN (every term linear in its constant; phases with the molecule-
// fixed J+- acting as Omega lowering/raising operators, e^(-+2i phi) moving
// Lambda by -+2 with unit matrix element)
//   B N^2 - D N^4 + H N^6, N = J - S:
//       <N^2> diagonal J(J+1) + S(S+1) - 2 Omega Sigma; between (Sigma, Omega)
//       and (Sigma +-1, Omega +-1): -sqrt(J(J+1) - Omega(Omega+-1))
//       sqrt(S(S+1) - Sigma(Sigma+-1)). N^4 and N^6 are matrix powers.
//   A Lz Sz: A Lambda Sigma.            A_D: (A_D/2)[N^2, Lz Sz]+.
//   gamma N.S = gamma (J.S - S^2): diagonal gamma (Omega Sigma - S(S+1)),
//       off-diagonal +(gamma/2) times the two roots above.
//                                       gamma_D: (gamma_D/2)[N^2, N.S]+.
//   lambda (2/3)(3 Sz^2 - S^2): (2/3) lambda (3 Sigma^2 - S(S+1)), S = 1 only.
//                                       lambda_D: (lambda_D/2)[N^2, ...]+.
//   Lambda doubling (Pi states only), between Lambda = +1 and -1:
//       H_LD = (o + p + q) X_o + (p + 2q) X_p + q X_q with
//       X_o = (1/2)(S+^2 e^(-2i phi) + S-^2 e^(2i phi)):
//           <Lambda-2, Sigma+2, Omega| = (1/2) sqrt(S(S+1) - Sigma(Sigma+1))
//                                      sqrt(S(S+1) - (Sigma+1)(Sigma+2))
//       X_p = -(1/2)(J+ S+ e^(-2i phi) + J- S- e^(2i phi)):
//           <Lambda-2, Sigma+1, Omega-1| = -(1/2) sqrt(J(J+1) - Omega(Omega-1))
//                                      sqrt(S(S+1) - Sigma(Sigma+1))
//       X_q = (1/2)(J+^2 e^(-2i phi) + J-^2 e^(2i phi)):
//           <Lambda-2, Sigma, Omega-2| = (1/2) sqrt(J(J+1) - Omega(Omega-1))
//                                      sqrt(J(J+1) - (Omega-1)(Omega-2))
//       (each against |Lambda, Sigma, Omega>, and its transpose). o acts only
//       for S = 1. p_D and q_D: (1/2)[N^2, ...]+ of the p and q operators.
//   Magnetic hyperfine, with T(I).V = (-1)^(J+I+F) {I J' F; J I 1}
//       sqrt(I(I+1)(2I+1)) (-1)^(J'-Omega') (J' 1 J; -Omega' q Omega)
//       sqrt((2J+1)(2J'+1)) <V_q> for a molecule-fixed vector V:
//       a Lambda I_z (V_0 = Lambda);  b_F I.S (Fermi contact, b_F = b + c/3);
//       c (I_z S_z - I.S/3);  d (1/2)(e^(-2i phi) I+ S+ + e^(2i phi) I- S-)
//       (Pi only). The orbital factor of d, <-+1| sin^2(theta) e^(-+2i phi)
//       |+-1>, is negative in the phases that c implies (those of spherical
//       harmonics), unlike the ladder-operator products behind p and q, so
//       from Lambda = +1 to -1 V_-1 = -sqrt(S(S+1) - Sigma(Sigma+1))/sqrt 2
//       and from -1 to +1 V_+1 = +sqrt(S(S+1) - Sigma(Sigma-1))/sqrt 2;
//       d_D (1/2)[N^2, d-term/d]+;  C_I I.J (nuclear spin-rotation), diagonal
//       C_I [F(F+1) - I(I+1) - J(J+1)]/2. (C_I I.N would differ from it by
//       C_I I.S, that is by moving C_I into b_F.)
//   Electric quadrupole (I >= 1): (-1)^(J+I+F) {I J' F; J I 2}
//       (-1)^(J'-Omega') (J' 2 J; -Omega' q Omega) sqrt((2J+1)(2J'+1))
//       / (4 (I 2 I; -I 0 I)) times eQq0 for q = 0, and -eQq2 / sqrt 6 for
//       q = +-2 between Lambda = -+1 and +-1 (Pi only; the orbital sign of d).
//   In first order these give the textbook results: for a case (a) level
//   [a Lambda + (b_F + 2c/3) Sigma] Omega C / (2J(J+1)), C = F(F+1) - I(I+1)
//   - J(J+1), plus -+(d/2)(J+1/2) C/(2J(J+1)) in 2Pi1/2 (upper sign e), and
//   eQq0 [3 Omega^2/(J(J+1)) - 1] [3C(C+1)/4 - I(I+1)J(J+1)] /
//   [2I(2I-1)(2J-1)(2J+3)].
//
// HOW THE e/f SIGN WAS CHECKED
//   A 2Sigma+ state above a 2Pi state (as A2Sigma+ lies above X2Pi in OH)
//   pushes down, in the case (b) limit, the Pi level of each N whose parity
//   is that of the Sigma+ level of the same N, (-1)^N; its second-order
//   effect is q = 2B^2 l(l+1)/(E_Pi - E_Sigma) < 0. For F1 (J = N + 1/2) that
//   level is e, so E(e) - E(f) = q N(N+1) there. The matrix elements above,
//   with the basis and phase c defined here, give exactly that (worked in
//   closed form and checked by a test at A = 0), and in the case (a) limit
//   E(e) - E(f) = -(p + 2q)(J + 1/2) for 2Pi1/2. The OH ground-state
//   constants as published (p > 0, q < 0, d > 0) then put the F = 1-1 line
//   at 1665 MHz and F = 2-2 at 1667 MHz, as measured; with the opposite
//   relative sign of d they would swap.
//
// CONSTANTS
//   Every state type lists the constants that act in it, in the order
//   B D H A A_D gamma gamma_D lambda lambda_D p p_D q q_D o a b_F c d d_D C_I
//   eQq0 eQq2: A, A_D and a need Lambda > 0; lambda and lambda_D S = 1;
//   p, p_D, q, q_D, d, d_D and eQq2 a Pi state; o a 3Pi state; eQq0 I >= 1.
//   All are energies in the working unit of parameter 6.
//
// QUANTUM NUMBERS
//   Block: F, P (parity +1/-1). Labels: J, then N (Sigma states, the case
//   (b) rotational quantum number of largest weight) or Omega (|Omega| of
//   largest weight), then ef (+1 e, -1 f). F, J and Omega are stored with
//   base 2 where they are half-integers.
//
// LINE STRENGTHS
//   S = [population difference] |<F' || mu || F''>|^2 with the electronic
//   transition moment or permanent dipole set to 1:
//   <F'||mu||F''> = sum (-1)^(J'+I+F''+1) sqrt((2F''+1)(2F'+1))
//   {J' F' I; F'' J'' 1} (-1)^(J'-Omega') (J' 1 J''; -Omega' q Omega'')
//   sqrt((2J'+1)(2J''+1)) over the signed components of both levels, with
//   Sigma' = Sigma'', q = Lambda' - Lambda'', and the reflection symmetry of
//   the electronic moment (a sign (-1)^(s'+s'') for Lambda' + Lambda'' < 0;
//   Sigma+ to Sigma- forbidden). Lines need F' - F'' = 0, +-1, opposite
//   parities, the same S and I, and |Lambda' - Lambda''| <= 1.
#pragma once

namespace radical {

inline constexpr int kElectronicStates = 8;
inline constexpr int kSpinChoices = 4;
inline constexpr int kTypeCount = kElectronicStates * kSpinChoices;
inline constexpr int kParamCount = 8;
inline constexpr int kMaxFParam = 7;

// Every constant of the model, in the order the state types list them.
enum Constant : int {
  kB,
  kD,
  kH,
  kA,
  kAD,
  kGamma,
  kGammaD,
  kLambdaSS,
  kLambdaD,
  kP,
  kPD,
  kQ,
  kQD,
  kO,
  kHfA,
  kBF,
  kHfC,
  kHfD,
  kHfDD,
  kCI,
  kEQq0,
  kEQq2,
  kConstantCount
};

// No block lies beyond this 2F: "Max F" is clamped to it and a damaged block
// vector above it has no functions, so 2F + 2I never overflows.
inline constexpr int kLargestTwoF = 2000000;

// Largest signed basis: 3Delta (Lambda = +-2, Sigma = -1..1) with I = 5/2
// (six J per F); its parity blocks hold half of it.
inline constexpr int kMaxSigned = 36;
inline constexpr int kMaxBlock = kMaxSigned / 2;
inline constexpr int kLabels = 3;

struct StateInfo {
  int twoS = 1;
  int lambda = 0;  // |Lambda|
  int sigmaMinus = 0;
  int twoI = 1;
};

inline bool KnownType(int type) { return type >= 0 && type < kTypeCount; }

inline StateInfo Info(int type) {
  static constexpr int kTwoI[kSpinChoices] = {1, 2, 3, 5};
  StateInfo s;
  const int e = type % kElectronicStates;
  s.twoI = kTwoI[type / kElectronicStates];
  s.twoS = e < 4 ? 1 : 2;
  static constexpr int kLambda[4] = {0, 0, 1, 2};
  s.lambda = kLambda[e % 4];
  s.sigmaMinus = (e % 4 == 1) ? 1 : 0;
  return s;
}

// (-1)^n for any integer n.
inline int Phase(int n) { return (n % 2 == 0) ? 1 : -1; }

// One signed case (a) function; Omega = Lambda + Sigma.
struct SignedFunction {
  int lambda;    // signed
  int twoSigma;  // 2 Sigma
  int twoJ;
  int TwoOmega() const { return 2 * lambda + twoSigma; }
};

// The functions of one (F, P) block: the signed ones, and the parity-adapted
// ones as at most two signed components each.
struct Block {
  StateInfo info;
  int twoF = 0;
  int parity = 1;
  int m = 0;  // signed functions
  SignedFunction fn[kMaxSigned] = {};
  int n = 0;  // parity-adapted functions
  int first[kMaxBlock] = {};
  int second[kMaxBlock] = {};  // -1 when the function has one component
  double firstCoef[kMaxBlock] = {};
  double secondCoef[kMaxBlock] = {};
};

// Smallest 2F of a state type: the lowest J is |Lambda - S| raised to the
// smallest J the Omega of the state allow, then coupled with I.
int LowestTwoF(const StateInfo &s);
// Builds the block (twoF, parity) of a state type; n = 0 when it has none
// (a 2F of the wrong parity for the type, or beyond kLargestTwoF).
void BuildBlock(int type, int twoF, int parity, Block &b);

// Stored quantum numbers: F, J and Omega are stored doubled when they are
// half-integers in this state type (base 2), as they are otherwise (base 1).
inline int FBase(const StateInfo &s) { return (s.twoS + s.twoI) % 2 == 1 ? 2 : 1; }
inline int JBase(const StateInfo &s) { return s.twoS % 2 == 1 ? 2 : 1; }
inline int StoredFromTwice(int twice, int base) { return base == 2 ? twice : twice / 2; }
inline long long TwiceFromStored(int stored, int base) { return base == 2 ? stored : 2LL * stored; }

// +1 for an e level, -1 for f.
inline int EfLabel(int twoJ, int parity) {
  const int reference = twoJ % 2 == 1 ? Phase((twoJ - 1) / 2) : Phase(twoJ / 2);
  return parity == reference ? 1 : -1;
}

// The block named by a block vector (stored F, parity).
void BlockOfVector(int type, const int *blk, Block &b);

// The constants a state type lists, as Constant values in list order; their
// number.
int ListedConstants(int type, int *out);

// Labels J, N or Omega, ef of parity-adapted function r (stored values).
void FunctionLabels(const Block &b, int r, int *row);

// <x| N^2 |y> between signed functions of a state (radical.h's formula).
double N2Element(const StateInfo &s, const SignedFunction &x, const SignedFunction &y);

// Wigner 3j symbol from doubled arguments.
double ThreeJ(int twoJ1, int twoJ2, int twoJ3, int twoM1, int twoM2, int twoM3);

}  // namespace radical
