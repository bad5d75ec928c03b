/*
 * A model whose answers the file-exchange tests can compute by hand: two
 * state types with different constant counts, one block quantum number J
 * (stored doubled in type 1, so reports show "/2") and one label K. Block J
 * has J + 1 levels with energies c0 J(J+1) + c1 K, K = 0..J.
 */
#include <stddef.h>
#include <stdlib.h>

#include "kestrel_plugin.h"

#ifndef IO_TEST_MODEL_NAME
#define IO_TEST_MODEL_NAME "IO test model"
#endif

static const char *const kConstNames[2][4] = {{"B", "DK", "H", ""}, {"B'", "DK'", "H'", "L'"}};
static const char *const kParamNames[9] = {"Temperature",    "Doppler width", "Natural width",
                                           "Min. Intensity", "Space to skip", "Theor. Plot Res.",
                                           "Units",          "Jmax",          "Gamma"};

const char *Name(void) { return IO_TEST_MODEL_NAME; }
int StaNum(void) { return 2; }
const char *StName(int type) { return type == 0 ? "Lower" : "Upper"; }
int ConNum(int type) { return type == 0 ? 3 : 4; }
const char *ConName(int type, int i) {
  if (type < 0 || type > 1 || i < 0 || i >= ConNum(type)) return "";
  return kConstNames[type][i];
}
void InitCo(int type, double *c) {
  for (int i = 0; i < ConNum(type); i++) c[i] = (type + 1) * 1.5 + i * 0.25;
}
int ParNum(void) { return 9; }
const char *ParName(int i) { return i >= 0 && i < 9 ? kParamNames[i] : ""; }
void InitPa(double *p) {
  const double defaults[9] = {300.0, 0.05, 0.01, 1e-4, 0.0, 0.01, 0.0, 3.0, 0.5};
  for (int i = 0; i < 9; i++) p[i] = defaults[i];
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
  return i == 0 ? "J" : "K";
}
int QNBase(int type, int i) { return (type == 1 && i == 0) ? 2 : 1; }
void StartQN(int type, int *blk) {
  (void)type;
  blk[0] = 0;
}
int ContQN(int type, int *blk, double *p) {
  (void)type;
  return blk[0] <= (int)p[7];
}
void NextQN(int type, int *blk, double *p) {
  (void)type;
  (void)p;
  blk[0]++;
}
/* J of a block: stored doubled in type 1. */
static int BlockJ(int type, const int *blk) { return type == 1 ? blk[0] / 2 : blk[0]; }
int HamSize(int type, int *blk) {
  const int j = BlockJ(type, blk);
  return j >= 0 && j < 1000 ? j + 1 : 0;
}
void Assign(int type, double *vector, int *qn, int rank) {
  (void)type;
  (void)vector;
  (void)qn;
  (void)rank;
}
int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  const int n = HamSize(type, blk);
  const int j = BlockJ(type, blk);
  for (int r = 0; r < n; r++) {
    for (int k = 0; k < n; k++) matrix[r][k] = 0.0;
    matrix[r][r] = c[0] * j * (j + 1) + c[1] * r;
    labels[r][0] = r;
  }
  return n;
}
void DHamilt(int type, double *c, int *blk, double **matrix, int k) {
  const int n = HamSize(type, blk);
  const int j = BlockJ(type, blk);
  (void)c;
  for (int r = 0; r < n; r++) {
    for (int s = 0; s < n; s++) matrix[r][s] = 0.0;
    matrix[r][r] = k == 0 ? j * (j + 1.0) : k == 1 ? r : 0.0;
  }
}
void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo,
           int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up, float *strength) {
  (void)counter;
  (void)p;
  (void)e_lo;
  (void)vec_lo;
  (void)e_up;
  (void)vec_up;
  *initialised = 1;
  const int jl = BlockJ(type_lo, qn_lo), ju = BlockJ(type_up, qn_up);
  *strength = abs(jl - ju) <= 1 ? 1.0f : 0.0f;
}
