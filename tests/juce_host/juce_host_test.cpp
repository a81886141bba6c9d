// The built Linux bundle hosted by JUCE's VST 3 hosting (VST3PluginFormat through an
// AudioPluginFormatManager), as JUCE-based DAWs and tools host plug-ins: what the host finds,
// what it plays, what its parameter list shows after a preset file, and that its process
// context, with the transport stopped, leaves the tempo-locked motion alone; that its sidechain
// bus, once enabled, drives the pump; and that a project saved and reopened through it keeps the
// values and the sound.
//   juce_host_tests [gtest flags] BUNDLE PRESET_FOLDER PRESET_VALUES_TOOL
// PRESET_FOLDER holds the factory .vstpreset files; PRESET_VALUES_TOOL is vornbass-vstpresets,
// which prints a factory preset's normalized values ("--normalized N").
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Setup {
  juce::String bundle;
  juce::File presetFolder;
  juce::String presetValuesTool;
};
Setup setup;

constexpr double kRate = 48000.0;
constexpr int kNumSoundParams = 76;  // IDs 0-75; the rest are the performance and read-only ones
constexpr int kNumFactoryPresets = 40;

// Every assertion JUCE's hosting code raised (JUCE_LOG_ASSERTIONS sends them here): each marks
// something the plug-in did that JUCE does not expect, so any one fails the run.
class AssertionLog : public juce::Logger, public testing::Environment {
 public:
  void SetUp() override { juce::Logger::setCurrentLogger(this); }
  void TearDown() override {
    juce::Logger::setCurrentLogger(nullptr);
    if (!lines.isEmpty())
      ADD_FAILURE() << "JUCE logged while hosting the plug-in:\n" << lines.joinIntoString("\n");
  }

 private:
  void logMessage(const juce::String& message) override { lines.add(message); }
  juce::StringArray lines;
};

const juce::PluginDescription& description() {
  static const juce::PluginDescription found = [] {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, setup.bundle);
    return types.isEmpty() ? juce::PluginDescription{} : *types[0];
  }();
  return found;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(int blockSize) {
  juce::AudioPluginFormatManager manager;
  manager.addFormat(new juce::VST3PluginFormat());
  juce::String error;
  auto instance = manager.createPluginInstance(description(), kRate, blockSize, error);
  if (instance == nullptr)
    ADD_FAILURE() << "JUCE could not create the plug-in: " << error;
  return instance;
}

juce::HostedAudioProcessorParameter* parameter(juce::AudioPluginInstance& instance, const juce::String& name) {
  for (auto* p : instance.getParameters())
    if (p->getName(1024) == name)
      return dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
  ADD_FAILURE() << "the host lists no parameter \"" << name << "\"";
  return nullptr;
}

// Sets a parameter through the host, as its generic editor or automation does.
void setNormalized(juce::AudioPluginInstance& instance, const juce::String& name, float value) {
  if (auto* p = parameter(instance, name))
    p->setValueNotifyingHost(value);
}

// Sets a stepped parameter to the step whose text the plug-in gives as `text`.
void setByText(juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text) {
  auto* p = parameter(instance, name);
  if (p == nullptr)
    return;
  const int steps = p->getNumSteps();
  for (int step = 0; step < steps; ++step) {
    const float value = static_cast<float>(step) / static_cast<float>(steps - 1);
    if (p->getText(value, 1024) == text) {
      p->setValueNotifyingHost(value);
      return;
    }
  }
  ADD_FAILURE() << "no step of \"" << name << "\" reads \"" << text << "\"";
}

// A transport stopped at the start of bar 1 that reports its position, as a DAW's play head
// does between playbacks.
class StoppedPlayHead : public juce::AudioPlayHead {
 public:
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setTimeInSamples(0);
    info.setTimeInSeconds(0.0);
    info.setBpm(120.0);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setPpqPosition(0.0);
    info.setPpqPositionOfLastBarStart(0.0);
    info.setIsPlaying(false);
    return info;
  }
};

// Holds `key` from the first sample for `frames` samples in blocks of `blockSize`; returns the
// output channels.
std::vector<std::vector<float>> renderHeldNote(juce::AudioPluginInstance& instance, int key, int frames,
                                               int blockSize) {
  instance.prepareToPlay(kRate, blockSize);
  const int inputs = instance.getTotalNumInputChannels();
  const int outputs = instance.getTotalNumOutputChannels();
  std::vector<std::vector<float>> out(static_cast<size_t>(outputs));
  juce::AudioBuffer<float> buffer(std::max(inputs, outputs), blockSize);
  juce::MidiBuffer midi;
  for (int done = 0; done < frames; done += blockSize) {
    const int n = std::min(blockSize, frames - done);
    buffer.setSize(buffer.getNumChannels(), n, false, false, true);
    buffer.clear();  // silence on the sidechain input, when the host has enabled it
    midi.clear();
    if (done == 0)
      midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), 0);
    instance.processBlock(buffer, midi);
    for (int c = 0; c < outputs; ++c)
      out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), buffer.getReadPointer(c),
                                         buffer.getReadPointer(c) + n);
  }
  instance.releaseResources();
  return out;
}

