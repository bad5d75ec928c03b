/*
 * A model plug-in in plain C for the line-list tests, whose levels and
 * labels the tests know by heart. Block quantum number "N" (0 .. p[7]).
 *
 * Type 0 "Doublet": label "J", stored doubled. Block N holds J = N + 1/2
 *   (basis 0) and, for N > 0, J = N - 1/2 (basis 1):
 *     [ B N(N+1) + g N/2     V                      ]
 *     [ V                    B N(N+1) - g (N+1)/2   ]
 *   with constants B, g ("gamma"), V.
 * Type 1 "Pair": no label, two levels per block, B N(N+1) and B N(N+1) + S:
 *   every line to or from this type shares its quantum numbers with another.
 * Type 2 "Singlet": no label, one level T + B N(N+1).
 *
 * Inten gives p[8] (default 1e-8, below what six decimals show) for
 * |N' - N"| <= 1 when the upper level lies higher, else nothing.
 */
#include <stdlib.h>

#define KESTREL_PLUGIN_SOURCE
#include "kestrel_plugin.h"

#define N_PARAM 9

static const char *const kConstNames[3][3] = {{"B", "gamma", "V"}, {"B", "S", ""}, {"T", "B", ""}};
static const char *const kParamNames[N_PARAM] = {
    "Temperature",      "Doppler width", "Natural width", "Min. Intensity", "Space to skip",
    "Theor. Plot Res.", "Units",         "Nmax",          "Strength"};

const char *Name(void) { return "Line-list test model"; }
int StaNum(void) { return 3; }
const char *StName(int type) {
  static const char *const names[3] = {"Doublet", "Pair", "Singlet"};
  return type >= 0 && type < 3 ? names[type] : "State";
}
int ConNum(int type) { return type == 0 ? 3 : (type == 1 || type == 2) ? 2 : 0; }
const char *ConName(int type, int i) {
  if (i < 0 || i >= ConNum(type)) return "Constant";
  return kConstNames[type][i];
}
void InitCo(int type, double *c) {
  if (type == 0) {
    c[0] = 1.0;
    c[1] = 0.1;
    c[2] = 0.0;
  } else if (type == 1) {
    c[0] = 1.0;
    c[1] = 0.5;
  } else if (type == 2) {
    c[0] = 0.0;
    c[1] = 2.0;
  }
}
int ParNum(void) { return N_PARAM; }
const char *ParName(int i) { return i >= 7 && i < N_PARAM ? kParamNames[i] : "Parameter"; }
void InitPa(double *p) {
  const double defaults[N_PARAM] = {10.0, 0.01, 0.01, 0.0, 10.0, 0.001, 0.0, 2.0, 1e-8};
  for (int i = 0; i < N_PARAM; i++) p[i] = defaults[i];
}
int QNnumG(int type) { return type >= 0 && type < 3 ? 1 : 0; }
int QNnumB(int type) { return type == 0 ? 1 : 0; }
const char *QNName(int type, int i) {
  if (i == 0) return "N";
  if (i == 1 && type == 0) return "J";
  return "QN";
}
int QNBase(int type, int i) { return type == 0 && i == 1 ? 2 : 1; }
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
int HamSize(int type, int *blk) {
  if (blk[0] < 0 || blk[0] > 100000) return 0;
  if (type == 0) return blk[0] == 0 ? 1 : 2;
  if (type == 1) return 2;
  if (type == 2) return 1;
  return 0;
}
void Assign(int type, double *vector, int *qn, int rank) {
  (void)type;
  (void)vector;
  (void)qn;
  (void)rank;
}
int Hamilt(int type, double *c, int *blk, double **m, int **labels) {
  const int n = HamSize(type, blk);
  const double N = blk[0], rot = N * (N + 1.0);
  for (int r = 0; r < n; r++)
    for (int k = 0; k < n; k++) m[r][k] = 0.0;
  if (type == 0) {
    m[0][0] = c[0] * rot + c[1] * N / 2.0;
    labels[0][0] = 2 * blk[0] + 1;
    if (n == 2) {
      m[1][1] = c[0] * rot - c[1] * (N + 1.0) / 2.0;
      m[0][1] = m[1][0] = c[2];
      labels[1][0] = 2 * blk[0] - 1;
    }
  } else if (type == 1) {
    m[0][0] = c[0] * rot;
    m[1][1] = c[0] * rot + c[1];
  } else if (type == 2) {
    m[0][0] = c[0] + c[1] * rot;
  }
  return n;
}
void DHamilt(int type, double *c, int *blk, double **m, int k) {
  double unit[3] = {0.0, 0.0, 0.0};
  int rows[2][1];
  int *labels[2] = {rows[0], rows[1]};
  (void)c;
  if (k >= 0 && k < ConNum(type)) unit[k] = 1.0;
  Hamilt(type, unit, blk, m, labels);
}
void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo,
           int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up, float *strength) {
  (void)type_lo;
  (void)vec_lo;
  (void)type_up;
  (void)vec_up;
  *initialised = 1;
  *strength = 0.0f;
  if (abs(qn_lo[0] - qn_up[0]) > 1 || !(e_up > e_lo)) return;
  (*counter)++;
  if (p[8] >= p[3]) *strength = (float)p[8];
}
