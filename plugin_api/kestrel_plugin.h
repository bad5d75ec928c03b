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

/*
 * The 21 exports, in the order in which the host binds and stores them, as
 * X(return type, name, parameter list). Everything that lists the exports
 * is generated from this one list: the function-pointer types Kestrel<name>Fn,
 * KESTREL_EXPORT_NAMES and KESTREL_EXPORT_COUNT, the declarations a plug-in
 * is checked against, and the host's table of entry points and its binding.
 */
#define KESTREL_PLUGIN_EXPORTS(X)                                                         \
  X(const char *, Name, (void))                                                           \
  X(void, InitCo, (int type, double *c))                                                  \
  X(void, InitPa, (double *p))                                                            \
  X(const char *, QNName, (int type, int i))                                              \
  X(const char *, StName, (int type))                                                     \
  X(const char *, ConName, (int type, int i))                                             \
  X(const char *, ParName, (int i))                                                       \
  X(int, QNBase, (int type, int i))                                                       \
  X(int, StaNum, (void))                                                                  \
  X(int, ConNum, (int type))                                                              \
  X(int, ParNum, (void))                                                                  \
  X(int, QNnumG, (int type))                                                              \
  X(int, QNnumB, (int type))                                                              \
  X(void, StartQN, (int type, int *blk))                                                  \
  X(int, ContQN, (int type, int *blk, double *p))                                         \
  X(void, NextQN, (int type, int *blk, double *p))                                        \
  X(int, HamSize, (int type, int *blk))                                                   \
  X(void, Assign, (int type, double *vector, int *qn, int rank))                          \
  X(int, Hamilt, (int type, double *c, int *blk, double **matrix, int **labels))          \
  X(void, DHamilt, (int type, double *c, int *blk, double **matrix, int k))               \
  X(void, Inten,                                                                          \
    (int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo, \
     int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up, float *strength))

#ifdef __cplusplus
extern "C" {
#endif

/* KestrelNameFn, KestrelInitCoFn, ...: the type of each export. */
#define KESTREL_FN_TYPE_(ret, name, params) typedef ret(*Kestrel##name##Fn) params;
KESTREL_PLUGIN_EXPORTS(KESTREL_FN_TYPE_)
#undef KESTREL_FN_TYPE_

#ifdef __cplusplus
}
#endif

/*
 * One optional export beyond the 21: int ReentrantBlocks(void). A plug-in
 * whose HamSize, Hamilt, Assign, QNnumG and QNnumB keep nothing between calls
 * (and call nothing that does) may export it and return nonzero; the host
 * then builds the blocks of a state on several threads at once. Without it,
 * or when it returns 0, every call comes from one thread.
 */
#define KESTREL_REENTRANT_BLOCKS_EXPORT "ReentrantBlocks"
#ifdef __cplusplus
extern "C" {
#endif
typedef int (*KestrelReentrantBlocksFn)(void);
#ifdef __cplusplus
}
#endif

/*
 * Another optional export: int StatelessInten(void). A plug-in whose Inten,
 * once the call that sees *initialised == 0 has returned, writes nothing
 * that a later call reads (apart from the counter cell it is handed) and
 * may run on several threads at once may export it and return nonzero; the
 * host then makes that first call alone and offers the other pairs on
 * several threads, each with a counter cell of its own, in an order that
 * differs from the sequential one. The stick list is the same either way.
 * Without it, or when it returns 0, every pair comes from one thread in
 * order.
 */
#define KESTREL_STATELESS_INTEN_EXPORT "StatelessInten"
#ifdef __cplusplus
extern "C" {
#endif
typedef int (*KestrelStatelessIntenFn)(void);
#ifdef __cplusplus
}
#endif

/*
 * A third optional export: int PairWindow(int type, int *index). A plug-in
 * whose Inten refuses every pair of levels that lie too far apart in one
 * integer quantum number (J, 2J, N or F, as stored) may export it. For a
 * state type it writes to *index the position of that quantum number in a
 * level's stored quantum numbers and returns the largest difference
 * |qn_up[index of type_up] - qn_lo[index of type_lo]| for which Inten may
 * count the pair or give it a strength; a negative return declares no
 * window for the type. For a pair whose difference exceeds the returns of
 * both its types, Inten must set the strength to 0, leave *counter as it
 * is and change nothing that a later call reads (the call that sees
 * *initialised == 0 excepted). The host then offers such pairs no longer,
 * apart from the first pair of a calculation, which it always offers.
 */
#define KESTREL_PAIR_WINDOW_EXPORT "PairWindow"
#ifdef __cplusplus
extern "C" {
#endif
typedef int (*KestrelPairWindowFn)(int type, int *index);
#ifdef __cplusplus
}
#endif

/* The export names in binding order, for a brace-enclosed list. */
#define KESTREL_EXPORT_NAME_(ret, name, params) #name,
#define KESTREL_EXPORT_NAMES KESTREL_PLUGIN_EXPORTS(KESTREL_EXPORT_NAME_)
#define KESTREL_EXPORT_ONE_(ret, name, params) +1
#define KESTREL_EXPORT_COUNT (0 KESTREL_PLUGIN_EXPORTS(KESTREL_EXPORT_ONE_))

/*
 * Declarations a plug-in source includes so that the compiler checks each
 * export against its function-pointer type. Define KESTREL_PLUGIN_SOURCE
 * before including this header in a plug-in.
 */
#ifdef KESTREL_PLUGIN_SOURCE
#define KESTREL_DECLARE_EXPORT_(ret, name, params) KESTREL_EXPORT ret name params;
KESTREL_PLUGIN_EXPORTS(KESTREL_DECLARE_EXPORT_)
#undef KESTREL_DECLARE_EXPORT_
KESTREL_EXPORT int ReentrantBlocks(void);
KESTREL_EXPORT int StatelessInten(void);
KESTREL_EXPORT int PairWindow(int type, int *index);
#endif

#endif /* KESTREL_PLUGIN_H */
