/*
 * A tiny model plug-in in plain C whose physics the tests know in closed form.
 *
 * State type 0 ("Two-level"): block b holds the 2 x 2 matrix
 *   [ c0 - c1 b        c2           ]
 *   [ c2               c0 - c1 b + c3 ]
 * with eigenvalues c0 - c1 b + c3/2 -+ sqrt(c3^2/4 + c2^2); one label "v"
 * stored with base 2 (1/2 for basis function 0, 3/2 for function 1).
 * State type 1 ("Single"): block b is the 1 x 1 matrix [c0 + c1 b], no labels.
 * Blocks b = 0 .. p[7]-1.
 *
 * Inten gives p[8] (1 + 0.01 (E_up - E_lo)) when E_up > E_lo and nothing
 * otherwise, so each microwave line appears once and Te changes strengths.
 * p[9] makes it misbehave on purpose: 1 negative, 2 NaN, 3 exactly 0.
 *
 * Build-time switches: TOY_NAME (display name), TOY_EXTRA_PARAM (one more
 * model parameter, so a second model has other vector sizes), TOY_OMIT_INTEN
 * (a broken library without the Inten export), TOY_PAIR_WINDOW (Inten
 * refuses, uncounted, every pair of two different blocks, and the plug-in
 * declares that as its pair window on quantum number TOY_PAIR_WINDOW_INDEX,
 * 0 unless set otherwise).
 *
 * Loading and unloading adjust kestrel_test_live_toys in the test program,
 * when it has one, so tests can count libraries held in memory. A test
 * program that has kestrel_test_toy_honest_calls makes the exported ConNum
 * change its answer: once that many calls have been answered truly, every
 * further answer is one too large (a plug-in outside the contract, whose
 * vector sizes change while the host works with it). Negative: always true.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>

#define KESTREL_PLUGIN_SOURCE
#include "kestrel_plugin.h"

#ifndef TOY_NAME
#define TOY_NAME "Toy"
#endif

#ifdef TOY_EXTRA_PARAM
#define TOY_PARNUM 11
#else
#define TOY_PARNUM 10
#endif

static void bump_live(int delta) {
  int *live = (int *)dlsym(RTLD_DEFAULT, "kestrel_test_live_toys");
  if (live) *live += delta;
}
__attribute__((constructor)) static void toy_loaded(void) { bump_live(1); }
__attribute__((destructor)) static void toy_unloaded(void) { bump_live(-1); }

/* What the last calculation showed the plug-in, for tests to read back. */
static double first_energy = 0.0;
static double first_upper_energy = 0.0;
static int flag_zero_calls = 0;
static int inten_calls = 0;
KESTREL_EXPORT double ToyFirstEnergy(void) { return first_energy; }
KESTREL_EXPORT double ToyFirstUpperEnergy(void) { return first_upper_energy; }
KESTREL_EXPORT int ToyFlagZeroCalls(void) { return flag_zero_calls; }
KESTREL_EXPORT int ToyIntenCalls(void) { return inten_calls; }
KESTREL_EXPORT void ToyResetCounts(void) {
  flag_zero_calls = 0;
  inten_calls = 0;
}

