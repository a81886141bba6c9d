#include <atomic>

#include "pluginterfaces/base/fplatform.h"
#include "sdk/moduleentry.h"

namespace Steinberg {
void* moduleHandle = nullptr;
}

namespace {
std::atomic<int> moduleCounter{0};
}

extern "C" {
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
  if (++moduleCounter == 1) Steinberg::moduleHandle = sharedLibraryHandle;
  return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit(void) {
  if (moduleCounter.load() <= 0) return false;
  if (--moduleCounter == 0) Steinberg::moduleHandle = nullptr;
  return true;
}
}
