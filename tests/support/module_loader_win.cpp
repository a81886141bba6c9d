// Windows: LoadLibraryW, then InitDll(); ExitDll() before FreeLibrary.
#include <windows.h>

#include <string>

#include "support/module_loader.h"

namespace bass::moduletest {

namespace {
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

std::string windowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::wstring widen(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}
}  // namespace

LoadedModule::LoadedModule(const std::string& path) : loaderPath_(windowsPath(path)) {
  handle_ = LoadLibraryW(widen(loaderPath_).c_str());
  if (handle_ == nullptr) {
    error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    return;
  }
  auto init = reinterpret_cast<InitDllProc>(symbol("InitDll"));
  if (init == nullptr) {
    error_ = "InitDll not exported";
    return;
  }
  if (!init()) {
    error_ = "InitDll returned false";
    return;
  }
  entered_ = true;
  getFactory_ = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
  if (getFactory_ == nullptr) error_ = "GetPluginFactory not exported";
}

LoadedModule::~LoadedModule() {
  if (entered_) {
    if (auto exit = reinterpret_cast<ExitDllProc>(symbol("ExitDll"))) exit();
  }
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

Steinberg::IPluginFactory* LoadedModule::getPluginFactory() const {
  return getFactory_ != nullptr ? getFactory_() : nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace bass::moduletest
