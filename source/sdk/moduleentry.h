// Platform module entry points, as the SDK's module entry files provide them: a nesting counter
// whose first entry and last exit would run the module's init and terminate lists (ours are empty).
#pragma once

namespace Steinberg {
// The module's handle (HMODULE on Windows, the dlopen handle on Linux) and its folder.
extern void* moduleHandle;
}  // namespace Steinberg
