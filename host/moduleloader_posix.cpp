// Linux: dlopen, then ModuleEntry(handle); ModuleExit() before dlclose.
#include <dlfcn.h>

#include "host/moduleloader.h"

namespace bass::host {

namespace {
using ModuleEntryProc = bool (*)(void*);
}  // namespace

const char* const LoadedModule::kEntryName = "ModuleEntry";
const char* const LoadedModule::kExitName = "ModuleExit";

void* LoadedModule::openLibrary(const std::string& path, std::string& loaderPath, std::string& reason) {
  loaderPath = path;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    reason = message ? message : "unknown error";
  }
  return handle;
}

void* LoadedModule::findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

bool LoadedModule::callEntry(void* entry, void* handle) { return reinterpret_cast<ModuleEntryProc>(entry)(handle); }

void LoadedModule::closeLibrary(void* handle) { dlclose(handle); }

}  // namespace bass::host
