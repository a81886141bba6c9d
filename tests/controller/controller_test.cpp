#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/source/fobject.h"
#include "controller/controller.h"
#include "host/hostdoubles.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "pluginterfaces/base/ustring.h"
#include "presets/factorypresets.h"
#include "presets/presetformat.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/piecewise_stream.h"

namespace bass::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = owned(new Controller());
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    controller->setComponentHandler(&handler);
  }
  void TearDown() override {
    controller->setComponentHandler(nullptr);
    controller->terminate();
  }

  std::string ascii(const String128 text) {
    char buffer[128];
    UString(const_cast<TChar*>(text), 128).toAscii(buffer, 128);
    return buffer;
  }

  std::vector<uint8_t> bytesOf(MemoryStream& stream) {
    int64 size = 0;
    stream.tell(&size);
    return std::vector<uint8_t>(stream.getData(), stream.getData() + size);
  }

  ComponentHandler handler;
  IPtr<Controller> controller;
};

TEST_F(ControllerTest, RegistersTheParametersWithTheirFlags) {
  ASSERT_EQ(controller->getParameterCount(), 96);
  const struct {
    int32 index;
    const char* title;
    const char* units;
    int32 steps;
    double defaultValue;
    int32 flags;
  } rows[] = {
      {0, "Transform", "%", 0, 0.0, 1},          {1, "Osc A waveform", "", 4, 0.25, 1},
      {19, "Filter cutoff", "Hz", 0, 0.480821, 1}, {78, "Audition", "", 1, 0.0, 1},
      {79, "All sounds off", "", 1, 0.0, 16},    {80, "Pitch bend", "st", 0, 0.5, 1},
      {82, "Bypass", "", 1, 0.0, 65537},          {83, "Output meter", "%", 0, 0.0, 2},
      {95, "Spectrum 11", "dB", 0, 0.0, 2},
  };
  for (const auto& row : rows) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(row.index, info), kResultTrue);
    EXPECT_EQ(info.id, static_cast<ParamID>(row.index));
    EXPECT_EQ(ascii(info.title), row.title);
    EXPECT_EQ(ascii(info.units), row.units);
    EXPECT_EQ(info.stepCount, row.steps);
    EXPECT_NEAR(info.defaultNormalizedValue, row.defaultValue, 5e-7);
    EXPECT_EQ(info.flags, row.flags) << row.title;
    EXPECT_EQ(info.unitId, 0);
  }
  ParameterInfo info{};
  EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
  EXPECT_EQ(controller->getParameterInfo(96, info), kResultFalse);
}

TEST_F(ControllerTest, OneRootUnitAndNoProgramList) {
  ASSERT_EQ(controller->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(controller->getUnitInfo(0, unit), kResultTrue);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(unit.programListId, -1);
  EXPECT_EQ(ascii(unit.name), "Vorn Bass 1.0");
  EXPECT_EQ(controller->getUnitInfo(1, unit), kResultFalse);
  EXPECT_EQ(controller->getUnitInfo(-3, unit), kResultFalse);
  EXPECT_EQ(controller->getProgramListCount(), 0);
}

TEST_F(ControllerTest, MidiControllerMapping) {
  FUnknownPtr<IMidiMapping> mapping(static_cast<IEditController*>(controller.get()));
  ASSERT_TRUE(mapping);
  const struct {
    int32 bus;
    int16 channel;
    CtrlNumber controllerNumber;
    tresult result;
    ParamID id;
  } cases[] = {
      {0, 0, Steinberg::Vst::kPitchBend, kResultOk, 80}, {0, 15, kCtrlSustainOnOff, kResultOk, 81},
      {0, 3, kCtrlAllSoundsOff, kResultOk, 79},          {0, 9, kCtrlAllNotesOff, kResultOk, 79},
      {0, 16, kCtrlSustainOnOff, kResultFalse, 0},       {0, -1, kCtrlSustainOnOff, kResultFalse, 0},
      {1, 0, kCtrlSustainOnOff, kResultFalse, 0},        {0, 0, kCtrlModWheel, kResultFalse, 0},
  };
  for (const auto& c : cases) {
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(c.bus, c.channel, c.controllerNumber, id), c.result);
    if (c.result == kResultOk) {
      EXPECT_EQ(id, c.id);
    }
  }
}

