/*
 * The contract between Kestrel and a model plug-in.
 *
 * A model plug-in is a shared library that exports exactly the 21 functions
 * below with C linkage and unmangled names. Everything that crosses the
 * boundary is a plain int, a double, a pointer to a host-owned array, or a
 * pointer to a constant string that the plug-in owns for as long as it stays
 * loaded. The host always passes the full argument list; a plug-in may ignore
 * trailing arguments it does not need.
 *
 * Conventions shared by both sides:
 *  - type: a state type, 0 .. StaNum()-1.
 *  - c: constant vector of ConNum(type) doubles (working energy unit).
 *  - p: parameter vector of ParNum() doubles; entries 0..6 are generic
 *    (0 temperature in K, 1 Doppler width, 2 natural width, 3 minimum
 *    intensity, 4 space to skip, 5 plot resolution, 6 unit: 0 cm-1, 1 MHz,
 *    2 GHz); 7 and up belong to the model.
 *  - blk: block vector of QNnumG(type) ints, written only by StartQN/NextQN.
 *  - Quantum numbers are stored as value * QNBase(type, i).
 *  - matrix: n row pointers to n doubles, n = HamSize(type, blk); Hamilt
 *    clears it and writes both triangles.
 *  - labels: n row pointers to QNnumB(type) ints (only when QNnumB != 0).
 *
 * This header compiles as C and as C++.
 */
#ifndef KESTREL_PLUGIN_H
#define KESTREL_PLUGIN_H

#ifdef __cplusplus
#define KESTREL_EXTERN_C extern "C"
#else
#define KESTREL_EXTERN_C
#endif

/* Plug-ins are built with hidden visibility; only the exports are seen. */
#define KESTREL_EXPORT KESTREL_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef const char *(*KestrelNameFn)(void);
typedef int (*KestrelStaNumFn)(void);
typedef const char *(*KestrelStNameFn)(int type);
typedef int (*KestrelConNumFn)(int type);
typedef const char *(*KestrelConNameFn)(int type, int i);
typedef void (*KestrelInitCoFn)(int type, double *c);
typedef int (*KestrelParNumFn)(void);
typedef const char *(*KestrelParNameFn)(int i);
typedef void (*KestrelInitPaFn)(double *p);
typedef int (*KestrelQNnumGFn)(int type);
typedef int (*KestrelQNnumBFn)(int type);
typedef const char *(*KestrelQNNameFn)(int type, int i);
typedef int (*KestrelQNBaseFn)(int type, int i);
typedef void (*KestrelStartQNFn)(int type, int *blk);
typedef int (*KestrelContQNFn)(int type, int *blk, double *p);
typedef void (*KestrelNextQNFn)(int type, int *blk, double *p);
typedef int (*KestrelHamSizeFn)(int type, int *blk);
typedef void (*KestrelAssignFn)(int type, double *vector, int *qn, int rank);
typedef int (*KestrelHamiltFn)(int type, double *c, int *blk, double **matrix, int **labels);
typedef void (*KestrelDHamiltFn)(int type, double *c, int *blk, double **matrix, int k);
typedef void (*KestrelIntenFn)(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                               double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                               int *qn_up, float *strength);

#ifdef __cplusplus
}
#endif

/* The export names in the order in which the host binds and stores them. */
#define KESTREL_EXPORT_COUNT 21
#define KESTREL_EXPORT_NAMES                                                                      \
  "Name", "InitCo", "InitPa", "QNName", "StName", "ConName", "ParName", "QNBase", "StaNum",       \
      "ConNum", "ParNum", "QNnumG", "QNnumB", "StartQN", "ContQN", "NextQN", "HamSize", "Assign", \
      "Hamilt", "DHamilt", "Inten"

/*
 * Declarations a plug-in source includes so that the compiler checks each
 * export against its function-pointer type. Define KESTREL_PLUGIN_SOURCE
 * before including this header in a plug-in.
 */
#ifdef KESTREL_PLUGIN_SOURCE
KESTREL_EXPORT const char *Name(void);
KESTREL_EXPORT int StaNum(void);
KESTREL_EXPORT const char *StName(int type);
KESTREL_EXPORT int ConNum(int type);
KESTREL_EXPORT const char *ConName(int type, int i);
KESTREL_EXPORT void InitCo(int type, double *c);
KESTREL_EXPORT int ParNum(void);
KESTREL_EXPORT const char *ParName(int i);
KESTREL_EXPORT void InitPa(double *p);
KESTREL_EXPORT int QNnumG(int type);
KESTREL_EXPORT int QNnumB(int type);
KESTREL_EXPORT const char *QNName(int type, int i);
KESTREL_EXPORT int QNBase(int type, int i);
KESTREL_EXPORT void StartQN(int type, int *blk);
KESTREL_EXPORT int ContQN(int type, int *blk, double *p);
KESTREL_EXPORT void NextQN(int type, int *blk, double *p);
KESTREL_EXPORT int HamSize(int type, int *blk);
KESTREL_EXPORT void Assign(int type, double *vector, int *qn, int rank);
KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels);
KESTREL_EXPORT void DHamilt(int type, double *c, int *blk, double **matrix, int k);
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                          double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                          int *qn_up, float *strength);
#endif

#endif /* KESTREL_PLUGIN_H */
