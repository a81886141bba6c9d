// Feeds arbitrary bytes into the controller's own setState. A refused stream must leave the
// current preset as it was; an accepted one must be written back by getState and read again to
// the same preset.
#include <cstring>

#include "base/source/fobject.h"
#include "controller/controller.h"
#include "fuzz_check.h"
#include "public.sdk/source/common/memorystream.h"

namespace {

bass::Controller& controller() {
  static bass::Controller* instance = [] {
    auto* c = new bass::Controller();
    c->initialize(nullptr);
    return c;
  }();
  return *instance;
}

bool samePreset(const bass::Controller& c, const std::string& name, const bass::NormalizedValues& values) {
  return c.presetName() == name && std::memcmp(c.presetValues().data(), values.data(), sizeof values) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bass::Controller& c = controller();
  bass::Preset before{"Before", bass::defaultNormalizedValues()};
  before.values[bass::kDrive] = 0.25;
  c.adoptPreset(before);

  Steinberg::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<Steinberg::TSize>(size));
  if (c.setState(&stream) != Steinberg::kResultOk) {
    FUZZ_CHECK(samePreset(c, before.name, before.values));
    return 0;
  }
  const std::string name = c.presetName();
  const bass::NormalizedValues values = c.presetValues();
  Steinberg::MemoryStream written;
  FUZZ_CHECK(c.getState(&written) == Steinberg::kResultOk);
  written.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  c.adoptPreset(before);
  FUZZ_CHECK(c.setState(&written) == Steinberg::kResultOk);
  FUZZ_CHECK(samePreset(c, name, values));
  return 0;
}