TEST_F(ControllerTest, ValueTextThroughTheHostInterface) {
  String128 text{};
  ASSERT_EQ(controller->getParamStringByValue(kFilterCutoff, 0.5, text), kResultOk);
  EXPECT_EQ(ascii(text), "734.85 Hz");
  EXPECT_EQ(controller->getParamStringByValue(96, 0.5, text), kResultFalse);

  String128 typed{};
  UString(typed, 128).fromAscii("12.00 st");
  ParamValue value = -1.0;
  ASSERT_EQ(controller->getParamValueByString(kOscATune, typed, value), kResultOk);
  EXPECT_EQ(value, 0.75);
  UString(typed, 128).fromAscii("abc");
  value = -1.0;
  EXPECT_EQ(controller->getParamValueByString(kFilterCutoff, typed, value), kResultFalse);
  EXPECT_EQ(value, -1.0);
  EXPECT_EQ(controller->getParamValueByString(kFilterCutoff, nullptr, value), kResultFalse);
  EXPECT_EQ(controller->getParamValueByString(200, typed, value), kResultFalse);

  EXPECT_EQ(controller->normalizedParamToPlain(200, 0.3), 0.3);
  EXPECT_EQ(controller->normalizedParamToPlain(kOscATune, 0.52), 1.0);
  EXPECT_EQ(controller->plainParamToNormalized(kOscATune, 12.0), 0.75);
  EXPECT_EQ(controller->plainParamToNormalized(300, 7.0), 7.0);
}

TEST_F(ControllerTest, FreshStateIsTwelveBytes) {
  MemoryStream stream;
  ASSERT_EQ(controller->getState(&stream), kResultOk);
  const std::vector<uint8_t> expected = {0x10, 0x43, 0x42, 0x56, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytesOf(stream), expected);
  EXPECT_EQ(controller->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(controller->setState(nullptr), kInvalidArgument);
}

Preset userPreset(const std::string& name) {
  Preset preset{name, defaultNormalizedValues()};
  preset.values[kFilterCutoff] = 0.3;
  preset.values[kDrive] = 0.6;
  return preset;
}

TEST_F(ControllerTest, StateCarriesTheCurrentPreset) {
  ASSERT_TRUE(controller->applyPreset(userPreset("A")));
  MemoryStream stream;
  ASSERT_EQ(controller->getState(&stream), kResultOk);
  EXPECT_EQ(bytesOf(stream).size(), 12u + 937u);

  IPtr<Controller> other = owned(new Controller());
  other->initialize(nullptr);
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(other->setState(&stream), kResultOk);
  EXPECT_EQ(other->presetName(), "A");
  EXPECT_EQ(other->presetValues()[kFilterCutoff], 0.3);
  other->terminate();
}

TEST_F(ControllerTest, SetStateRefusesDamagedStreams) {
  ASSERT_TRUE(controller->applyPreset(userPreset("Keep")));
  MemoryStream good;
  controller->getState(&good);
  const std::vector<uint8_t> image = bytesOf(good);

  auto withWord = [&](size_t offset, uint32_t word) {
    std::vector<uint8_t> bytes = image;
    std::memcpy(bytes.data() + offset, &word, 4);
    return bytes;
  };
  std::vector<uint8_t> badChecksum = image;
  badChecksum[40] ^= 0x01;
  std::vector<uint8_t> truncatedPayload(image.begin(), image.end() - 10);
  const std::vector<std::vector<uint8_t>> refused = {
      {0x10, 0x43, 0x42, 0x56, 1},     // 5 bytes
      withWord(0, kStateMagic),        // the processor state's magic
      withWord(4, 2),                  // version 2
      withWord(8, 65537),              // payload size above the limit
      badChecksum, truncatedPayload,
  };
  for (const auto& bytes : refused) {
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    EXPECT_EQ(controller->setState(&stream), kResultFalse) << bytes.size();
    EXPECT_EQ(controller->presetName(), "Keep");
  }
  MemoryStream empty;
  EXPECT_EQ(controller->setState(&empty), kResultOk);
  EXPECT_EQ(controller->presetName(), "");
  EXPECT_EQ(controller->currentPresetDisplayName(), "CUSTOM / MODIFIED");
}

TEST_F(ControllerTest, ComponentStateSetsParametersAndClearsThePreset) {
  ASSERT_TRUE(controller->applyPreset(userPreset("Bass")));
  std::array<double, kNumParams> values = defaultNormalizedValues();
  values[kBypass] = 1.0;
  values[kSustainPedal] = 1.0;
  values[kPitchBend] = 0.9;
  values[kFilterCutoff] = 0.7;
  MemoryStream stream;
  ASSERT_EQ(writeProcessorState(&stream, values), kResultOk);
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  const size_t editsBefore = handler.calls.size();
  ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
  EXPECT_EQ(handler.calls.size(), editsBefore);  // not edits: nothing goes back to the host
  EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);
  EXPECT_EQ(controller->getParamNormalized(kSustainPedal), 0.0);
  EXPECT_EQ(controller->getParamNormalized(kPitchBend), 0.5);
  EXPECT_EQ(controller->getParamNormalized(kFilterCutoff), 0.7);
  EXPECT_EQ(controller->presetName(), "");
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
}

