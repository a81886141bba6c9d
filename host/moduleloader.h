// Loads a built plug-in module the way a VST 3 host does: the platform loader, the module
// entry call, GetPluginFactory; on destruction the module exit call and the unload.
#pragma once

#include <string>

#include "pluginterfaces/base/ipluginbase.h"

namespace bass::host {

class LoadedModule {
 public:
  // path: the module file as the build wrote it. Under Windows a Unix-style absolute path
  // ("/work/...", what a cross build on Linux records) is opened through drive Z:, which Wine
  // maps to the Unix root; forward slashes become backslashes.
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // True when the module was loaded, its entry call succeeded and GetPluginFactory was found.
  bool loaded() const { return getFactory_ != nullptr; }
  // What went wrong when loaded() is false, naming the path: "cannot load <path>: <reason>",
  // "<path> exports no <function>: not a VST 3 module" or "<path>: <entry function> failed".
  const std::string& error() const { return error_; }
  // The path handed to the platform loader.
  const std::string& loaderPath() const { return loaderPath_; }

  // Calls the module's GetPluginFactory; the caller owns the returned reference and releases it
  // before this object is destroyed.
  Steinberg::IPluginFactory* getPluginFactory() const;
  // Looks up any exported symbol, or nullptr.
  void* symbol(const char* name) const;

 private:
  using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();

  // The platform half, one implementation per platform: the names of the module's entry and
  // exit functions, opening the library, looking up a symbol, calling the entry function found
  // under kEntryName, unloading.
  static const char* const kEntryName;
  static const char* const kExitName;
  static void* openLibrary(const std::string& path, std::string& loaderPath, std::string& reason);
  static void* findSymbol(void* handle, const char* name);
  static bool callEntry(void* entry, void* handle);
  static void closeLibrary(void* handle);

  void* handle_ = nullptr;
  bool entered_ = false;
  GetFactoryProc getFactory_ = nullptr;
  std::string loaderPath_;
  std::string error_;
};

}  // namespace bass::host
