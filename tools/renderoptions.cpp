#include "renderoptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "presets/factorypresets.h"

namespace bass::render {

namespace {

bool parseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseInteger(const std::string& text, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  value = std::stoll(text);
  return true;
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A preset argument names a file when it has a preset file's extension; any other name is looked
// up among the factory presets once they are known, and taken as a file when none has it.
bool looksLikePresetFile(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string extension : {".vornbass", ".vstpreset"}) {
    if (lowered.size() >= extension.size() &&
        lowered.compare(lowered.size() - extension.size(), extension.size(), extension) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
  error.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool haveValue = false;
    if (name == "-h" || name == "--help") {
      options.help = true;
      continue;
    }
    if (name == "-V" || name == "--version") {
      options.version = true;
      continue;
    }
    if (name == "--list-presets" || name == "--list-params") {
      (name == "--list-presets" ? options.listPresets : options.listParams) = true;
      continue;
    }
    if (name.rfind("--", 0) != 0) {
      error = "unexpected argument '" + name + "'";
      return false;
    }
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      haveValue = true;
    }
    static const char* const kKnown[] = {"--module", "--midi", "--preset", "--rate", "--block",
                                         "--tempo",  "--seconds", "--out", "--param",
                                         "--sidechain", "--bits", "--save-preset"};
    bool known = false;
    for (const char* candidate : kKnown) known = known || name == candidate;
    if (!known) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (!haveValue) {
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
    }

    const auto bad = [&](const std::string& expected) {
      error = "bad value '" + value + "' for " + name + ": expected " + expected;
      return false;
    };
    double number = 0.0;
    long long integer = 0;
    if (name == "--module") {
      if (value.empty()) return bad("a path");
      options.modulePath = value;
    } else if (name == "--midi") {
      if (value.empty()) return bad("a path");
      options.midiPath = value;
    } else if (name == "--preset") {
      if (allDigits(value)) {
        if (!parseInteger(value, integer) || integer < 1 || integer > kNumFactoryPresets)
          return bad("a factory preset number from 1 to " + std::to_string(kNumFactoryPresets) +
                     " or a preset file");
        options.factoryPreset = static_cast<int>(integer);
        options.presetPath.clear();
      } else {
        if (trimBlanks(value).empty()) return bad("a factory preset's number or name, or a preset file");
        options.factoryPreset = 0;
        options.presetPath.clear();
        options.presetName.clear();
        (looksLikePresetFile(value) ? options.presetPath : options.presetName) = value;
      }
    } else if (name == "--rate") {
      if (!parseInteger(value, integer) || integer < 1 || integer > 1000000) return bad("a sample rate in Hz");
      options.sampleRate = static_cast<double>(integer);
    } else if (name == "--block") {
      if (!parseInteger(value, integer) || integer < 1 || integer > kMaxBlockSize)
        return bad("a block size from 1 to " + std::to_string(kMaxBlockSize));
      options.blockSize = static_cast<int>(integer);
    } else if (name == "--tempo") {
      if (!parseNumber(value, number) || number < 10.0 || number > 999.0) return bad("a tempo from 10 to 999 BPM");
      options.tempo = number;
      options.tempoGiven = true;
    } else if (name == "--seconds") {
      if (!parseNumber(value, number) || number <= 0.0 || number > kMaxSeconds)
        return bad("a length in seconds, above 0 and at most 3600");
      options.seconds = number;
    } else if (name == "--out") {
      if (value.empty()) return bad("a path");
      options.outPath = value;
    } else if (name == "--param") {
      const size_t split = value.find('=');
      if (split == std::string::npos || trimBlanks(value.substr(0, split)).empty()) return bad("ID=VALUE or NAME=TEXT");
      options.params.push_back(trimBlanks(value.substr(0, split)) + "=" + trimBlanks(value.substr(split + 1)));
    } else if (name == "--sidechain") {
      if (value.empty()) return bad("a WAV or FLAC file");
      options.sidechainPath = value;
    } else if (name == "--bits") {
      if (value == "16" || value == "24") {
        options.bits = std::stoi(value);
      } else if (value == "32f" || value == "32") {
        options.bits = 32;
      } else {
        return bad("16, 24 or 32f");
      }
    } else if (name == "--save-preset") {
      if (value.empty()) return bad("a .vornbass file");
      options.savePresetPath = value;
    }
  }
  return true;
}

std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string usageText() {
  return R"(Usage: vornbass-render [options]

Renders the built-in demo bass line, or a Standard MIDI File, through the Vorn Bass 1.0
plug-in module and writes a stereo WAV file; then prints its loudness and peaks.

Options:
  --module PATH       the plug-in: a .vst3 bundle folder or the module's .so. Without it:
                      $VORNBASS_MODULE, then the bundle next to this program's folder
                      (the build tree), then ~/.vst3/VornBass_1_0.vst3, then
                      /usr/local/lib/vst3 and /usr/lib/vst3 (where packages install it)
  --midi FILE.mid     play a MIDI file (format 0 or 1) instead of the demo; notes on any
                      channel; controllers the plug-in maps (sustain, pitch bend, all sounds off)
  --preset N          start from factory preset N (1-40)
  --preset NAME       start from the factory preset of that name: its title ("Industrial
                      Wobble"), its full name ("33 / HARD / INDUSTRIAL / Industrial Wobble")
                      or its file's name (case is ignored; see --list-presets)
  --preset FILE       start from a .vornbass preset file or a .vstpreset file of the plug-in
  --param ID=VALUE    set parameter ID to a normalized value 0..1 (repeatable)
  --param NAME=TEXT   set a parameter by its title or its label in the editor, to a label or
                      a number in its unit, e.g. --param "Filter cutoff = 0.8 kHz" or
                      --param "PUMP SOURCE = EXTERNAL SC". Units: Hz also as k or kHz, ms
                      also as s; case is ignored, blanks around "=" too. A number outside the
                      range is set to the nearest end, with a note (see --list-params)
  --sidechain FILE    a mono or stereo WAV or FLAC file at the render's rate, fed to the
                      "Kick Sidechain" input from the first sample (for pump mode EXTERNAL SC);
                      a shorter file is followed by silence
  --rate HZ           sample rate (default 48000)
  --block N           block size in samples (default 256); it does not change the samples
  --tempo BPM         host tempo. Default: 124 for the demo; with --midi, the file's own
                      tempo map (120 until its first tempo change), which --tempo replaces.
                      A file in SMPTE time keeps its timing; the tempo (124 unless given)
                      then only sets the musical position
  --seconds S         length (default: the demo's or the file's length plus 2 s)
  --bits 16|24|32f    sample format: 16 or 24-bit integer with TPDF dither, or 32-bit float
                      (default 32f)
  --out FILE.wav      output file (default vornbass-demo.wav)
  --save-preset FILE  also save the rendered sound (preset and --param values) as a .vornbass
                      preset file
  --list-presets      list the factory presets (number, style, name) and exit
  --list-params       list the parameters (ID, name, editor label, unit, default, range or
                      labels; the read-only ones apart) and exit
  -V, --version       print the version and exit
  -h, --help          this text

Parameters are applied in order after the preset, in the first block, and settle for 0.1 s
before playback. The same inputs give the same samples at every block size. The output file
is replaced only once the render is complete; a file over 4 GiB is written as RF64.
Loudness is integrated loudness after EBU R128 / ITU-R BS.1770 (LUFS), with the true peak
(dBTP) beside the sample peak.
)";
}

}  // namespace bass::render
