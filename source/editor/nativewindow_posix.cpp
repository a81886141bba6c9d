// Builds without a native editor window: no view platform type is offered, so hosts show their
// own parameter list.
#include "editor/platform.h"

namespace bass {

const char* nativePlatformType() { return nullptr; }

std::unique_ptr<NativeWindow> createNativeWindow(Editor& /*editor*/, void* /*parent*/, int /*width*/,
                                                 int /*height*/) {
  return nullptr;
}

uintptr_t startNativeGraphics() { return 0; }

void stopNativeGraphics(uintptr_t /*token*/) {}

}  // namespace bass
