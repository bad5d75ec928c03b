/*
 * A tiny model plug-in in plain C for the assignment tests: every block is a
 * two-level problem whose levels cross as one constant changes.
 *
 * One state type. Block b (b = 0 .. p[7]-1, one block quantum number "b")
 * holds
 *   [ c0 + c3 b      c2           ]
 *   [ c2             c0 + c3 b + c1 ]
 * so with a small coupling c2 the two levels exchange their order, each
 * keeping its basis character, when the splitting c1 changes sign. The label
 * "v" is the index of the basis function (0 or 1). Eigenvalues:
 *   c0 + c3 b + c1/2 -+ sqrt(c1^2/4 + c2^2).
 *
 * Inten gives p[8] when E_up > E_lo and nothing otherwise, so each pair of
 * levels gives at most one line and p[8] = 0 makes every strength 0.
 */
#include <stdlib.h>

#define KESTREL_PLUGIN_SOURCE
#include "kestrel_plugin.h"

#define N_CONST 4
#define N_PARAM 9

static const char *const kConstNames[N_CONST] = {"E0", "Split", "Coupling", "Block step"};
static const double kConstDefaults[N_CONST] = {0.0, 1.0, 0.01, 5.0};
static const double kParamDefaults[N_PARAM] = {300.0,  0.004, 0.004, 0.0, 10.0,
                                               0.0005, 0.0,   2.0,   1.0};

const char *Name(void) { return "Crossing pair"; }
int StaNum(void) { return 1; }
const char *StName(int type) {
  (void)type;
  return "Pair";
}
int ConNum(int type) {
  (void)type;
  return N_CONST;
}
const char *ConName(int type, int i) {
  (void)type;
  return (i >= 0 && i < N_CONST) ? kConstNames[i] : "Constant";
}
void InitCo(int type, double *c) {
  (void)type;
  for (int i = 0; i < N_CONST; i++) c[i] = kConstDefaults[i];
}
int ParNum(void) { return N_PARAM; }
const char *ParName(int i) {
  if (i == 7) return "Blocks";
  if (i == 8) return "Strength";
  return "Parameter";
}
void InitPa(double *p) {
  for (int i = 0; i < N_PARAM; i++) p[i] = kParamDefaults[i];
}
int QNnumG(int type) {
  (void)type;
  return 1;
}
int QNnumB(int type) {
  (void)type;
  return 1;
}
const char *QNName(int type, int i) {
  (void)type;
  return i == 0 ? "b" : (i == 1 ? "v" : "QN");
}
int QNBase(int type, int i) {
  (void)type;
  (void)i;
  return 1;
}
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
  blk[0] += 1;
}
int HamSize(int type, int *blk) {
  (void)type;
  (void)blk;
  return 2;
}
void Assign(int type, double *vector, int *qn, int rank) {
  (void)type;
  (void)vector;
  (void)qn;
  (void)rank;
}
int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  (void)type;
  const double diagonal = c[0] + c[3] * blk[0];
  matrix[0][0] = diagonal;
  matrix[1][1] = diagonal + c[1];
  matrix[0][1] = matrix[1][0] = c[2];
  if (labels) {
    labels[0][0] = 0;
    labels[1][0] = 1;
  }
  return 2;
}
void DHamilt(int type, double *c, int *blk, double **matrix, int k) {
  double unit[N_CONST] = {0.0, 0.0, 0.0, 0.0};
  int rows[2][1];
  int *labels[2] = {rows[0], rows[1]};
  (void)c;
  if (k >= 0 && k < N_CONST) unit[k] = 1.0;
  Hamilt(type, unit, blk, matrix, labels);
}
void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo,
           int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up, float *strength) {
  (void)initialised;
  (void)type_lo;
  (void)vec_lo;
  (void)qn_lo;
  (void)type_up;
  (void)vec_up;
  (void)qn_up;
  *strength = 0.0f;
  if (!(e_up > e_lo)) return;
  ++*counter;
  *strength = (float)p[8];
}