// Frequency from the rising zero crossings of samples [begin, end), interpolated between samples.
double zeroCrossingFrequency(const std::vector<float>& x, size_t begin, size_t end) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0)
        first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (last - first);
}

// Factory preset `number`'s normalized values by parameter ID, from the preset values tool.
std::map<int, double> factoryValues(int number) {
  std::map<int, double> values;
  juce::ChildProcess tool;
  if (!tool.start(juce::StringArray{setup.presetValuesTool, "--normalized", juce::String(number)})) {
    ADD_FAILURE() << "cannot run " << setup.presetValuesTool;
    return values;
  }
  for (const auto& line : juce::StringArray::fromLines(tool.readAllProcessOutput()))
    if (line.isNotEmpty())
      values[line.upToFirstOccurrenceOf(" ", false, false).getIntValue()] =
          line.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
  if (tool.getExitCode() != 0 || values.size() != kNumSoundParams)
    ADD_FAILURE() << setup.presetValuesTool << " --normalized " << number << " gave " << values.size() << " values";
  return values;
}

// Loads a .vstpreset file's contents the way JUCE hosts do: through the instance's VST 3
// extensions, which hand it to the SDK's preset file reader (component state, then controller).
bool loadPresetFile(juce::AudioPluginInstance& instance, const juce::MemoryBlock& data) {
  struct Loader : juce::ExtensionsVisitor {
    explicit Loader(const juce::MemoryBlock& d) : data(d) {}
    void visitVST3Client(const VST3Client& client) override { loaded = client.setPreset(data); }
    const juce::MemoryBlock& data;
    bool loaded = false;
  } loader(data);
  instance.getExtensions(loader);
  return loader.loaded;
}

juce::File factoryPresetFile(int number) {
  const auto files = setup.presetFolder.findChildFiles(juce::File::findFiles, false,
                                                       juce::String(number).paddedLeft('0', 2) + " - *.vstpreset");
  return files.size() == 1 ? files[0] : juce::File();
}

TEST(JuceHost, FindsAnInstrumentWithItsParametersAndBuses) {
  const auto& found = description();
  ASSERT_EQ(found.pluginFormatName, "VST3") << "JUCE found no VST 3 plug-in in " << setup.bundle;
  EXPECT_EQ(found.name, "Vorn Bass 1.0");
  EXPECT_EQ(found.manufacturerName, "Vorn Audio");
  EXPECT_TRUE(found.isInstrument) << "category " << found.category;
  std::printf("host description: \"%s\" by \"%s\", category \"%s\", version %s, instrument %d, %d in / %d out\n",
              found.name.toRawUTF8(), found.manufacturerName.toRawUTF8(), found.category.toRawUTF8(),
              found.version.toRawUTF8(), found.isInstrument ? 1 : 0, found.numInputChannels, found.numOutputChannels);

  auto instance = createInstance(512);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->acceptsMidi());
  EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
  for (const bool isInput : {true, false})
    for (int i = 0; i < instance->getBusCount(isInput); ++i) {
      const auto* bus = instance->getBus(isInput, i);
      std::printf("host bus: %s %d \"%s\", %d channels, %s\n", isInput ? "input" : "output", i,
                  bus->getName().toRawUTF8(), bus->getNumberOfChannels(), bus->isEnabled() ? "enabled" : "disabled");
    }

  const auto& parameters = instance->getParameters();
  EXPECT_EQ(parameters.size(), 96);
  juce::StringArray ids;
  int automatable = 0;
  int stepped = 0;
  juce::StringArray notAutomatable;
  for (auto* p : parameters) {
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
    ASSERT_NE(hosted, nullptr);
    ids.addIfNotAlreadyThere(hosted->getParameterID());
    automatable += p->isAutomatable() ? 1 : 0;
    if (!p->isAutomatable())
      notAutomatable.add(p->getName(1024));
    stepped += p->isDiscrete() ? 1 : 0;
  }
  EXPECT_EQ(ids.size(), parameters.size()) << "parameter IDs repeat";
  // The plug-in's own names and texts reach the host's list.
  auto* cutoff = parameter(*instance, "Filter cutoff");
  ASSERT_NE(cutoff, nullptr);
  EXPECT_EQ(cutoff->getLabel(), "Hz");
  EXPECT_EQ(cutoff->getCurrentValueAsText(), "650.00 Hz");
  std::printf("host parameters: %d, %d automatable, %d stepped; \"%s\" shows \"%s\"; not automatable: %s\n",
              parameters.size(), automatable, stepped, cutoff->getName(1024).toRawUTF8(),
              cutoff->getCurrentValueAsText().toRawUTF8(), notAutomatable.joinIntoString(", ").toRawUTF8());
}