// Saving and reopening a project while a modified user preset shows " *".
TEST_F(ControllerTest, ProjectRoundTripKeepsTheModifiedMark) {
  ASSERT_TRUE(controller->applyPreset(userPreset("Bass")));
  EXPECT_EQ(controller->currentPresetDisplayName(), "Bass");
  controller->setParamNormalized(kFilterCutoff, 0.31);
  EXPECT_EQ(controller->currentPresetDisplayName(), "Bass *");

  std::array<double, kNumParams> processorValues = controller->snapshotValues();
  MemoryStream component;
  writeProcessorState(&component, processorValues);
  MemoryStream own;
  controller->getState(&own);

  IPtr<Controller> reopened = owned(new Controller());
  reopened->initialize(nullptr);
  component.seek(0, IBStream::kIBSeekSet, nullptr);
  own.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(reopened->setComponentState(&component), kResultOk);
  ASSERT_EQ(reopened->setState(&own), kResultOk);
  EXPECT_EQ(reopened->currentPresetDisplayName(), "Bass *");
  reopened->setParamNormalized(kFilterCutoff, 0.3 + 5e-6);
  EXPECT_EQ(reopened->currentPresetDisplayName(), "Bass");
  reopened->terminate();
}

// Values set from a state are no edits, so the host hears of them once, as a restart; edits
// and the controller's own state need none.
TEST_F(ControllerTest, ComponentStateAsksTheHostToRereadTheValues) {
  MemoryStream component;
  ASSERT_EQ(writeProcessorState(&component, factoryPresets()[5].values), kResultOk);
  component.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(controller->setComponentState(&component), kResultOk);
  EXPECT_EQ(handler.restarts, std::vector<int32>{kParamValuesChanged});

  handler.restarts.clear();
  const std::vector<uint8_t> garbage(40, 0x5A);
  MemoryStream refused(const_cast<uint8_t*>(garbage.data()), static_cast<TSize>(garbage.size()));
  EXPECT_EQ(controller->setComponentState(&refused), kResultFalse);
  controller->applyFactoryPreset(2);  // performed edits reach the host
  ASSERT_TRUE(controller->applyPreset(userPreset("Edits")));
  MemoryStream own;
  ASSERT_EQ(controller->getState(&own), kResultOk);
  own.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(controller->setState(&own), kResultOk);
  EXPECT_TRUE(handler.restarts.empty());

  // Without a host connection the values still change.
  controller->setComponentHandler(nullptr);
  component.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(controller->setComponentState(&component), kResultOk);
  EXPECT_EQ(controller->currentFactoryIndex(), 5);
}

