/*
 * A two-level rotor written in plain C: one state type, blocks J = 0 .. J max
 * (parameter 7), each with a ground vibrational level v = 0 and, for J > 0,
 * an excited one v = 1 that the constant W mixes in:
 *
 *   H(J) = [ B J(J+1)        W              ]
 *          [ W               B J(J+1) + Delta ]
 *
 * J = 0 has only v = 0, so blocks are of size 1 or 2. Line strengths follow
 * the usual skeleton with a rank-1 coefficient from angmom, which proves a C
 * plug-in can link the library.
 */
#define KESTREL_PLUGIN_SOURCE
#include "kestrel_plugin.h"

#include <math.h>
#include <stdlib.h>

#include "angmom.h"

enum { kConB, kConDelta, kConW, kConCount };
enum { kParCount = 8, kParJMax = 7 };

/* Not exported: hidden visibility keeps it out of the dynamic symbol table,
 * which the test checks. External linkage on purpose. */
int ToyBlockSize(int j);
int ToyBlockSize(int j) {
  if (j < 0) return 0;
  return j == 0 ? 1 : 2;
}

KESTREL_EXPORT const char *Name(void) { return "C toy two-level rotor"; }

KESTREL_EXPORT int StaNum(void) { return 1; }

KESTREL_EXPORT const char *StName(int type) { return type == 0 ? "Ground" : "State"; }

KESTREL_EXPORT int ConNum(int type) { return type == 0 ? kConCount : 0; }

KESTREL_EXPORT const char *ConName(int type, int i) {
  static const char *const names[kConCount] = {"B", "Delta", "W"};
  if (type != 0 || i < 0 || i >= kConCount) return "Constant";
  return names[i];
}

KESTREL_EXPORT void InitCo(int type, double *c) {
  int i;
  for (i = 0; i < ConNum(type); i++) c[i] = 0.0;
  if (type != 0) return;
  c[kConB] = 1.0;     /* working unit */
  c[kConDelta] = 0.5; /* working unit */
  c[kConW] = 0.1;     /* working unit */
}

KESTREL_EXPORT int ParNum(void) { return kParCount; }

KESTREL_EXPORT const char *ParName(int i) { return i == kParJMax ? "J max" : "Parameter"; }

KESTREL_EXPORT void InitPa(double *p) {
  p[0] = 10.0;  /* temperature, K */
  p[1] = 0.01;  /* Doppler width */
  p[2] = 0.001; /* natural width */
  p[3] = 0.0;   /* minimum intensity */
  p[4] = 0.0;   /* space to skip */
  p[5] = 0.001; /* plot resolution */
  p[6] = 0.0;   /* cm-1 */
  p[kParJMax] = 3.0;
}

KESTREL_EXPORT int QNnumG(int type) { return type == 0 ? 1 : 0; }

KESTREL_EXPORT int QNnumB(int type) { return type == 0 ? 1 : 0; }

KESTREL_EXPORT const char *QNName(int type, int i) {
  if (type != 0) return "QN";
  if (i == 0) return "J";
  if (i == 1) return "v";
  return "QN";
}

/* Both quantum numbers are integers; 1 also out of range so that nobody
 * divides by 0. */
KESTREL_EXPORT int QNBase(int type, int i) {
  (void)type;
  (void)i;
  return 1;
}

KESTREL_EXPORT void StartQN(int type, int *blk) {
  (void)type;
  blk[0] = 0;
}

KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  (void)type;
  return blk[0] <= (int)p[kParJMax];
}

KESTREL_EXPORT void NextQN(int type, int *blk, double *p) {
  (void)type;
  (void)p;
  blk[0]++;
}

KESTREL_EXPORT int HamSize(int type, int *blk) { return type == 0 ? ToyBlockSize(blk[0]) : 0; }

/* Labels come straight from the dominant basis function. */
KESTREL_EXPORT void Assign(int type, double *vector, int *qn, int rank) {
  (void)type;
  (void)vector;
  (void)qn;
  (void)rank;
}

KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  const int n = HamSize(type, blk);
  const double j = blk[0];
  const double rot = c[kConB] * j * (j + 1.0);
  int r, s;
  for (r = 0; r < n; r++)
    for (s = 0; s < n; s++) matrix[r][s] = 0.0;
  if (n == 0) return 0;
  matrix[0][0] = rot;
  labels[0][0] = 0;
  if (n == 2) {
    matrix[1][1] = rot + c[kConDelta];
    matrix[0][1] = matrix[1][0] = c[kConW];
    labels[1][0] = 1;
  }
  return 0;
}

/* H is linear in the constants: the derivative is H of a unit vector. */
KESTREL_EXPORT void DHamilt(int type, double *c, int *blk, double **matrix, int k) {
  const int n = HamSize(type, blk);
  const int width = QNnumB(type) > 0 ? QNnumB(type) : 1;
  double *unit = calloc((size_t)(ConNum(type) > 0 ? ConNum(type) : 1), sizeof *unit);
  int **rows = malloc((size_t)(n > 0 ? n : 1) * sizeof *rows);
  int *store = malloc((size_t)(n > 0 ? n : 1) * (size_t)width * sizeof *store);
  int i;
  (void)c;
  if (unit && rows && store) {
    for (i = 0; i < n; i++) rows[i] = store + (size_t)i * (size_t)width;
    if (k >= 0 && k < ConNum(type)) unit[k] = 1.0;
    Hamilt(type, unit, blk, matrix, rows);
  }
  free(store);
  free(rows);
  free(unit);
}

/* Kept from the first call of a simulation until the host clears the flag. */
static double gRefEnergy; /* E0, working unit */
static double gBoltzmann; /* kB in working unit per kelvin */

KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                          double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                          int *qn_up, float *strength) {
  const double kBoltzmannHzPerK = 20836482459.868256;
  int jlo, jup, n, i;
  double overlap = 0.0, coefficient, population, value;

  if (!*initialised) {
    gRefEnergy = e_lo;
    *initialised = 1;
    if ((int)p[6] == 2)
      gBoltzmann = kBoltzmannHzPerK * 1e-9;
    else if ((int)p[6] == 1)
      gBoltzmann = kBoltzmannHzPerK * 1e-6;
    else
      gBoltzmann = kBoltzmannHzPerK * 1e-9 / 29.9792458;
  }
  *strength = 0.0f;

  jlo = qn_lo[0];
  jup = qn_up[0];
  if (jup - jlo != 1 && jlo - jup != 1) return;
  ++*counter;

  /* The dipole does not change v: overlap over the common basis functions,
   * which share their order (v = 0 first) in every block. */
  n = HamSize(type_lo, qn_lo) < HamSize(type_up, qn_up) ? HamSize(type_lo, qn_lo)
                                                        : HamSize(type_up, qn_up);
  for (i = 0; i < n; i++) overlap += vec_lo[i] * vec_up[i];
  coefficient = ClebschGordan1(jlo, 1.0, jup, 0.0, 0.0, 0.0);

  population = exp(-(e_lo - gRefEnergy) / (gBoltzmann * p[0])) -
               exp(-(e_up - gRefEnergy) / (gBoltzmann * p[0]));
  value = coefficient * coefficient * overlap * overlap * population;
  if (value >= p[3]) *strength = (float)value;
}
