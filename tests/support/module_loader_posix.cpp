// Linux: dlopen, then ModuleEntry(handle); ModuleExit() before dlclose.
#include <dlfcn.h>

#include "support/module_loader.h"

namespace bass::moduletest {

namespace {
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
}  // namespace

void* LoadedModule::openLibrary(const std::string& path, std::string& loaderPath, std::string& error) {
  loaderPath = path;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    error = "dlopen failed: " + std::string(message ? message : "unknown error");
  }
  return handle;
}

void* LoadedModule::findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

bool LoadedModule::enterModule(std::string& error) const {
  auto entry = reinterpret_cast<ModuleEntryProc>(symbol("ModuleEntry"));
  if (entry == nullptr) {
    error = "ModuleEntry not exported";
    return false;
  }
  if (!entry(handle_)) {
    error = "ModuleEntry returned false";
    return false;
  }
  return true;
}

void LoadedModule::exitModule() const {
  if (auto exit = reinterpret_cast<ModuleExitProc>(symbol("ModuleExit"))) exit();
}

void LoadedModule::closeLibrary(void* handle) { dlclose(handle); }

}  // namespace bass::moduletest
