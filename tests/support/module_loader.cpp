// The host's way of loading a module, common to both platforms: load, enter, find the factory;
// exit and unload on destruction.
#include "support/module_loader.h"

namespace bass::moduletest {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = openLibrary(path, loaderPath_, error_);
  if (handle_ == nullptr || !enterModule(error_)) return;
  entered_ = true;
  getFactory_ = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
  if (getFactory_ == nullptr) error_ = "GetPluginFactory not exported";
}

LoadedModule::~LoadedModule() {
  if (entered_) exitModule();
  if (handle_ != nullptr) closeLibrary(handle_);
}

Steinberg::IPluginFactory* LoadedModule::getPluginFactory() const {
  return getFactory_ != nullptr ? getFactory_() : nullptr;
}

void* LoadedModule::symbol(const char* name) const { return handle_ != nullptr ? findSymbol(handle_, name) : nullptr; }

}  // namespace bass::moduletest
