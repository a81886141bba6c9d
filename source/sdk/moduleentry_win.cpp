#include <windows.h>

#include <atomic>

#include "sdk/moduleentry.h"

namespace Steinberg {
void* moduleHandle = nullptr;
// The folder holding the module, as the SDK records it on load.
wchar_t modulePath[MAX_PATH] = {0};
}  // namespace Steinberg

namespace {
std::atomic<int> moduleCounter{0};
}

extern "C" {
bool __declspec(dllexport) InitDll() {
  ++moduleCounter;
  return true;
}

bool __declspec(dllexport) ExitDll() {
  if (moduleCounter.load() <= 0) return false;
  --moduleCounter;
  return true;
}

BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID /*lpvReserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    Steinberg::moduleHandle = hInst;
    if (GetModuleFileNameW(hInst, Steinberg::modulePath, MAX_PATH) > 0) {
      if (wchar_t* slash = wcsrchr(Steinberg::modulePath, L'\\')) *slash = 0;
    }
  }
  return TRUE;
}
}