// Ardour rereads the values after a state load on its own, and hangs when asked from inside it.
TEST_F(ControllerTest, NoRestartRequestInAHostThatHangsOnIt) {
  MemoryStream component;
  ASSERT_EQ(writeProcessorState(&component, factoryPresets()[5].values), kResultOk);
  const struct {
    const char* host;
    size_t restarts;
  } cases[] = {{"Ardour", 0}, {"JUCE Plugin Host", 1}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    host::HostApplication application(c.host);
    ComponentHandler recorder;
    IPtr<Controller> loaded = owned(new Controller());
    ASSERT_EQ(loaded->initialize(&application), kResultOk);
    loaded->setComponentHandler(&recorder);
    component.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(loaded->setComponentState(&component), kResultOk);
    EXPECT_EQ(recorder.restarts.size(), c.restarts);
    EXPECT_EQ(loaded->currentFactoryIndex(), 5);
    loaded->setComponentHandler(nullptr);
    loaded->terminate();
  }
}

// A controller state as the factory .vstpreset files carry it: the preset applied by name.
std::vector<uint8_t> controllerStateNaming(const Preset& preset) {
  IPtr<Controller> writer = owned(new Controller());
  writer->initialize(nullptr);
  EXPECT_TRUE(writer->applyPreset(preset));
  MemoryStream stream;
  EXPECT_EQ(writer->getState(&stream), kResultOk);
  writer->terminate();
  return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.getSize());
}

// Only a factory preset's own name with its own sound makes the state's preset that factory
// preset; a near miss in either stays the named preset it was saved as.
TEST_F(ControllerTest, StateNamingAFactoryPresetWithItsSoundMakesItCurrent) {
  const Preset& tunnel = factoryPresets()[11];
  Preset retuned = tunnel;
  retuned.values[kFilterCutoff] += 2e-5;
  Preset withinTolerance = tunnel;
  withinTolerance.values[kFilterCutoff] += 5e-6;
  Preset renamed = tunnel;
  renamed.name = "12 - HYPNOTIC - Tunnel";
  const struct {
    const char* what;
    Preset preset;
    bool factory;
  } cases[] = {{"factory name and sound", tunnel, true},
               {"within the preset tolerance", withinTolerance, true},
               {"another sound", retuned, false},
               {"another name", renamed, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream component;
    ASSERT_EQ(writeProcessorState(&component, c.preset.values), kResultOk);
    component.seek(0, IBStream::kIBSeekSet, nullptr);
    const std::vector<uint8_t> bytes = controllerStateNaming(c.preset);
    MemoryStream own(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    ASSERT_EQ(controller->setComponentState(&component), kResultOk);
    ASSERT_EQ(controller->setState(&own), kResultOk);
    EXPECT_EQ(controller->presetName(), c.factory ? "" : c.preset.name);
    EXPECT_EQ(controller->currentPresetDisplayName(), c.factory ? tunnel.name : c.preset.name);
  }
}

TEST_F(ControllerTest, FactoryPresetIsRecognisedByItsValues) {
  controller->applyFactoryPreset(3);
  const std::string name = factoryPresets()[3].name;
  EXPECT_EQ(controller->currentPresetDisplayName(), name);
  EXPECT_EQ(controller->currentFactoryIndex(), 3);
  const double cutoff = controller->getParamNormalized(kFilterCutoff);
  controller->setParamNormalized(kFilterCutoff, cutoff + 2e-5);
  EXPECT_EQ(controller->currentPresetDisplayName(), "CUSTOM / MODIFIED");
  controller->setParamNormalized(kFilterCutoff, cutoff + 5e-6);
  EXPECT_EQ(controller->currentPresetDisplayName(), name);
  controller->setParamNormalized(kLockSub, 1.0);  // locks are no modification
  EXPECT_EQ(controller->currentPresetDisplayName(), name);

  const size_t calls = handler.calls.size();
  controller->applyFactoryPreset(-1);
  controller->applyFactoryPreset(40);
  EXPECT_EQ(handler.calls.size(), calls);
}

TEST_F(ControllerTest, LocksKeepTheirParametersOutOfTheGroupEdit) {
  const struct {
    double subLock;
    double pumpLock;
    int edits;
  } cases[] = {{0, 0, 76}, {1, 0, 71}, {0, 1, 69}, {1, 1, 64}};
  for (const auto& c : cases) {
    controller->setParamNormalized(kLockSub, c.subLock);
    controller->setParamNormalized(kLockPump, c.pumpLock);
    handler.calls.clear();
    controller->applyFactoryPreset(7);
    EXPECT_EQ(handler.performCount(), c.edits);
    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.front(), "group");
    EXPECT_EQ(handler.calls[handler.calls.size() - 2], "finish");
    EXPECT_EQ(handler.calls.back(), "dirty 1");
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "begin 8"), c.subLock > 0.5 ? 0 : 1);
  }
}

