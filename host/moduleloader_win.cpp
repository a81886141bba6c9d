// Windows: LoadLibraryW, then InitDll(); ExitDll() before FreeLibrary.
#include <windows.h>

#include <string>

#include "host/moduleloader.h"

namespace bass::host {

namespace {
using InitDllProc = bool (*)();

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

const char* const LoadedModule::kEntryName = "InitDll";
const char* const LoadedModule::kExitName = "ExitDll";

void* LoadedModule::openLibrary(const std::string& path, std::string& loaderPath, std::string& reason) {
  loaderPath = windowsPath(path);
  void* handle = LoadLibraryW(widen(loaderPath).c_str());
  if (handle == nullptr) reason = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  return handle;
}

void* LoadedModule::findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

bool LoadedModule::callEntry(void* entry, void* /*handle*/) { return reinterpret_cast<InitDllProc>(entry)(); }

void LoadedModule::closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace bass::host
