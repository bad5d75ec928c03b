// What a full calculation will take, worked out from the model's own block
// sequences before anything is allocated, and the limits a job must keep.
#pragma once

#include <cstddef>
#include <string>

#include "host/model_host.h"

namespace kestrel {

// The walk of a block sequence stops here. Each block costs a few plug-in
// calls and a few ints, so the walk itself stays well under a second and a
// few megabytes; no delivered model comes near it below a million levels.
inline constexpr std::size_t kMaxBlocks = 1000000;
// Level pairs offered to Inten. The delivered plug-ins take 30 to 100 ns a
// pair on a desktop machine, so this is a quarter of an hour or more: a job
// that nobody waits for, refused before it starts.
inline constexpr double kMaxPairs = 1e10;
// Sum over the blocks of n^3, the eigen-solver's work (a few floating-point
// operations per unit): beyond this the levels alone take hours.
inline constexpr double kMaxSolveWork = 1e13;
// Share of the machine's physical memory a calculation may plan to use; the
// rest is left to the system, the rest of the program and other programs.
inline constexpr double kMemoryShare = 0.5;

struct StateEstimate {
  ModelHost::BlockSequence blocks;
  long long levels = 0;
  int largestBlock = 0;
  // Sum of n^2 (the doubles of every level's eigenvector) and of n^3.
  double vectorDoubles = 0.0;
  double solveWork = 0.0;
  int qnCount = 0;
};

struct JobEstimate {
  StateEstimate ground;
  // Not walked in microwave mode: the upper levels are then a copy.
  StateEstimate excited;
  long long upperLevels = 0;
  double pairs = 0.0;
  double bytes = 0.0;
};

// Fills counts, largest block and work of a walked block sequence.
void Summarise(StateEstimate &state);
// Bytes the levels of a state hold: records, eigenvectors, quantum numbers
// and the allocator's overhead.
double LevelBytes(long long levels, double vectorDoubles, int qnCount);
// The machine's physical memory in bytes (0 when the system does not say).
double PhysicalMemoryBytes();
// "3,721", "13.8 million", "2.7e+13": a count as a person reads it.
std::string ReadableCount(double n);
// "512 KB", "1.4 GB".
std::string ReadableBytes(double bytes);

}  // namespace kestrel