TEST(JuceHost, HeldA1PlaysAt55Hz) {
  auto instance = createInstance(512);
  ASSERT_NE(instance, nullptr);
  // One sine layer, nothing below or beside it and no pump, so that the zero crossings are the
  // key's own.
  setByText(*instance, "Osc A waveform", "SINE");
  setNormalized(*instance, "Osc B level", 0.0f);
  setNormalized(*instance, "Sub level", 0.0f);
  setNormalized(*instance, "Stereo detune", 0.0f);
  setByText(*instance, "Pump mode", "OFF");
  const auto out = renderHeldNote(*instance, 33, 48000, 512);
  ASSERT_EQ(out.size(), 2u);
  for (const auto& channel : out) {
    const double hz = zeroCrossingFrequency(channel, 24000, 48000);
    EXPECT_NEAR(1200.0 * std::log2(hz / 55.0), 0.0, 0.5) << hz << " Hz";  // cents
    std::printf("held A1: %.4f Hz\n", hz);
  }
}

TEST(JuceHost, FactoryPresetFileLoadedByTheHostShowsItsValues) {
  // One instance loads every factory preset in turn through the host's preset path, so that a
  // host that kept the previous preset's values would show them.
  auto instance = createInstance(512);
  ASSERT_NE(instance, nullptr);
  std::map<juce::String, juce::AudioProcessorParameter*> byId;
  for (auto* p : instance->getParameters())
    byId[dynamic_cast<juce::HostedAudioProcessorParameter*>(p)->getParameterID()] = p;
  int stalePresets = 0;
  for (int number = 1; number <= kNumFactoryPresets; ++number) {
    const juce::File file = factoryPresetFile(number);
    ASSERT_TRUE(file.existsAsFile()) << "no factory preset " << number << " in " << setup.presetFolder.getFullPathName();
    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    ASSERT_TRUE(loadPresetFile(*instance, data)) << file.getFileName();
    int wrong = 0;
    double largest = 0.0;
    juce::String example;
    for (const auto& [id, expected] : factoryValues(number)) {
      auto* p = byId[juce::String(id)];
      ASSERT_NE(p, nullptr) << "no parameter with ID " << id;
      const double difference = std::abs(p->getValue() - expected);
      if (difference > 1e-6) {
        if (wrong++ == 0)
          example = "\"" + p->getName(1024) + "\" shows " + p->getCurrentValueAsText() + " (" +
                    juce::String(p->getValue()) + "), the file holds " + p->getText(static_cast<float>(expected), 1024) +
                    " (" + juce::String(expected) + ")";
        largest = std::max(largest, difference);
      }
    }
    if (wrong > 0) {
      ++stalePresets;
      ADD_FAILURE() << file.getFileNameWithoutExtension() << ": " << wrong << " of " << kNumSoundParams
                    << " values differ (largest by " << largest << "), e.g. " << example;
    }
  }
  std::printf("preset files whose values the host shows wrongly: %d of %d\n", stalePresets, kNumFactoryPresets);
}

TEST(JuceHost, EnabledSidechainBusDucksTheNote) {
  // A DAW user routes a kick to the plug-in: the host enables the sidechain bus.
  auto instance = createInstance(512);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->enableAllBuses());
  ASSERT_EQ(instance->getBus(true, 0)->getNumberOfChannels(), 2);
  setByText(*instance, "Pump mode", "EXTERNAL SC");
  setNormalized(*instance, "Pump depth", 1.0f);
  instance->prepareToPlay(kRate, 512);
  ASSERT_EQ(instance->getTotalNumInputChannels(), 2);
  // Half a second of the held note, then half a second with a loud 60 Hz kick on the input.
  juce::AudioBuffer<float> buffer(2, 512);
  juce::MidiBuffer midi;
  double peaks[2] = {0.0, 0.0};
  for (int block = 0; block < 94; ++block) {
    const bool kick = block >= 47;
    for (int s = 0; s < 512; ++s) {
      const double t = (block * 512 + s) / kRate;
      const float x = kick ? static_cast<float>(0.9 * std::sin(juce::MathConstants<double>::twoPi * 60.0 * t)) : 0.0f;
      buffer.setSample(0, s, x);
      buffer.setSample(1, s, x);
    }
    midi.clear();
    if (block == 0)
      midi.addEvent(juce::MidiMessage::noteOn(1, 33, static_cast<juce::uint8>(100)), 0);
    instance->processBlock(buffer, midi);
    if (block >= 30 && block < 47)
      peaks[0] = std::max(peaks[0], static_cast<double>(buffer.getMagnitude(0, 0, 512)));
    if (block >= 77)
      peaks[1] = std::max(peaks[1], static_cast<double>(buffer.getMagnitude(0, 0, 512)));
  }
  instance->releaseResources();
  std::printf("sidechain: peak %.3g without the kick, %.3g with it\n", peaks[0], peaks[1]);
  EXPECT_LT(peaks[1], 0.5 * peaks[0]);
}

