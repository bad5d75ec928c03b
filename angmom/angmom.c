/*
 * Angular-momentum coupling coefficients by Racah sums in logarithmic form.
 *
 * Every factorial is carried as its logarithm so that the large factorials of
 * the sums (J of a few tens gives arguments past 100!) never overflow. A sum
 * is evaluated from the logarithm of its first term; the remaining terms
 * follow from the exact term ratio, so only one exponential is taken.
 *
 * Scratch values live in locals, so the functions happen to be re-entrant;
 * callers must still not rely on that (the header promises one thread).
 */
#include "angmom.h"

#include <limits.h>
#include <math.h>

/*
 * Integers (summation limits, factorial arguments, phase exponents) are made
 * by truncation toward zero. A plain cast of a value outside the int range, or
 * of NaN, is undefined behaviour in C, so out-of-range values are clamped and
 * NaN becomes 0; the callers reject non-finite arguments before this matters.
 */
static int TruncToInt(double x) {
  if (!(x == x)) return 0;
  if (x >= (double)INT_MAX) return INT_MAX;
  if (x <= (double)INT_MIN) return INT_MIN;
  return (int)x;
}

/* Sum of ln k for k = from .. to (empty when to < from). */
static double SumLn(int from, int to) {
  double s = 0.0;
  int k;
  if (from < 1) from = 1;
  for (k = from; k <= to; ++k) s += log((double)k);
  return s;
}

/* (-1)^n for the truncation n of x. */
static double Phase(double x) { return (TruncToInt(x) % 2 != 0) ? -1.0 : 1.0; }

/* True when x is finite and an integer or a half-integer. */
static int IsHalfInteger(double x) {
  double twice = 2.0 * x;
  return isfinite(twice) && twice == floor(twice);
}

static int IsInteger(double x) { return isfinite(x) && x == floor(x); }

/*
 * Triangle rule for (a, b, c): each at most the sum and at least the absolute
 * difference of the other two. The perimeter must also be an integer: for a
 * triad such as (1/2, 1/2, 1/2) the inequalities hold, but no coupling exists
 * and the truncated summation limits would turn the Racah sum into nonsense.
 */
static int Triangle(double a, double b, double c) {
  if (!IsHalfInteger(a) || !IsHalfInteger(b) || !IsHalfInteger(c)) return 0;
  if (a < 0.0 || b < 0.0 || c < 0.0) return 0;
  if (c > a + b || c < fabs(a - b)) return 0;
  if (a > b + c || a < fabs(b - c)) return 0;
  if (b > a + c || b < fabs(a - c)) return 0;
  return IsInteger(a + b + c);
}

double LnFactorial(double x) {
  if (!(x > 0.0)) return 0.0;
  return SumLn(1, TruncToInt(x));
}

double LnTriangle(double a, double b, double c) {
  int r = TruncToInt(a + b - c);
  int q = TruncToInt(a - b + c);
  int o = TruncToInt(-a + b + c);
  int t;
  int top = TruncToInt(a + b + c + 1.0);
  if (r > q) {
    t = r;
    r = q;
    q = t;
  }
  if (q > o) {
    t = q;
    q = o;
    o = t;
  }
  if (r > q) {
    t = r;
    r = q;
    q = t;
  }
  /* ln r! + (ln q! - ln r!)/2 - (ln top! - ln o!)/2, i.e. half of
   * ln[r! q! o! / top!], summed over the shortest ranges. */
  return SumLn(1, r) + 0.5 * SumLn(r + 1, q) - 0.5 * SumLn(o + 1, top);
}

double LnFactorialPair(double j, double m) {
  if (j == 0.0) return 0.0;
  return LnFactorial(j - m) + 0.5 * SumLn(TruncToInt(j - m) + 1, TruncToInt(j + m));
}

static double MaxOf3(double a, double b, double c) {
  double r = a > b ? a : b;
  return r > c ? r : c;
}

static double MinOf3(double a, double b, double c) {
  double r = a < b ? a : b;
  return r < c ? r : c;
}

