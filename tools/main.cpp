// vornbass-render: plays the built-in demo or a MIDI file through the built plug-in module, the
// way a host would, and writes a WAV file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "demosong.h"
#include "factorypresetfiles.h"
#include "loudness.h"
#include "midifile.h"
#include "outputfile.h"
#include "parameterinput.h"
#include "pluginhost.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "presets/vstpresetfile.h"
#include "render.h"
#include "renderoptions.h"
#include "sidechain.h"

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

// The values a parameter takes, as the plug-in shows them: its labels when it has few steps,
// otherwise its range.
std::string valuesText(PluginInstance& plugin, const ParameterDescription& parameter) {
  const auto text = [&](double normalized) { return trimBlanks(plugin.valueText(parameter.id, normalized)); };
  std::string values;
  if (parameter.stepCount > 0 && parameter.stepCount <= kMaxListedSteps) {
    for (int step = 0; step <= parameter.stepCount; ++step)
      values += (step > 0 ? ", " : "") + text(static_cast<double>(step) / parameter.stepCount);
    return values;
  }
  return text(0.0) + " to " + text(1.0);
}

// The parameters as a table whose columns line up, the ones a user sets first and the read-only
// ones the plug-in writes after them, under a heading of their own.
void listParameters(PluginInstance& plugin) {
  using Row = std::vector<std::string>;
  const Row heading = {"ID", "NAME", "EDITOR LABEL", "UNIT", "DEFAULT", "RANGE OR LABELS"};
  std::vector<Row> settable;
  std::vector<Row> readOnly;
  for (const ParameterDescription& parameter : plugin.parameters()) {
    const std::string label = editorLabel(parameter.id);
    Row row = {std::to_string(parameter.id), parameter.title, label.empty() ? "-" : label,
               parameter.units.empty() ? "-" : parameter.units,
               trimBlanks(plugin.valueText(parameter.id, parameter.defaultNormalized)), valuesText(plugin, parameter)};
    (parameter.readOnly ? readOnly : settable).push_back(row);
  }
  std::vector<size_t> widths(heading.size(), 0);
  for (const std::vector<Row>* rows : {&settable, &readOnly}) {
    for (const Row& row : *rows)
      for (size_t column = 0; column < row.size(); ++column)
        widths[column] = std::max(widths[column], row[column].size());
  }
  for (size_t column = 0; column < heading.size(); ++column)
    widths[column] = std::max(widths[column], heading[column].size());
  const auto print = [&](const Row& row) {
    std::string line;
    for (size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      if (column + 1 < row.size()) line += std::string(widths[column] - row[column].size() + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  };
  print(heading);
  for (const Row& row : settable) print(row);
  if (readOnly.empty()) return;
  std::printf("\nRead-only: written by the plug-in (meter and spectrum), not set with --param\n");
  print(heading);
  for (const Row& row : readOnly) print(row);
}

void listFactoryPresets() {
  std::printf("%-3s  %-18s %s\n", "#", "STYLE", "NAME");
  for (const bass::Preset& preset : bass::factoryPresets()) {
    const FactoryPresetName parts = splitFactoryPresetName(preset.name);
    std::printf("%-3d  %-18s %s\n", parts.number, parts.style.c_str(), parts.title.c_str());
  }
}

}  // namespace

int runRender(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  if (!parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    return fail(error, kExitUsage);
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vornbass-render %s (Vorn Bass 1.0 by Vorn Audio)\n", VORNBASS_VERSION);
    return 0;
  }
  if (options.listPresets) {
    listFactoryPresets();
    return 0;
  }
  if (!options.presetName.empty()) {
    std::vector<std::string> closest;
    const int index = findFactoryPreset(options.presetName, closest);
    std::error_code code;
    if (index < 0 && (options.presetName.find('/') != std::string::npos ||
                      std::filesystem::is_regular_file(options.presetName, code))) {
      options.presetPath = options.presetName;
    } else if (index < 0) {
      std::string message = "no factory preset is called '" + options.presetName + "'; the closest are:";
      for (const std::string& name : closest) message += "\n  " + name;
      message += "\n(vornbass-render --list-presets lists them all)";
      return fail(message);
    } else {
      options.factoryPreset = index + 1;
    }
  }

  // Where the results go, before any work.
  if (!options.listParams) {
    if (!checkOutputFolder(options.outPath, error)) return fail(error);
    if (!options.savePresetPath.empty()) {
      if (!bass::hasPresetExtension(options.savePresetPath))
        return fail("the preset file " + options.savePresetPath + " must end in .vornbass", kExitUsage);
      if (!checkOutputFolder(options.savePresetPath, error)) return fail(error);
    }
  }
  // An output that is one of the inputs would replace it.
  if (!options.listParams) {
    const std::vector<NamedFile> inputs = {
        {"MIDI file", options.midiPath}, {"sidechain file", options.sidechainPath}, {"preset file", options.presetPath}};
    if (!checkNotAnInput(options.outPath, "--out", inputs, error)) return fail(error, kExitUsage);
    // Saving the sound over the preset it started from is allowed: that file has been read by then.
    if (!options.savePresetPath.empty() &&
        !checkNotAnInput(options.savePresetPath, "--save-preset", {inputs[0], inputs[1]}, error))
      return fail(error, kExitUsage);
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
  double renderSeconds = options.seconds > 0.0 ? options.seconds : sequence.lengthSeconds + kTailSeconds;
  if (renderSeconds > kMaxSeconds && !options.listParams) {
    std::fprintf(stderr, "vornbass-render: the song lasts %.0f s; rendering the first %.0f s\n", sequence.lengthSeconds,
                 kMaxSeconds);
  }
  renderSeconds = std::min(renderSeconds, kMaxSeconds);

  // The sidechain as far as the render plays it.
  SidechainSignal sidechain;
  if (!options.sidechainPath.empty() && !options.listParams &&
      !readSidechain(options.sidechainPath, static_cast<int>(options.sampleRate),
                     std::llround(renderSeconds * options.sampleRate), sidechain, error))
    return fail(error);

  // The sound to start from: IDs 0-75 of a preset.
  std::vector<ParameterSetting> initial;
  if (options.factoryPreset > 0 || !options.presetPath.empty()) {
    bass::Preset preset;
    if (options.factoryPreset > 0) {
      preset = bass::factoryPresets()[static_cast<size_t>(options.factoryPreset - 1)];
    } else if (bass::hasVstPresetExtension(options.presetPath)
                   ? !bass::readVstPresetFile(options.presetPath, preset, error)
                   : !bass::readPresetFile(options.presetPath, preset, error)) {
      return fail(options.presetPath + ": " + error);
    }
    for (int id = 0; id < bass::kNumSoundParams; ++id)
      initial.push_back({static_cast<Steinberg::Vst::ParamID>(id), preset.values[static_cast<size_t>(id)]});
  }

  // The plug-in.
  std::string modulePath;
  const ModuleSearch search{options.modulePath, environment("VORNBASS_MODULE"), executableDirectory(),
                            environment("HOME"), {"/usr/local/lib/vst3", "/usr/lib/vst3"}};
  if (!findModule(search, modulePath, error)) return fail(error);
  if (!options.listParams) {
    const std::vector<NamedFile> module = {{"plug-in module", modulePath}};
    if (!checkNotAnInput(options.outPath, "--out", module, error) ||
        (!options.savePresetPath.empty() && !checkNotAnInput(options.savePresetPath, "--save-preset", module, error)))
      return fail(error, kExitUsage);
  }
  PluginModule module;
  if (!module.load(modulePath, error)) return fail(error);
  PluginInstance plugin;
  if (!plugin.create(module.factory(), error)) return fail(modulePath + ": " + error);
  if (options.listParams) {
    listParameters(plugin);
    return 0;
  }

  for (const std::string& assignment : options.params) {
    ParameterSetting setting;
    std::string note;
    if (!resolveParameter(plugin, assignment, setting, error, note)) return fail(error);
    if (!note.empty()) std::fprintf(stderr, "vornbass-render: note: %s\n", note.c_str());
    initial.push_back(setting);
  }

  RenderSettings settings;
  settings.sampleRate = options.sampleRate;
  settings.blockSize = options.blockSize;
  settings.seconds = renderSeconds;
  settings.outPath = options.outPath;
  settings.bits = options.bits;
  settings.sidechain = options.sidechainPath.empty() ? nullptr : &sidechain;
  settings.showProgress = settings.seconds > kProgressAboveSeconds && ::isatty(STDERR_FILENO) == 1;

  // The sound as rendered, for --save-preset: the controller's values once the preset and the
  // parameters are set.
  bass::Preset rendered;
  rendered.values = bass::defaultNormalizedValues();
  for (const ParameterSetting& setting : initial) plugin.controller()->setParamNormalized(setting.id, setting.value);
  for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumSoundParams); ++id)
    rendered.values[id] = plugin.controller()->getParamNormalized(id);

  RenderReport report;
  if (!renderSequence(plugin, sequence, initial, settings, report, error)) return fail(error);

  const double seconds = report.frames / settings.sampleRate;
  char peakText[32] = "silent";
  if (report.peak > 0.0) std::snprintf(peakText, sizeof peakText, "peak %.1f dBFS", 20.0 * std::log10(report.peak));
  std::printf("module: %s\n", modulePath.c_str());
  const char* format = options.bits == 16 ? "16-bit, dithered" : options.bits == 24 ? "24-bit, dithered" : "32-bit float";
  std::printf("wrote %s: %.2f s, %d Hz, stereo %s, %s\n", settings.outPath.c_str(), seconds,
              static_cast<int>(settings.sampleRate), format, peakText);
  std::printf("loudness: %s\n", loudnessSummary(report.integratedLufs, report.truePeak, report.peak).c_str());
  if (settings.sidechain != nullptr && sidechain.frames() < report.frames)
    std::printf("note: the sidechain file ends at %.2f s; the sidechain input is silent after that\n",
                static_cast<double>(sidechain.frames()) / settings.sampleRate);
  if (report.nonFiniteSamples > 0)
    std::printf("warning: %lld samples were not finite numbers\n", static_cast<long long>(report.nonFiniteSamples));
  // The plug-in's own speed: the renderer's file writing and loudness measurement are not in it.
  const double speed = report.pluginSeconds > 0.0 ? seconds / report.pluginSeconds : 0.0;
  std::printf("render speed: %.1f s of audio per second of plug-in time (%.3f s for %.2f s); loudness measured "
              "apart in %.3f s\n",
              speed, report.pluginSeconds, seconds, report.loudnessSeconds);
  if (!options.savePresetPath.empty()) {
    rendered.name = std::filesystem::path(options.savePresetPath).stem().string();
    if (!bass::savePresetFile(options.savePresetPath, rendered, error))
      return fail("cannot save the preset " + options.savePresetPath + ": " + error);
    std::printf("saved the sound as %s\n", options.savePresetPath.c_str());
  }
  return 0;
}

int main(int argc, char** argv) {
  removeOutputOnInterrupt();
  // Running out of memory ends the render with a message; the output being written is removed
  // as the stack unwinds.
  try {
    return runRender(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