TEST(JuceHost, ProjectStateReopensWithTheSameValuesAndSound) {
  // A JUCE host saves a project with getStateInformation (both the component's and the
  // controller's state) and reopens it in a new instance with setStateInformation.
  auto saved = createInstance(512);
  ASSERT_NE(saved, nullptr);
  juce::MemoryBlock preset;
  ASSERT_TRUE(factoryPresetFile(33).loadFileAsData(preset));
  ASSERT_TRUE(loadPresetFile(*saved, preset));
  setNormalized(*saved, "Filter cutoff", 0.3f);  // an edit made in the host after the preset
  renderHeldNote(*saved, 45, 512, 512);          // the host's edit reaches the processor
  juce::MemoryBlock project;
  saved->getStateInformation(project);
  auto reopened = createInstance(512);
  ASSERT_NE(reopened, nullptr);
  reopened->setStateInformation(project.getData(), static_cast<int>(project.getSize()));

  auto expected = factoryValues(33);
  auto* cutoff = parameter(*reopened, "Filter cutoff");
  ASSERT_NE(cutoff, nullptr);
  expected[cutoff->getParameterID().getIntValue()] = 0.3f;
  for (auto* p : reopened->getParameters()) {
    const int id = dynamic_cast<juce::HostedAudioProcessorParameter*>(p)->getParameterID().getIntValue();
    if (expected.count(id) != 0) {
      EXPECT_NEAR(p->getValue(), expected[id], 1e-6) << p->getName(1024);
    }
  }

  // Both instances play the same held note alike, once the reopened one has played what the
  // saved one did: the tempo-locked motion keeps running from where each block left it.
  renderHeldNote(*reopened, 45, 512, 512);
  saved->reset();
  reopened->reset();
  const auto a = renderHeldNote(*saved, 33, 48000, 512);
  const auto b = renderHeldNote(*reopened, 33, 48000, 512);
  ASSERT_EQ(a.size(), b.size());
  double largest = 0.0;
  for (size_t ch = 0; ch < a.size(); ++ch)
    for (size_t s = 0; s < a[ch].size(); ++s)
      largest = std::max(largest, static_cast<double>(std::abs(a[ch][s] - b[ch][s])));
  EXPECT_LE(largest, 1e-6);
}

TEST(JuceHost, WobbleAndPumpWhileStoppedAreTheSameAtEveryBlockSize) {
  StoppedPlayHead stopped;
  const struct {
    const char* what;
    juce::AudioPlayHead* playHead;
  } cases[] = {{"no play head", nullptr}, {"stopped transport reporting its position", &stopped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<float>> renders[2];
    const int blockSizes[2] = {64, 4096};
    for (int i = 0; i < 2; ++i) {
      auto instance = createInstance(blockSizes[i]);
      ASSERT_NE(instance, nullptr);
      instance->setPlayHead(c.playHead);
      // The default patch pumps in 4/4; the wobble sweeps the filter at 1/8.
      setNormalized(*instance, "Wobble depth", 1.0f);
      setByText(*instance, "Wobble division", "1/8");
      renders[i] = renderHeldNote(*instance, 33, 24 * 4096, blockSizes[i]);
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    double largest = 0.0;
    double level = 0.0;
    for (size_t ch = 0; ch < renders[0].size(); ++ch)
      for (size_t s = 0; s < renders[0][ch].size(); ++s) {
        largest = std::max(largest, static_cast<double>(std::abs(renders[0][ch][s] - renders[1][ch][s])));
        level = std::max(level, static_cast<double>(std::abs(renders[0][ch][s])));
      }
    EXPECT_GT(level, 0.01) << "the note is silent";
    EXPECT_LE(largest, 1e-6) << "largest difference between 64- and 4096-sample blocks";
    std::printf("%s: largest difference between 64- and 4096-sample blocks %.3g (peak %.3g)\n", c.what, largest, level);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: juce_host_tests [gtest flags] BUNDLE PRESET_FOLDER PRESET_VALUES_TOOL\n");
    return 2;
  }
  setup.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]).getFullPathName();
  setup.presetFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
  setup.presetValuesTool = juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]).getFullPathName();
  // The calling thread becomes JUCE's message thread, where a VST 3 host creates plug-ins and
  // takes their restart requests.
  juce::ScopedJuceInitialiser_GUI juce;
  testing::AddGlobalTestEnvironment(new AssertionLog);  // owned by GoogleTest
  return RUN_ALL_TESTS();
}