double ClebschGordan(double j1, double j2, double j3, double m1, double m2, double m3) {
  int kmin, kmax, k;
  double lnTerm, sum, term, sign;

  if (m1 + m2 + m3 != 0.0) return 0.0;
  if (!Triangle(j1, j2, j3)) return 0.0;
  if (fabs(m1) > j1 || fabs(m2) > j2 || fabs(m3) > j3) return 0.0;
  /* A projection must differ from its momentum by an integer; otherwise the
   * truncated factorial arguments would describe no state at all. */
  if (!IsInteger(j1 + m1) || !IsInteger(j2 + m2) || !IsInteger(j3 + m3)) return 0.0;

  kmin = TruncToInt(MaxOf3(0.0, j2 - j3 - m1, j1 - j3 + m2));
  kmax = TruncToInt(MinOf3(j1 - m1, j2 + m2, j1 + j2 - j3));
  if (kmin > kmax) return 0.0;

  lnTerm = 0.5 * log(2.0 * j3 + 1.0) + LnTriangle(j1, j2, j3) + LnFactorialPair(j1, fabs(m1)) +
           LnFactorialPair(j2, fabs(m2)) + LnFactorialPair(j3, fabs(m3)) -
           LnFactorial(j1 - m1 - kmin) - LnFactorial(j3 - j2 + m1 + kmin) -
           LnFactorial(j2 + m2 - kmin) - LnFactorial(j3 - j1 - m2 + kmin) - LnFactorial(kmin) -
           LnFactorial(j1 + j2 - j3 - kmin);
  sign = (kmin % 2 != 0) ? -1.0 : 1.0;
  if (kmin == kmax) return sign * exp(lnTerm);

  sum = 1.0;
  term = 1.0;
  for (k = kmin + 1; k <= kmax; ++k) {
    term = -term * (j1 - m1 - k + 1) * (j2 + m2 - k + 1) * (j1 + j2 - j3 - k + 1) /
           ((double)k * (j3 - j2 + m1 + k) * (j3 - j1 - m2 + k));
    sum += term;
  }
  /* An exactly cancelling sum has no logarithm. */
  if (sum == 0.0) return 0.0;
  if (sum < 0.0) sign = -sign;
  return sign * exp(log(fabs(sum)) + lnTerm);
}

double ThreeJFromCG(double j1, double j2, double j3, double m1, double m2, double m3) {
  if (!isfinite(j3) || j3 < 0.0) return 0.0;
  return Phase(j1 - j2 - m3) / sqrt(2.0 * j3 + 1.0) * ClebschGordan(j1, j2, j3, m1, m2, -m3);
}

double RacahW(double a, double b, double c, double d, double e, double f) {
  int kmin, kmax, k;
  double lnTerm, sum, term, sign, big;

  /* Every triad is tested before any logarithm is formed. */
  if (!Triangle(a, b, e) || !Triangle(a, c, f) || !Triangle(b, d, f) || !Triangle(c, d, e))
    return 0.0;

  kmin = TruncToInt(MaxOf3(0.0, a + d - e - f, b + c - e - f));
  kmax = TruncToInt(MinOf3(a + b - e, c + d - e, a + c - f < b + d - f ? a + c - f : b + d - f));
  if (kmin > kmax) return 0.0;

  big = a + b + c + d;
  lnTerm = LnTriangle(a, b, e) + LnTriangle(a, c, f) + LnTriangle(b, d, f) + LnTriangle(c, d, e) +
           LnFactorial(big + 1.0 - kmin) - LnFactorial(kmin) - LnFactorial(e + f - a - d + kmin) -
           LnFactorial(e + f - b - c + kmin) - LnFactorial(a + b - e - kmin) -
           LnFactorial(c + d - e - kmin) - LnFactorial(a + c - f - kmin) -
           LnFactorial(b + d - f - kmin);
  sign = (kmin % 2 != 0) ? -1.0 : 1.0;
  if (kmin == kmax) return sign * exp(lnTerm);

  sum = 1.0;
  term = 1.0;
  for (k = kmin + 1; k <= kmax; ++k) {
    term = -term * (a + b - e - k + 1) * (c + d - e - k + 1) * (a + c - f - k + 1) *
           (b + d - f - k + 1) /
           ((big + 2.0 - k) * (double)k * (e + f - a - d + k) * (e + f - b - c + k));
    sum += term;
  }
  if (sum == 0.0) return 0.0;
  if (sum < 0.0) sign = -sign;
  return sign * exp(log(fabs(sum)) + lnTerm);
}

