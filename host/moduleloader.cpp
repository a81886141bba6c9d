// The host's way of loading a module, common to both platforms: load, enter, find the factory;
// exit and unload on destruction.
#include "host/moduleloader.h"

namespace bass::host {

namespace {
using ModuleExitProc = bool (*)();
}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
  std::string reason;
  handle_ = openLibrary(path, loaderPath_, reason);
  if (handle_ == nullptr) {
    error_ = "cannot load " + path + ": " + reason;
    return;
  }
  void* entry = symbol(kEntryName);
  if (entry == nullptr) {
    error_ = path + " exports no " + kEntryName + ": not a VST 3 module";
    return;
  }
  if (!callEntry(entry, handle_)) {
    error_ = path + ": " + kEntryName + " failed";
    return;
  }
  entered_ = true;
  getFactory_ = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
  if (getFactory_ == nullptr) error_ = path + " exports no GetPluginFactory: not a VST 3 module";
}

LoadedModule::~LoadedModule() {
  if (entered_) {
    if (auto exit = reinterpret_cast<ModuleExitProc>(symbol(kExitName))) exit();
  }
  if (handle_ != nullptr) closeLibrary(handle_);
}

Steinberg::IPluginFactory* LoadedModule::getPluginFactory() const {
  return getFactory_ != nullptr ? getFactory_() : nullptr;
}

void* LoadedModule::symbol(const char* name) const { return handle_ != nullptr ? findSymbol(handle_, name) : nullptr; }

}  // namespace bass::host
