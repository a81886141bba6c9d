#include "presets/vstpresetfile.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/source/fobject.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "pluginterfaces/base/funknown.h"
#include "presets/controllerstate.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

namespace bass {

using namespace Steinberg;

bool vstPresetBytes(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error) {
  IPtr<MemoryStream> component = owned(new MemoryStream);
  if (writeProcessorState(component, preset.values) != kResultOk) {
    error = "cannot write the processor state";
    return false;
  }
  // The controller state that names the preset as the current one; a preset without a name
  // could not be named.
  IPtr<MemoryStream> controllerState = owned(new MemoryStream);
  if (preset.name.empty() || !writeControllerState(controllerState, preset)) {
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

bool hasVstPresetExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".vstpreset";
}

bool readVstPresetFile(const std::string& path, Preset& preset, std::string& error) {
  // Far more than the two states of this plug-in take.
  constexpr std::uintmax_t kLargestFile = 1 << 20;
  std::error_code code;
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code) {
    error = "cannot read the preset file: " + code.message();
    return false;
  }
  if (size > kLargestFile) {
    error = "this is not a Vorn Bass 1.0 preset: the file is too large";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "cannot read the preset file";
    return false;
  }
  IPtr<MemoryStream> stream = owned(new MemoryStream(bytes.data(), static_cast<TSize>(bytes.size())));
  Vst::PresetFile file(stream);
  if (!file.readChunkList()) {
    error = "this is not a VST 3 preset file";
    return false;
  }
  const FUID classId(kProcessorUid[0], kProcessorUid[1], kProcessorUid[2], kProcessorUid[3]);
  if (file.getClassID() != classId) {
    error = "this VST 3 preset is for another plug-in";
    return false;
  }
  const Vst::PresetFile::Entry* entry = file.getEntry(Vst::kComponentState);
  if (entry == nullptr || entry->offset < 0 || entry->size < 0 ||
      static_cast<std::uintmax_t>(entry->offset + entry->size) > bytes.size()) {
    error = "this VST 3 preset holds no sound of Vorn Bass 1.0";
    return false;
  }
  IPtr<MemoryStream> state =
      owned(new MemoryStream(bytes.data() + entry->offset, static_cast<TSize>(entry->size)));
  std::array<double, kNumParams> values{};
  if (!readProcessorState(state, values)) {
    error = "this VST 3 preset holds no sound of Vorn Bass 1.0 that can be read";
    return false;
  }
  preset.name = std::filesystem::path(path).stem().string();
  preset.values = values;
  return true;
}

bool writeFactoryVstPresets(const std::string& folder, std::string& error) {
  for (const Preset& preset : factoryPresets()) {
    std::vector<uint8_t> bytes;
    if (!vstPresetBytes(preset, bytes, error)) return false;
    const std::string path = folder + "/" + presetFileStem(preset.name) + ".vstpreset";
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

}  // namespace bass
