// Coupling coefficients that depend on quantum numbers alone, kept in a
// table so that Inten reads them instead of calling the angular-momentum
// library for every pair.
//
// The host offers every pair of levels, and the allowed pairs of one pair
// of blocks all need the same coefficients. An entry is filled on first use
// and kept while the plug-in is loaded: no constant, temperature or pair
// order can make it stale. Entries hold the very values the direct calls
// return, so a model that combines them in the order of the direct
// evaluation gives the same strengths to the bit. Keys at or beyond the
// table's bound (blocks of quantum numbers no spectrum reaches in practice)
// are filled into the caller's scratch entry on every call instead, so the
// model needs no limit of its own; so are all keys when there is no memory
// for the table.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrel::models {

template <typename Entry>
class CouplingCache {
 public:
  explicit CouplingCache(std::size_t slots) noexcept : slots_(slots) {}

  // The entry of key, filled by fill(Entry &) if it is not yet.
  template <typename Fill>
  const Entry &Get(std::size_t key, Entry &scratch, Fill &&fill) noexcept {
    if (key < slots_ && Allocated()) {
      Slot &s = table_[key];
      if (!s.filled) {
        fill(s.entry);
        s.filled = true;
      }
      return s.entry;
    }
    fill(scratch);
    return scratch;
  }

 private:
  struct Slot {
    Entry entry{};
    bool filled = false;
  };

  bool Allocated() noexcept {
    if (!table_.empty()) return true;
    try {
      table_.resize(slots_);
    } catch (...) {
      slots_ = 0;  // no memory: compute every entry directly from now on
      return false;
    }
    return true;
  }

  std::size_t slots_;
  std::vector<Slot> table_;
};

}  // namespace kestrel::models
