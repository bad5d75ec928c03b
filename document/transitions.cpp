// The stick list: every pair of a ground and an excited level offered to Inten.
#include <algorithm>
#include <cstdio>

#include "document/document.h"

namespace kestrel {

void CKestrelDoc::CalculateTransitions() {
  const std::size_t nLower = groundLevels.size();
  const std::size_t nUpper = excitedLevels.size();
  const std::size_t capacity = static_cast<std::size_t>(std::max(memorySize, 0));

  // The buffer is bounded by memorySize as the user set it, but reserved no
  // larger than the number of pairs: a large setting costs no memory when
  // the model has few levels.
  std::vector<CTransition> buffer;
  buffer.reserve(std::min(capacity, nLower * nUpper));
  intenCounter = 0;
  intenInitialised = 0;
  droppedTransitions = 0;

  const int upperType = UpperType();
  const bool electronic = microwave == 0;
  for (std::size_t g = 0; g < nLower; ++g) {
    CState &lower = *groundLevels[g];
    for (std::size_t x = 0; x < nUpper; ++x) {
      CState &upper = *excitedLevels[x];
      const double upperEnergy = electronic ? upper.energy + Te : upper.energy;
      float strength = 0.0f;
      model.Inten(&intenCounter, &intenInitialised, params.data(), lower.energy, groundType,
                  lower.vector.data(), lower.qn.data(), upperEnergy, upperType, upper.vector.data(),
                  upper.qn.data(), &strength);
      intenInitialised = 1;
      // Read as float: zero, negative and NaN all fail this test.
      if (!(strength > 0.0f)) continue;
      if (buffer.size() >= capacity) {
        // Keep offering the remaining pairs: the plug-in's counter and the
        // count of what was left out must cover the whole calculation.
        ++droppedTransitions;
        continue;
      }
      buffer.push_back(CTransition{upper.energy - lower.energy, static_cast<double>(strength),
                                   static_cast<int>(g), static_cast<int>(x)});
    }
  }
  transitions = std::move(buffer);
  transitions.shrink_to_fit();

  if (droppedTransitions > 0) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "%lld lines were left out of the simulation because only %d lines can be "
                  "kept.\r\nRaise the \"Allocate memory\" setting (Memory command) and "
                  "recalculate to see them all.",
                  droppedTransitions, memorySize);
    ShowMessage(text, kAppTitle, MessageIcon::Warning);
  }
}

}  // namespace kestrel
