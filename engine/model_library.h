// A loaded model plug-in: the library handle and its 21 bound entry points.
#pragma once

#include <string>

#include "plugin_api/kestrel_plugin.h"

namespace kestrel {

// The entry points are stored in the order in which they are bound
// (KESTREL_EXPORT_NAMES); the handle comes last. A ModelLibrary is a plain
// table: it does not release its library by itself, the document does,
// because the old library must stay loaded until the new one is bound.
struct ModelLibrary {
  KestrelNameFn Name = nullptr;
  KestrelInitCoFn InitCo = nullptr;
  KestrelInitPaFn InitPa = nullptr;
  KestrelQNNameFn QNName = nullptr;
  KestrelStNameFn StName = nullptr;
  KestrelConNameFn ConName = nullptr;
  KestrelParNameFn ParName = nullptr;
  KestrelQNBaseFn QNBase = nullptr;
  KestrelStaNumFn StaNum = nullptr;
  KestrelConNumFn ConNum = nullptr;
  KestrelParNumFn ParNum = nullptr;
  KestrelQNnumGFn QNnumG = nullptr;
  KestrelQNnumBFn QNnumB = nullptr;
  KestrelStartQNFn StartQN = nullptr;
  KestrelContQNFn ContQN = nullptr;
  KestrelNextQNFn NextQN = nullptr;
  KestrelHamSizeFn HamSize = nullptr;
  KestrelAssignFn Assign = nullptr;
  KestrelHamiltFn Hamilt = nullptr;
  KestrelDHamiltFn DHamilt = nullptr;
  KestrelIntenFn Inten = nullptr;
  void *handle = nullptr;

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