TEST_F(ControllerTest, LockedSubShowsAModifiedSound) {
  controller->setParamNormalized(kLockSub, 1.0);
  controller->setParamNormalized(kSubLevel, 0.1);
  controller->applyFactoryPreset(0);
  EXPECT_EQ(controller->getParamNormalized(kSubLevel), 0.1);
  EXPECT_EQ(controller->currentPresetDisplayName(), "CUSTOM / MODIFIED");
  ASSERT_TRUE(controller->applyPreset(userPreset("Mine")));
  EXPECT_EQ(controller->currentPresetDisplayName(), "Mine *");
}

TEST_F(ControllerTest, InvalidPresetsAreRefusedWithoutEdits) {
  handler.calls.clear();
  EXPECT_FALSE(controller->applyPreset(Preset{"", defaultNormalizedValues()}));
  Preset outOfRange = userPreset("X");
  outOfRange.values[kFilterCutoff] = 1.5;
  EXPECT_FALSE(controller->applyPreset(outOfRange));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->presetName(), "");

  Preset nanBypass = userPreset("Y");
  nanBypass.values[kBypass] = std::numeric_limits<double>::quiet_NaN();
  controller->setParamNormalized(kBypass, 1.0);
  EXPECT_TRUE(controller->applyPreset(nanBypass));
  EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);

  controller->adoptPreset(Preset{"Adopted", controller->snapshotValues()});
  EXPECT_EQ(controller->currentPresetDisplayName(), "Adopted");
}


// Bytes per read for the streams that deliver a state in pieces; the last one takes it whole.
constexpr int32 kPieceSizes[] = {1, 3, 7, std::numeric_limits<int32>::max()};

TEST_F(ControllerTest, StateReadersTakeStreamsInPiecesAsIfReadWhole) {
  std::array<double, kNumParams> component;
  for (uint32_t id = 0; id < kNumParams; ++id) component[id] = 1.0 / (id + 3);
  MemoryStream componentStream;
  ASSERT_EQ(writeProcessorState(&componentStream, component), kResultOk);
  const std::vector<uint8_t> componentBytes = bytesOf(componentStream);
  ASSERT_TRUE(controller->applyPreset(userPreset("Pieces")));
  MemoryStream ownStream;
  ASSERT_EQ(controller->getState(&ownStream), kResultOk);
  const std::vector<uint8_t> ownBytes = bytesOf(ownStream);

  IPtr<Controller> whole = owned(new Controller());
  whole->initialize(nullptr);
  MemoryStream wholeComponent(const_cast<uint8_t*>(componentBytes.data()), static_cast<TSize>(componentBytes.size()));
  MemoryStream wholeOwn(const_cast<uint8_t*>(ownBytes.data()), static_cast<TSize>(ownBytes.size()));
  ASSERT_EQ(whole->setComponentState(&wholeComponent), kResultOk);
  ASSERT_EQ(whole->setState(&wholeOwn), kResultOk);

  for (const int32 piece : kPieceSizes) {
    SCOPED_TRACE(piece);
    IPtr<Controller> reader = owned(new Controller());
    reader->initialize(nullptr);
    PiecewiseStream componentPieces(componentBytes, piece);
    PiecewiseStream ownPieces(ownBytes, piece);
    ASSERT_EQ(reader->setComponentState(&componentPieces), kResultOk);
    ASSERT_EQ(reader->setState(&ownPieces), kResultOk);
    for (uint32_t id = 0; id < kNumParams; ++id) {
      ASSERT_EQ(reader->getParamNormalized(id), whole->getParamNormalized(id)) << id;
    }
    EXPECT_EQ(reader->presetName(), "Pieces");
    EXPECT_EQ(reader->presetValues(), whole->presetValues());
    reader->terminate();
  }
  whole->terminate();
}

