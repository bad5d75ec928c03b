// Counts that are the sizes of the vectors they belong to.
//
// The document keeps its count fields (doc.nTransitions, doc.traceCount,
// doc.pointCounts) for the code that reads them, but they are views, never
// stored numbers, so they cannot disagree with their vectors. They read like
// ints (and pointCounts like a vector of ints); printf-style arguments and
// templates that deduce a type want an explicit static_cast<int>.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

namespace kestrel {

template <typename Vector>
class CountOf {
 public:
  explicit CountOf(const Vector &v) : v_(&v) {}
  // A copy would watch the original's vector.
  CountOf(const CountOf &) = delete;
  CountOf &operator=(const CountOf &) = delete;

  operator int() const { return static_cast<int>(v_->size()); }

  friend std::ostream &operator<<(std::ostream &out, const CountOf &c) {
    return out << static_cast<int>(c);
  }

 private:
  const Vector *v_;
};

// Number of points of each trace of a vector of traces (anything with an x
// vector), parallel to it.
template <typename Traces>
class PointCountsOf {
 public:
  explicit PointCountsOf(const Traces &traces) : traces_(&traces) {}
  PointCountsOf(const PointCountsOf &) = delete;
  PointCountsOf &operator=(const PointCountsOf &) = delete;

  std::size_t size() const { return traces_->size(); }
  bool empty() const { return traces_->empty(); }
  int operator[](std::size_t i) const { return static_cast<int>((*traces_)[i].x.size()); }
  operator std::vector<int>() const {
    std::vector<int> counts;
    counts.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) counts.push_back((*this)[i]);
    return counts;
  }

  friend bool operator==(const PointCountsOf &a, const std::vector<int> &b) {
    return static_cast<std::vector<int>>(a) == b;
  }
  friend std::ostream &operator<<(std::ostream &out, const PointCountsOf &c) {
    out << '{';
    for (std::size_t i = 0; i < c.size(); ++i) out << (i ? ", " : "") << c[i];
    return out << '}';
  }

 private:
  const Traces *traces_;
};

}  // namespace kestrel
