// Linux: dlopen, then ModuleEntry(handle); ModuleExit() before dlclose.
#include <dlfcn.h>

#include "support/module_loader.h"

namespace bass::moduletest {

namespace {
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
}  // namespace

LoadedModule::LoadedModule(const std::string& path) : loaderPath_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = "dlopen failed: " + std::string(message ? message : "unknown error");
    return;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(symbol("ModuleEntry"));
  if (entry == nullptr) {
    error_ = "ModuleEntry not exported";
    return;
  }
  if (!entry(handle_)) {
    error_ = "ModuleEntry returned false";
    return;
  }
  entered_ = true;
  getFactory_ = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
  if (getFactory_ == nullptr) error_ = "GetPluginFactory not exported";
}

LoadedModule::~LoadedModule() {
  if (entered_) {
    if (auto exit = reinterpret_cast<ModuleExitProc>(symbol("ModuleExit"))) exit();
  }
  if (handle_ != nullptr) dlclose(handle_);
}

Steinberg::IPluginFactory* LoadedModule::getPluginFactory() const {
  return getFactory_ != nullptr ? getFactory_() : nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace bass::moduletest