// A stream whose reads fail is refused at any point, its very first read included, and leaves
// the preset and the parameters as they were; only a stream that really is empty clears the preset.
TEST_F(ControllerTest, StateReadersRefuseStreamsWhoseReadsFail) {
  ASSERT_TRUE(controller->applyPreset(userPreset("Keep")));
  MemoryStream ownStream;
  ASSERT_EQ(controller->getState(&ownStream), kResultOk);
  const std::vector<uint8_t> ownBytes = bytesOf(ownStream);
  MemoryStream componentStream;
  ASSERT_EQ(writeProcessorState(&componentStream, defaultNormalizedValues()), kResultOk);
  const std::vector<uint8_t> componentBytes = bytesOf(componentStream);
  const NormalizedValues before = controller->snapshotValues();

  // In 4-byte pieces the header takes reads 0 to 2 and the payload or the values follow.
  for (const int failingRead : {0, 1, 3, 20}) {
    SCOPED_TRACE(failingRead);
    PiecewiseStream own(ownBytes, 4, failingRead);
    EXPECT_EQ(controller->setState(&own), kResultFalse);
    PiecewiseStream component(componentBytes, 4, failingRead);
    EXPECT_EQ(controller->setComponentState(&component), kResultFalse);
    EXPECT_EQ(controller->presetName(), "Keep");
    EXPECT_EQ(controller->snapshotValues(), before);
  }
  PiecewiseStream empty({}, 4);
  EXPECT_EQ(controller->setState(&empty), kResultOk);
  EXPECT_EQ(controller->presetName(), "");
}

TEST_F(ControllerTest, SetParamNormalizedRefusesValuesThatAreNotFiniteAndClampsTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const double before = controller->getParamNormalized(id);
    for (const double value : {nan, inf, -inf}) {
      EXPECT_EQ(controller->setParamNormalized(id, value), kInvalidArgument) << id << " " << value;
      ASSERT_EQ(controller->getParamNormalized(id), before) << id << " " << value;
    }
  }
  const struct {
    double value;
    double stored;
  } clamped[] = {{1.5, 1.0}, {1e308, 1.0}, {-0.25, 0.0}, {-1e308, 0.0}, {0.625, 0.625}};
  for (const auto& c : clamped) {
    EXPECT_EQ(controller->setParamNormalized(kDrive, c.value), kResultOk) << c.value;
    EXPECT_EQ(controller->getParamNormalized(kDrive), c.stored) << c.value;
  }
  EXPECT_EQ(controller->setParamNormalized(200, 0.5), kResultFalse);
  EXPECT_EQ(controller->setParamNormalized(200, nan), kInvalidArgument);

  // The refused NaN leaves a sound that can still be saved as a preset.
  controller->adoptPreset(Preset{"After NaN", controller->snapshotValues()});
  MemoryStream saved;
  EXPECT_EQ(controller->getState(&saved), kResultOk);
}

}  // namespace
}  // namespace bass::testing
