/*
 * Builds zero-filled levels and compares two levels for identity by size, solver column, every
 * eigenvector component and the leading quantum numbers.
 */
#include "document/state.h"

#include <algorithm>

namespace kestrel {

CState::CState(int qnCount, int vectorSize)
    : vector(static_cast<std::size_t>(std::max(vectorSize, 0)), 0.0),
      qn(static_cast<std::size_t>(std::max(qnCount, 0)), 0),
      size(std::max(vectorSize, 0)) {}

bool CState::SameLevel(const CState &other, int qnCount) const {
  if (size != other.size || column != other.column) return false;
  if (vector.size() != other.vector.size() || vector != other.vector) return false;
  if (qnCount < 0) return false;
  const auto n = static_cast<std::size_t>(qnCount);
  // A level holding fewer quantum numbers than qnCount never matches, so std::equal never reads
  // past either array.
  if (qn.size() < n || other.qn.size() < n) return false;
  return std::equal(qn.begin(), qn.begin() + qnCount, other.qn.begin());
}

}  // namespace kestrel
