/* A linear molecule in a 1Sigma state: the smallest useful model plug-in.
 * One state type, constants B and D, one block per J with one level,
 * E(J) = B J(J+1) - D [J(J+1)]^2, and rotational lines J -> J+1. */
#include <math.h>

#include "kestrel_plugin.h"

static const char *const kParNames[] = {"Jmax"};

KESTREL_EXPORT const char *Name(void) { return "Linear rotor (example)"; }
KESTREL_EXPORT int StaNum(void) { return 1; }
KESTREL_EXPORT const char *StName(int type) { return type == 0 ? "1Sigma" : "State"; }
KESTREL_EXPORT int ConNum(int type) { return type == 0 ? 2 : 0; }
KESTREL_EXPORT const char *ConName(int type, int i) {
  if (type != 0 || i < 0 || i > 1) return "Constant";
  return i == 0 ? "B" : "D";
}
KESTREL_EXPORT void InitCo(int type, double *c) {
  if (type != 0) return;
  c[0] = 1.9;  /* B, cm-1 */
  c[1] = 6e-6; /* D, cm-1 */
}
KESTREL_EXPORT int ParNum(void) { return 8; }
KESTREL_EXPORT const char *ParName(int i) { return i == 7 ? kParNames[0] : "Parameter"; }
KESTREL_EXPORT void InitPa(double *p) {
  const double defaults[8] = {300.0, 0.01, 0.01, 1e-3, 10.0, 0.002, 0.0, 30.0};
  for (int i = 0; i < 8; i++) p[i] = defaults[i];
}
KESTREL_EXPORT int QNnumG(int type) { return type == 0 ? 1 : 0; }
KESTREL_EXPORT int QNnumB(int type) { (void)type; return 0; }
KESTREL_EXPORT const char *QNName(int type, int i) { (void)type; return i == 0 ? "J" : "QN"; }
KESTREL_EXPORT int QNBase(int type, int i) { (void)type; (void)i; return 1; }

/* Blocks J = 0, 1, ... up to Jmax; ContQN sees the block after NextQN. */
KESTREL_EXPORT void StartQN(int type, int *blk) { if (type == 0) blk[0] = 0; }
KESTREL_EXPORT int ContQN(int type, int *blk, double *p) {
  return type == 0 && blk[0] <= (int)p[7];
}
KESTREL_EXPORT void NextQN(int type, int *blk, double *p) { (void)p; if (type == 0) blk[0]++; }
KESTREL_EXPORT int HamSize(int type, int *blk) { return type == 0 && blk[0] >= 0 ? 1 : 0; }
KESTREL_EXPORT void Assign(int type, double *v, int *qn, int rank) {
  (void)type; (void)v; (void)qn; (void)rank;
}

/* Linear in the constants, so DHamilt is Hamilt at a unit vector. */
KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **h, int **labels) {
  (void)labels;
  if (HamSize(type, blk) == 0) return 0;
  const double x = blk[0] * (blk[0] + 1.0);
  h[0][0] = c[0] * x - c[1] * x * x;
  return 0;
}
KESTREL_EXPORT void DHamilt(int type, double *c, int *blk, double **h, int k) {
  double unit[2] = {0.0, 0.0};
  (void)c;
  if (k >= 0 && k < 2) unit[k] = 1.0;
  Hamilt(type, unit, blk, h, 0);
}

/* Boltzmann factors relative to the first lower level of a simulation
 * (the lowest ground level), times the line strength J + 1 of J -> J + 1. */
static double g_e0, g_kb;
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                          double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                          int *qn_up, float *strength) {
  (void)type_lo; (void)type_up; (void)vec_lo; (void)vec_up;
  if (*initialised == 0) {
    const int unit = (int)p[6];
    g_e0 = e_lo;
    g_kb = unit == 2 ? 20.836619 : unit == 1 ? 20836.619 : 0.6950348; /* k_B per K */
    *initialised = 1;
  }
  *strength = 0.0f;
  if (qn_up[0] != qn_lo[0] + 1 || !(e_up > e_lo)) return;
  ++*counter;
  const double kt = g_kb * p[0];
  if (!(kt > 0.0)) return;
  const double s = (exp(-(e_lo - g_e0) / kt) - exp(-(e_up - g_e0) / kt)) * (qn_lo[0] + 1);
  if (s >= p[3]) *strength = (float)s;
}
