// vornbass-vstpresets: writes the factory presets as VST 3 preset files into a folder, for the
// build to install where hosts look for them. With --markdown it prints the table of presets by
// style; with --values N, the plain values of factory preset N's sound parameters ("ID VALUE"
// lines), and with --normalized N their normalized values, which the host tests compare with
// what a host shows after loading the file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "factorypresetfiles.h"
#include "params/paramtable.h"
#include "presets/factorypresets.h"
#include "presets/vstpresetfile.h"

int main(int argc, char** argv) {
  const char* const usage = "usage: vornbass-vstpresets FOLDER | --markdown | --values N | --normalized N\n";
  const std::string argument = argc >= 2 ? argv[1] : "";
  if (argument == "--markdown" && argc == 2) {
    std::fputs(bass::render::factoryPresetTable().c_str(), stdout);
    return 0;
  }
  if ((argument == "--values" || argument == "--normalized") && argc == 3) {
    const int number = std::atoi(argv[2]);
    if (number < 1 || number > bass::kNumFactoryPresets) {
      std::fprintf(stderr, "vornbass-vstpresets: no factory preset %s\n", argv[2]);
      return 2;
    }
    const bass::Preset& preset = bass::factoryPresets()[static_cast<size_t>(number - 1)];
    for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumSoundParams); ++id)
      std::printf("%u %.9g\n", id, argument == "--values" ? bass::toPlain(id, preset.values[id]) : preset.values[id]);
    return 0;
  }
  if (argc != 2 || argument.empty() || argument[0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string error;
  if (!bass::writeFactoryVstPresets(argument, error)) {
    std::fprintf(stderr, "vornbass-vstpresets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
