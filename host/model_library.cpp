#include "host/model_library.h"

#include <dlfcn.h>

namespace kestrel {
namespace {

template <typename Fn>
bool Bind(void *handle, const char *name, Fn &slot, std::string &missing) {
  // dlsym returns an object pointer; POSIX guarantees that function
  // addresses survive the round trip.
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  if (slot == nullptr && missing.empty()) missing = name;
  return slot != nullptr;
}

}  // namespace

LibraryOpenResult OpenModelLibrary(const std::string &path, ModelLibrary &out,
                                   std::string &detail) {
  detail.clear();
  if (path.empty()) {
    detail = "no library path";
    return LibraryOpenResult::LoadFailed;
  }
  // RTLD_NOW: an unresolved symbol inside the plug-in fails here, not in the
  // middle of a calculation. RTLD_LOCAL: two models may export the same names.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *err = dlerror();
    detail = err != nullptr ? err : "unknown loader error";
    return LibraryOpenResult::LoadFailed;
  }
  ModelLibrary lib;
  std::string missing;
#define KESTREL_BIND_(ret, name, params) Bind(handle, #name, lib.name, missing);
  KESTREL_PLUGIN_EXPORTS(KESTREL_BIND_)
#undef KESTREL_BIND_
  if (!missing.empty()) {
    dlclose(handle);
    detail = missing;
    return LibraryOpenResult::MissingExport;
  }
  lib.handle = handle;
  lib.ReentrantBlocks =
      reinterpret_cast<KestrelReentrantBlocksFn>(dlsym(handle, KESTREL_REENTRANT_BLOCKS_EXPORT));
  lib.StatelessInten =
      reinterpret_cast<KestrelStatelessIntenFn>(dlsym(handle, KESTREL_STATELESS_INTEN_EXPORT));
  lib.PairWindow = reinterpret_cast<KestrelPairWindowFn>(dlsym(handle, KESTREL_PAIR_WINDOW_EXPORT));
  out = lib;
  return LibraryOpenResult::Ok;
}

void CloseModelLibrary(ModelLibrary &lib) {
  if (lib.handle != nullptr) dlclose(lib.handle);
  lib = ModelLibrary{};
}

}  // namespace kestrel
