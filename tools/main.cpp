// vornbass-render: plays the built-in demo or a MIDI file through the built plug-in module, the
// way a host would, and writes a WAV file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demosong.h"
#include "midifile.h"
#include "outputfile.h"
#include "pluginhost.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "render.h"
#include "renderoptions.h"

using namespace bass::render;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr double kProgressAboveSeconds = 5.0;
constexpr int kMaxListedSteps = 24;  // stepped parameters with more steps show a range instead

int fail(const std::string& message, int code = kExitFailure) {
  std::fprintf(stderr, "vornbass-render: %s\n", message.c_str());
  if (code == kExitUsage) std::fprintf(stderr, "try 'vornbass-render --help'\n");
  return code;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "ID=VALUE" takes a normalized number; "NAME=TEXT" goes through the controller's own reading
// of value texts, for the parameter of that title.
bool resolveParameter(PluginInstance& plugin, const std::string& assignment, ParameterSetting& setting,
                      std::string& error) {
  const size_t split = assignment.find('=');
  const std::string key = assignment.substr(0, split);
  const std::string text = assignment.substr(split + 1);
  const ParameterDescription* parameter = nullptr;
  const bool byId = key.find_first_not_of("0123456789") == std::string::npos;
  if (byId) {
    if (key.size() <= 9) parameter = plugin.findParameter(static_cast<Steinberg::Vst::ParamID>(std::stoul(key)));
    if (parameter == nullptr) {
      error = "unknown parameter ID " + key;
      return false;
    }
  } else {
    parameter = plugin.findParameter(key);
    if (parameter == nullptr) {
      error = "unknown parameter '" + key + "'";
      return false;
    }
  }
  if (parameter->readOnly) {
    error = "parameter '" + parameter->title + "' is read-only";
    return false;
  }
  setting.id = parameter->id;
  if (byId) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(value >= 0.0 && value <= 1.0)) {
      error = "bad value '" + text + "' for parameter " + key + " (" + parameter->title +
              "): expected a normalized value from 0 to 1";
      return false;
    }
    setting.value = value;
    return true;
  }
  if (!plugin.valueFromText(parameter->id, text, setting.value)) {
    error = "bad value '" + text + "' for '" + parameter->title + "' (";
    if (parameter->stepCount > 0 && parameter->stepCount <= kMaxListedSteps) {
      error += "one of";
      for (int step = 0; step <= parameter->stepCount; ++step)
        error += (step > 0 ? ", " : " ") + plugin.valueText(parameter->id, static_cast<double>(step) / parameter->stepCount);
    } else {
      error += "from " + plugin.valueText(parameter->id, 0.0) + " to " + plugin.valueText(parameter->id, 1.0);
    }
    error += ")";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  removeOutputOnInterrupt();
  RenderOptions options;
  std::string error;
  if (!parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    return fail(error, kExitUsage);
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }

  // What to play.
  Sequence sequence;
  if (!options.midiPath.empty()) {
    MidiFile file;
    if (!readMidiFile(options.midiPath, file, error)) return fail("cannot read MIDI file " + options.midiPath + ": " + error);
    sequence = sequenceFromMidi(file, options.tempo, options.tempoGiven);
  } else {
    sequence = demoSequence(options.tempo);
  }

  // The sound to start from: IDs 0-75 of a preset.
  std::vector<ParameterSetting> initial;
  if (options.factoryPreset > 0 || !options.presetPath.empty()) {
    bass::Preset preset;
    if (options.factoryPreset > 0) {
      preset = bass::factoryPresets()[static_cast<size_t>(options.factoryPreset - 1)];
    } else if (!bass::readPresetFile(options.presetPath, preset, error)) {
      return fail(options.presetPath + ": " + error);
    }
    for (int id = 0; id < bass::kNumSoundParams; ++id)
      initial.push_back({static_cast<Steinberg::Vst::ParamID>(id), preset.values[static_cast<size_t>(id)]});
  }

  // The plug-in.
  std::string modulePath;
  const ModuleSearch search{options.modulePath, environment("VORNBASS_MODULE"), executableDirectory(),
                            environment("HOME")};
  if (!findModule(search, modulePath, error)) return fail(error);
  PluginModule module;
  if (!module.load(modulePath, error)) return fail(error);
  PluginInstance plugin;
  if (!plugin.create(module.factory(), error)) return fail(modulePath + ": " + error);

  for (const std::string& assignment : options.params) {
    ParameterSetting setting;
    if (!resolveParameter(plugin, assignment, setting, error)) return fail(error);
    initial.push_back(setting);
  }

  RenderSettings settings;
  settings.sampleRate = options.sampleRate;
  settings.blockSize = options.blockSize;
  settings.seconds = options.seconds > 0.0 ? options.seconds : sequence.lengthSeconds + kTailSeconds;
  if (settings.seconds > kMaxSeconds) {
    std::fprintf(stderr, "vornbass-render: the song lasts %.0f s; rendering the first %.0f s\n", sequence.lengthSeconds,
                 kMaxSeconds);
    settings.seconds = kMaxSeconds;
  }
  settings.outPath = options.outPath;
  settings.showProgress = settings.seconds > kProgressAboveSeconds;
  RenderReport report;
  if (!renderSequence(plugin, sequence, initial, settings, report, error)) return fail(error);

  const double seconds = report.frames / settings.sampleRate;
  char peakText[32] = "silent";
  if (report.peak > 0.0) std::snprintf(peakText, sizeof peakText, "peak %.1f dBFS", 20.0 * std::log10(report.peak));
  std::printf("module: %s\n", modulePath.c_str());
  std::printf("wrote %s: %.2f s, %d Hz, stereo 32-bit float, %s\n", settings.outPath.c_str(), seconds,
              static_cast<int>(settings.sampleRate), peakText);
  if (report.nonFiniteSamples > 0)
    std::printf("warning: %lld samples were not finite numbers\n", static_cast<long long>(report.nonFiniteSamples));
  const double speed = report.wallSeconds > 0.0 ? seconds / report.wallSeconds : 0.0;
  std::printf("render speed: %.1f s of audio per second (%.3f s for %.2f s)\n", speed, report.wallSeconds, seconds);
  return 0;
}
