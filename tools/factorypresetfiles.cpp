#include "factorypresetfiles.h"

#include <cstdio>
#include <fstream>

#include "base/source/fobject.h"
#include "controller/controller.h"
#include "params/identifiers.h"
#include "pluginterfaces/base/funknown.h"
#include "presets/factorypresets.h"
#include "processor/processorstate.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

namespace bass::render {

using namespace Steinberg;

FactoryPresetName splitFactoryPresetName(const std::string& name) {
  FactoryPresetName parts;
  const std::string separator = " / ";
  const size_t first = name.find(separator);
  const size_t last = name.rfind(separator);
  if (first == std::string::npos || first == last) {
    parts.title = name;
    return parts;
  }
  parts.number = std::atoi(name.substr(0, first).c_str());
  parts.style = name.substr(first + separator.size(), last - first - separator.size());
  parts.title = name.substr(last + separator.size());
  return parts;
}

std::string safeFileStem(const std::string& name) {
  std::string stem = name;
  for (char& c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos) c = '-';
  }
  return stem;
}

bool vstPresetBytes(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error) {
  IPtr<MemoryStream> component = owned(new MemoryStream);
  if (writeProcessorState(component, preset.values) != kResultOk) {
    error = "cannot write the processor state";
    return false;
  }
  // The controller's own state writer, after it has taken the preset as the current one.
  IPtr<Controller> controller = owned(new Controller);
  if (controller->initialize(nullptr) != kResultOk) {
    error = "cannot initialize the controller";
    return false;
  }
  IPtr<MemoryStream> controllerState = owned(new MemoryStream);
  const bool applied = controller->applyPreset(preset);
  const bool stored = applied && controller->getState(controllerState) == kResultOk;
  controller->terminate();
  if (!stored) {
    error = "cannot write the controller state for '" + preset.name + "'";
    return false;
  }
  component->seek(0, IBStream::kIBSeekSet, nullptr);
  controllerState->seek(0, IBStream::kIBSeekSet, nullptr);

  IPtr<MemoryStream> file = owned(new MemoryStream);
  const FUID classId(kProcessorUid[0], kProcessorUid[1], kProcessorUid[2], kProcessorUid[3]);
  if (!Vst::PresetFile::savePreset(file, classId, component, controllerState)) {
    error = "cannot write the preset file container";
    return false;
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file->getData());
  bytes.assign(data, data + file->getSize());
  return true;
}

bool writeFactoryVstPresets(const std::string& folder, std::string& error) {
  for (const Preset& preset : factoryPresets()) {
    std::vector<uint8_t> bytes;
    if (!vstPresetBytes(preset, bytes, error)) return false;
    const std::string path = folder + "/" + safeFileStem(preset.name) + ".vstpreset";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

std::string factoryPresetTable() {
  std::string table = "| # | Style | Preset |\n|---:|---|---|\n";
  for (const Preset& preset : factoryPresets()) {
    const FactoryPresetName parts = splitFactoryPresetName(preset.name);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", parts.number);
    table += std::string("| ") + number + " | " + parts.style + " | " + parts.title + " |\n";
  }
  return table;
}

}  // namespace bass::render
