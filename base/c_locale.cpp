/*
 * Creates the "C" locale once and switches a thread to it for a scope.
 */
#include "base/c_locale.h"

namespace kestrel {

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

CLocaleScope::CLocaleScope() : previous_(static_cast<locale_t>(0)) {
  // A null previous_ leaves the destructor with nothing to restore.
  if (locale_t c = CLocale()) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
  if (previous_) uselocale(previous_);
}

}  // namespace kestrel
