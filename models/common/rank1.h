// Clebsch-Gordan coefficients of a rank-1 operator, <j'' m'' 1 q | j' m''+q>,
// kept in tables so that Inten reads them instead of calling the
// angular-momentum library for every pair and component.
//
// The host offers every pair of levels, and every allowed pair needs the
// same coefficients of its j'' and j' over and over. They depend on the
// quantum numbers alone, so one table per j'' is filled on first use and
// kept while the plug-in is loaded: a changed constant, temperature or pair
// order cannot make an entry stale. Each entry is the value ClebschGordan1
// returns for those arguments, stored, so a model that sums in the same
// order gives the same strengths to the bit.
#pragma once

#include <angmom.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace kestrel::models {

class Rank1Coefficients {
 public:
  // Rows for q = -1, 0, +1 ([q + 1]), each indexed by m'' + j'' = 0 .. 2j''.
  struct Rows {
    const double *q[3] = {nullptr, nullptr, nullptr};
  };

  // Blocks whose j'' lies beyond this have matrices far larger than any
  // memory (2j'' + 1 = 65537 rows); a damaged quantum number must not make
  // the table allocate for them.
  static constexpr int kMaxTwoJ = 1 << 16;

  // The rows of j'' = twoJLo/2 and j' = twoJUp/2. False, leaving rows as
  // they are, when j'' is negative or beyond kMaxTwoJ, when j' - j'' is not
  // -1, 0 or +1, or when there is no memory for the table; a rank-1 moment
  // has no coefficient there (or none to be had), and Inten gives no line.
  // An entry whose m'' + q lies outside -j' .. j' holds 0.
  bool Get(int twoJLo, int twoJUp, Rows &rows) noexcept {
    // The host's inner loop keeps one lower level and meets the upper levels
    // block by block, so most calls ask for the rows of the previous one.
    if (twoJLo == lastLo_ && twoJUp == lastUp_) {
      rows = last_;
      return true;
    }
    const int twoDj = twoJUp - twoJLo;
    if (twoJLo < 0 || twoJLo > kMaxTwoJ || (twoDj != -2 && twoDj != 0 && twoDj != 2)) {
      return false;
    }
    const std::size_t t = static_cast<std::size_t>(twoJLo);
    try {
      if (t >= tables_.size()) tables_.resize(t + 1);
      if (tables_[t].empty()) {
        // The angular-momentum library keeps scratch values between calls:
        // the tables of several threads are filled one at a time.
        static std::mutex fillLock;
        const std::lock_guard<std::mutex> lock(fillLock);
        tables_[t] = Fill(twoJLo);
      }
    } catch (...) {
      return false;
    }
    const std::size_t width = t + 1;
    const double *base = tables_[t].data() + static_cast<std::size_t>(twoDj / 2 + 1) * 3 * width;
    for (int q = 0; q < 3; q++) rows.q[q] = base + static_cast<std::size_t>(q) * width;
    // Remembered only now that the table exists; a later resize moves the
    // tables but not their storage, so the pointers stay valid.
    lastLo_ = twoJLo;
    lastUp_ = twoJUp;
    last_ = rows;
    return true;
  }

 private:
  // Nine rows of 2j'' + 1 entries: [j' - j'' + 1][q + 1][m'' + j''].
  static std::vector<double> Fill(int twoJLo) {
    const std::size_t width = static_cast<std::size_t>(twoJLo) + 1;
    std::vector<double> table(9 * width, 0.0);
    const double jLo = 0.5 * twoJLo;
    for (int dj = -1; dj <= 1; dj++) {
      const double jUp = jLo + dj;
      if (jUp < 0.0) continue;
      for (int q = -1; q <= 1; q++) {
        double *row = table.data() + static_cast<std::size_t>((dj + 1) * 3 + q + 1) * width;
        for (std::size_t i = 0; i < width; i++) {
          const double mLo = static_cast<double>(i) - jLo;
          const double mUp = mLo + q;
          // ClebschGordan1 tests only m' > j', not m' < -j'.
          if (mUp > jUp || mUp < -jUp) continue;
          row[i] = ClebschGordan1(jLo, 1.0, jUp, mLo, q, mUp);
        }
      }
    }
    return table;
  }

  std::vector<std::vector<double>> tables_;  // by 2j''
  int lastLo_ = -1;                          // no j'' is negative: nothing remembered yet
  int lastUp_ = -1;
  Rows last_;
};

}  // namespace kestrel::models
