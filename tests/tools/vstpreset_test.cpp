// The generated factory .vstpreset files, read back through the SDK's PresetFile into the built
// module as a host loads them, and into the plug-in's own classes for the preset they make
// current; and files the module must refuse whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "factorypresetfiles.h"
#include "host/hostdoubles.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "pluginhost.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "presets/presetformat.h"
#include "presets/vstpresetfile.h"
#include "processor/processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

namespace bass::render {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

const FUID kClassId(kProcessorUid[0], kProcessorUid[1], kProcessorUid[2], kProcessorUid[3]);

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

IPtr<MemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  IPtr<MemoryStream> stream = owned(new MemoryStream);
  int32 written = 0;
  stream->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  return stream;
}

class VstPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module.load(VORNBASS_MODULE_PATH, error)) << error;
    ASSERT_TRUE(plugin.create(module.factory(), error)) << error;
    component = FUnknownPtr<IComponent>(plugin.processor());
    ASSERT_TRUE(component);
  }

  bool load(const std::vector<uint8_t>& bytes) {
    IPtr<MemoryStream> stream = streamOf(bytes);
    return PresetFile::loadPreset(stream, kClassId, component, plugin.controller());
  }

  std::array<double, kNumParams> processorValues() {
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    EXPECT_EQ(component->getState(stream), kResultOk);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    std::array<double, kNumParams> values{};
    EXPECT_TRUE(readProcessorState(stream, values));
    return values;
  }

  std::array<double, kNumParams> controllerValues() {
    std::array<double, kNumParams> values{};
    for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id)
      values[id] = plugin.controller()->getParamNormalized(id);
    return values;
  }

  // The current preset's name as the controller saves it with a project ("" for none).
  std::string currentPresetName() {
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    EXPECT_EQ(plugin.controller()->getState(stream), kResultOk);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream->getData());
    const std::vector<uint8_t> bytes(data, data + stream->getSize());
    if (bytes.size() <= 12) return "";
    Preset preset;
    std::string error;
    EXPECT_TRUE(parsePreset(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), preset, error)) << error;
    return preset.name;
  }

  PluginModule module;
  PluginInstance plugin;
  FUnknownPtr<IComponent> component{nullptr};
};

TEST_F(VstPresetTest, EveryFactoryFileLoadsThePresetsSoundAndMakesItCurrent) {
  const std::vector<Preset>& presets = factoryPresets();
  ASSERT_EQ(presets.size(), 40u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VORNBASS_VSTPRESET_DIR))
    files += entry.path().extension() == ".vstpreset";
  EXPECT_EQ(files, presets.size()) << "one file per preset and nothing else";

  for (const Preset& preset : presets) {
    SCOPED_TRACE(preset.name);
    const std::string path = std::string(VORNBASS_VSTPRESET_DIR) + "/" + presetFileStem(preset.name) + ".vstpreset";
    const std::vector<uint8_t> bytes = fileBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    ASSERT_TRUE(load(bytes));
    const auto processor = processorValues();
    const auto controller = controllerValues();
    for (int id = 0; id < kNumSoundParams; ++id) {
      EXPECT_EQ(processor[static_cast<size_t>(id)], preset.values[static_cast<size_t>(id)]) << "processor ID " << id;
      EXPECT_EQ(controller[static_cast<size_t>(id)], preset.values[static_cast<size_t>(id)]) << "controller ID " << id;
    }
    // The file names the factory preset with its own sound, so it becomes current as that
    // factory preset, which a project keeps without a name.
    EXPECT_EQ(currentPresetName(), "");
  }
}

// A host loads a factory file: the processor's and the controller's component state, then the
// controller state; some hosts hand the controller state over first. Either way the controller
// tells the host to reread its values, and the preset is current as the factory preset it is,
// as if chosen from the editor's own list.
TEST(VstPresetFile, AHostLoadedFactoryFileIsCurrentAsThatFactoryPreset) {
  const std::vector<uint8_t> bytes =
      fileBytes(std::string(VORNBASS_VSTPRESET_DIR) + "/12 - HYPNOTIC - Tunnel.vstpreset");
  ASSERT_FALSE(bytes.empty());
  const Preset& tunnel = factoryPresets()[11];
  for (const bool controllerStateFirst : {false, true}) {
    SCOPED_TRACE(controllerStateFirst ? "controller state first" : "as PresetFile::loadPreset");
    IPtr<Processor> processor = owned(new Processor());
    IPtr<Controller> controller = owned(new Controller());
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    testing::ComponentHandler handler;
    controller->setComponentHandler(&handler);
    controller->applyFactoryPreset(0);  // a different sound before the file

    IPtr<MemoryStream> stream = streamOf(bytes);
    if (controllerStateFirst) {
      PresetFile file(stream);
      ASSERT_TRUE(file.readChunkList());
      ASSERT_TRUE(file.restoreControllerState(controller));
      ASSERT_TRUE(file.restoreComponentState(static_cast<IComponent*>(processor)));
      ASSERT_TRUE(file.restoreComponentState(static_cast<IEditController*>(controller)));
    } else {
      ASSERT_TRUE(PresetFile::loadPreset(stream, kClassId, processor, controller));
    }
    EXPECT_EQ(handler.restarts, std::vector<int32>{kParamValuesChanged});
    EXPECT_EQ(controller->presetName(), "");
    EXPECT_EQ(controller->currentFactoryIndex(), 11);
    EXPECT_EQ(controller->currentPresetDisplayName(), tunnel.name);

    controller->setComponentHandler(nullptr);
    controller->terminate();
    processor->terminate();
  }
}

TEST(FactoryPresetTable, TheDocumentedTableIsTheCodes) {
  for (const char* file : {"/docs/presets.md", "/README.md"}) {
    const std::vector<uint8_t> document = fileBytes(std::string(VORNBASS_SOURCE_DIR) + file);
    const std::string text(document.begin(), document.end());
    EXPECT_NE(text.find(factoryPresetTable()), std::string::npos)
        << file << ": paste in the table that vornbass-vstpresets --markdown prints";
  }
  EXPECT_NE(factoryPresetTable().find("| 33 | HARD / INDUSTRIAL | Industrial Wobble |"), std::string::npos);
}

TEST_F(VstPresetTest, AForeignOrDamagedFileIsRefusedAndNothingIsHalfApplied) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(vstPresetBytes(factoryPresets()[12], good, error)) << error;
  ASSERT_TRUE(load(good));
  const auto processorBefore = processorValues();
  const auto controllerBefore = controllerValues();

  // Another plug-in's class ID at the header's class ID field (after "VST3" and the version).
  std::vector<uint8_t> foreign = good;
  foreign[8] = foreign[8] == 'F' ? 'E' : 'F';
  // The processor state's magic broken; the controller chunk after it is intact.
  std::vector<uint8_t> damagedState = good;
  damagedState[48] ^= 0xFF;
  // Cut off before the chunk list.
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"another plug-in's file", foreign}, {"damaged processor state", damagedState}, {"truncated", truncated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes));
    EXPECT_EQ(processorValues(), processorBefore);
    EXPECT_EQ(controllerValues(), controllerBefore);
  }
}

}  // namespace
}  // namespace bass::render