const char *Name(void) { return TOY_NAME; }
int StaNum(void) { return 2; }
const char *StName(int type) {
  if (type == 0) return "Two-level";
  if (type == 1) return "Single";
  return "State";
}
static int ToyConNum(int type) {
  if (type == 0) return 4;
  if (type == 1) return 2;
  return 0;
}
static int Drift(void) {
  int *left = (int *)dlsym(RTLD_DEFAULT, "kestrel_test_toy_honest_calls");
  if (!left || *left < 0) return 0;
  if (*left == 0) return 1;
  --*left;
  return 0;
}
int ConNum(int type) { return ToyConNum(type) + Drift(); }
const char *ConName(int type, int i) {
  static const char *names0[] = {"E0", "Slope", "V", "Gap"};
  static const char *names1[] = {"E0", "Slope"};
  if (type == 0 && i >= 0 && i < 4) return names0[i];
  if (type == 1 && i >= 0 && i < 2) return names1[i];
  return "Constant";
}
void InitCo(int type, double *c) {
  for (int i = 0; i < ToyConNum(type); i++) c[i] = 0.0;
  if (type == 0) {
    c[0] = 10.0;
    c[1] = 1.0;
    c[2] = 0.5;
    c[3] = 2.0;
  } else if (type == 1) {
    c[0] = 100.0;
    c[1] = 3.0;
  }
}
int ParNum(void) { return TOY_PARNUM; }
const char *ParName(int i) {
  if (i == 7) return "Blocks";
  if (i == 8) return "Scale";
  if (i == 9) return "Bad strength";
#ifdef TOY_EXTRA_PARAM
  if (i == 10) return "Spare";
#endif
  return "Parameter";
}
void InitPa(double *p) {
  for (int i = 0; i < TOY_PARNUM; i++) p[i] = 0.0;
  p[0] = 10.0;
  p[1] = 0.01;
  p[2] = 0.01;
  p[3] = 0.0;
  p[4] = 10.0;
  p[5] = 0.001;
  p[6] = 0.0;
  p[7] = 3.0;
  p[8] = 1.0;
}
int QNnumG(int type) { return (type == 0 || type == 1) ? 1 : 0; }
int QNnumB(int type) { return type == 0 ? 1 : 0; }
const char *QNName(int type, int i) {
  if (i == 0 && (type == 0 || type == 1)) return "b";
  if (i == 1 && type == 0) return "v";
  return "QN";
}
int QNBase(int type, int i) { return (type == 0 && i == 1) ? 2 : 1; }
void StartQN(int type, int *blk) {
  (void)type;
  blk[0] = 0;
}
int ContQN(int type, int *blk, double *p) {
  (void)type;
  return blk[0] < (int)p[7];
}
void NextQN(int type, int *blk, double *p) {
  (void)type;
  (void)p;
  blk[0]++;
}
int HamSize(int type, int *blk) {
  (void)blk;
  if (type == 0) return 2;
  if (type == 1) return 1;
  return 0;
}
void Assign(int type, double *vector, int *qn, int rank) {
  (void)type;
  (void)vector;
  (void)qn;
  (void)rank;
}
int Hamilt(int type, double *c, int *blk, double **m, int **labels) {
  const double b = blk[0];
  if (type == 0) {
    m[0][0] = c[0] - c[1] * b;
    m[1][1] = c[0] - c[1] * b + c[3];
    m[0][1] = m[1][0] = c[2];
    labels[0][0] = 1;
    labels[1][0] = 3;
  } else if (type == 1) {
    m[0][0] = c[0] + c[1] * b;
  }
  return 0;
}
void DHamilt(int type, double *c, int *blk, double **m, int k) {
  double unit[4] = {0.0, 0.0, 0.0, 0.0};
  int rows[2][1];
  int *labels[2] = {rows[0], rows[1]};
  (void)c;
  if (k >= 0 && k < ToyConNum(type)) unit[k] = 1.0;
  Hamilt(type, unit, blk, m, labels);
}

#ifndef TOY_OMIT_INTEN
void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo,
           int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up, float *strength) {
  (void)type_lo;
  (void)vec_lo;
  (void)qn_lo;
  (void)type_up;
  (void)vec_up;
  (void)qn_up;
  if (*initialised == 0) {
    first_energy = e_lo;
    first_upper_energy = e_up;
    flag_zero_calls++;
    *initialised = 1;
  }
  inten_calls++;
  *strength = 0.0f;
#ifdef TOY_PAIR_WINDOW
  if (qn_lo[0] != qn_up[0]) return;
#endif
  const double gap = e_up - e_lo;
  if (!(gap > 0.0)) return;
  (*counter)++;
  const double s = p[8] * (1.0 + 0.01 * gap);
  switch ((int)p[9]) {
    case 1:
      *strength = (float)-s;
      return;
    case 2:
      *strength = (float)NAN;
      return;
    case 3:
      return;
    default:
      break;
  }
  if (s >= p[3]) *strength = (float)s;
}
#endif

#ifdef TOY_PAIR_WINDOW
#ifndef TOY_PAIR_WINDOW_INDEX
#define TOY_PAIR_WINDOW_INDEX 0
#endif
KESTREL_EXPORT int PairWindow(int type, int *index) {
  if (type != 0 && type != 1) return -1;
  *index = TOY_PAIR_WINDOW_INDEX;
  return 0;
}
#endif
