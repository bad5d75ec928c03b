// The "C" locale as a locale object, for number conversions that must not
// follow the user's locale (decimal comma, digit grouping).
#pragma once

#include <locale.h>
#include <clocale>

namespace kestrel {

// The process-wide "C" locale object, created on first use. Null only if
// the C library cannot create it, in which case callers fall back to the
// thread's current locale.
locale_t CLocale();

// Switches the calling thread to the "C" locale for its lifetime and back
// afterwards. uselocale() is per thread, so other threads keep theirs.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

 private:
  locale_t previous_;
};

}  // namespace kestrel
