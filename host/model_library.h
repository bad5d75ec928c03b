// A loaded model plug-in: the library handle and its 21 bound entry points.
#pragma once

#include <string>

#include "plugin_api/kestrel_plugin.h"

namespace kestrel {

// The entry points are stored in the order in which they are bound
// (KESTREL_PLUGIN_EXPORTS); the handle and the optional exports follow. A ModelLibrary is a plain
// table: it does not release its library by itself. ModelHost
// (host/model_host.h) owns one and is what the rest of the program uses.
struct ModelLibrary {
#define KESTREL_LIBRARY_FIELD_(ret, name, params) Kestrel##name##Fn name = nullptr;
  KESTREL_PLUGIN_EXPORTS(KESTREL_LIBRARY_FIELD_)
#undef KESTREL_LIBRARY_FIELD_
  void *handle = nullptr;
  // The optional ReentrantBlocks export; null when the plug-in lacks it.
  KestrelReentrantBlocksFn ReentrantBlocks = nullptr;
  // The optional StatelessInten export; null when the plug-in lacks it.
  KestrelStatelessIntenFn StatelessInten = nullptr;
  // The optional PairWindow export; null when the plug-in lacks it.
  KestrelPairWindowFn PairWindow = nullptr;

  // True when a library is loaded (all 21 entry points are then bound).
  bool loaded() const { return handle != nullptr; }
};

// Outcome of OpenModelLibrary.
enum class LibraryOpenResult { Ok, LoadFailed, MissingExport };

// Loads the library at path and binds the 21 exports into out. On success
// out holds the new handle. On failure out is left untouched, any library
// that was opened is released again, and detail names the loader's error
// or the first missing export.
LibraryOpenResult OpenModelLibrary(const std::string &path, ModelLibrary &out, std::string &detail);

// Releases the library of lib (if any) and clears every pointer.
void CloseModelLibrary(ModelLibrary &lib);

}  // namespace kestrel