double SixJ(double j1, double j2, double j3, double j4, double j5, double j6) {
  double w = RacahW(j1, j2, j5, j4, j3, j6);
  /* Tested after W so that the phase is formed only for valid arguments. */
  if (w == 0.0) return 0.0;
  return Phase(j1 + j2 + j4 + j5) * w;
}

double NineJ(double a, double b, double c, double d, double e, double f, double g, double h,
             double i) {
  double lo, hi, x, sum = 0.0;
  int halfInteger, steps, n;

  if (!IsHalfInteger(a) || !IsHalfInteger(b) || !IsHalfInteger(c) || !IsHalfInteger(d) ||
      !IsHalfInteger(e) || !IsHalfInteger(f) || !IsHalfInteger(g) || !IsHalfInteger(h) ||
      !IsHalfInteger(i))
    return 0.0;

  lo = MaxOf3(fabs(a - i), fabs(b - f), fabs(h - d));
  hi = MinOf3(a + i, b + f, h + d);
  halfInteger = TruncToInt(2.0 * (a + i)) % 2 != 0 && TruncToInt(2.0 * (b + f)) % 2 != 0 &&
                TruncToInt(2.0 * (h + d)) % 2 != 0;
  if (halfInteger) {
    /* Shift by one half so that truncation lands on the half-integer grid. */
    lo = TruncToInt(lo + 0.5) - 0.5;
    hi = TruncToInt(hi + 0.5) - 0.5;
  } else {
    lo = TruncToInt(lo);
    hi = TruncToInt(hi);
  }
  if (hi < lo) return 0.0;
  steps = TruncToInt(hi - lo);
  for (n = 0; n <= steps; ++n) {
    x = lo + n;
    sum += (2.0 * x + 1.0) * RacahW(a, i, d, h, x, g) * RacahW(b, f, h, d, x, e) *
           RacahW(a, i, b, f, x, c);
  }
  return sum;
}

double ClebschGordan1(double j1, double k, double j3, double m1, double q, double m3) {
  double J = j1, K = m3;

  /* The closed forms below hold for a rank-1 operator only. */
  if (k != 1.0) return 0.0;
  if (j1 + k < j3 || fabs(j1 - k) > j3 || m1 > j1 || q > k || m3 > j3) return 0.0;
  /* Lower projection bounds too: without them a projection below -j1 would
   * pick a nonzero table entry for a state that does not exist. */
  if (m1 < -j1 || m3 < -j3) return 0.0;
  if (!IsHalfInteger(j1) || !IsInteger(j1 + m1)) return 0.0;
  if (m3 != m1 + q) return 0.0;

  if (q == 1.0) {
    if (j3 == J + 1.0) return sqrt((J + K) * (J + K + 1.0) / ((2.0 * J + 1.0) * (2.0 * J + 2.0)));
    if (j3 == J) return -sqrt((J + K) * (J - K + 1.0) / (2.0 * J * (J + 1.0)));
    if (j3 == J - 1.0) return sqrt((J - K) * (J - K + 1.0) / (2.0 * J * (2.0 * J + 1.0)));
  } else if (q == 0.0) {
    if (j3 == J + 1.0) return sqrt((J + K + 1.0) * (J - K + 1.0) / ((2.0 * J + 1.0) * (J + 1.0)));
    if (j3 == J) return K / sqrt(J * (J + 1.0));
    if (j3 == J - 1.0) return -sqrt((J + K) * (J - K) / (J * (2.0 * J + 1.0)));
  } else if (q == -1.0) {
    if (j3 == J + 1.0) return sqrt((J - K) * (J - K + 1.0) / ((2.0 * J + 1.0) * (2.0 * J + 2.0)));
    if (j3 == J) return sqrt((J + K + 1.0) * (J - K) / (2.0 * J * (J + 1.0)));
    if (j3 == J - 1.0) return sqrt((J + K) * (J + K + 1.0) / (2.0 * J * (2.0 * J + 1.0)));
  }
  return 0.0;
}
