/*
 * Angular-momentum coupling coefficients.
 *
 * Every argument is a double holding an integer or half-integer angular
 * momentum or projection; every result is a double. Each coefficient is one
 * Racah sum evaluated in logarithmic form, so large factorials never
 * overflow. Any violated selection or triangle rule yields exactly 0.
 *
 * The functions keep scratch values in file-scope storage: call them from
 * one thread at a time. Declared with C linkage so plug-ins written in C can
 * link the library.
 */
#ifndef KESTREL_ANGMOM_H
#define KESTREL_ANGMOM_H

#ifdef __cplusplus
extern "C" {
#endif

/* ln(n!) with n = x truncated toward zero; 0 for x <= 0. */
double LnFactorial(double x);
/* ln of the triangle coefficient Delta(abc); no triangle test is made. */
double LnTriangle(double a, double b, double c);
/* One half of ln[(j+m)!(j-m)!], for m >= 0. */
double LnFactorialPair(double j, double m);
/* <j1 m1 j2 m2 | j3, -m3>: the third projection enters with reversed sign. */
double ClebschGordan(double j1, double j2, double j3, double m1, double m2, double m3);
/* (-1)^(j1-j2-m3) (2 j3 + 1)^(-1/2) <j1 m1 j2 m2 | j3 m3>. */
double ThreeJFromCG(double j1, double j2, double j3, double m1, double m2, double m3);
/* Racah coefficient W(abcd; ef). */
double RacahW(double a, double b, double c, double d, double e, double f);
/* Wigner 6j symbol {j1 j2 j3; j4 j5 j6}. */
double SixJ(double j1, double j2, double j3, double j4, double j5, double j6);
/* Wigner 9j symbol {a b c; d e f; g h i}. */
double NineJ(double a, double b, double c, double d, double e, double f, double g, double h,
             double i);
/* <j1 m1 1 q | j3 m3> by closed formulas; k must be 1, q in {-1, 0, +1}. */
double ClebschGordan1(double j1, double k, double j3, double m1, double q, double m3);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_ANGMOM_H */
