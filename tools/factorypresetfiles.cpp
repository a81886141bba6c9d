#include "factorypresetfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <utility>

#include "base/source/fobject.h"
#include "controller/controller.h"
#include "editor/menus.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "pluginterfaces/base/funknown.h"
#include "presets/factorypresets.h"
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

namespace {

std::string folded(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::string result = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int findFactoryPreset(const std::string& name, std::vector<std::string>& closest) {
  closest.clear();
  const std::string wanted = folded(name);
  const std::vector<Preset>& presets = factoryPresets();
  std::vector<std::pair<size_t, int>> distances;
  for (size_t i = 0; i < presets.size(); ++i) {
    const std::string title = folded(splitFactoryPresetName(presets[i].name).title);
    if (wanted == folded(presets[i].name) || wanted == title || wanted == folded(safeFileStem(presets[i].name)))
      return static_cast<int>(i);
    distances.push_back({std::min(editDistance(wanted, title), editDistance(wanted, folded(presets[i].name))),
                         static_cast<int>(i)});
  }
  std::stable_sort(distances.begin(), distances.end());
  for (size_t i = 0; i < distances.size() && i < 3; ++i)
    closest.push_back(presets[static_cast<size_t>(distances[i].second)].name);
  return -1;
}

std::string safeFileStem(const std::string& name) {
  // The editor's rule for the names it proposes when saving, without its extension.
  const std::string file = suggestedPresetFileName(name, {}, -1);
  const std::string extension = ".vornbass";
  return file.substr(0, file.size() - extension.size());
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
