// vornbass-vstpresets: writes the factory presets as VST 3 preset files into a folder, for the
// build to install where hosts look for them; with --markdown, prints the table of presets.
#include <cstdio>
#include <string>

#include "factorypresetfiles.h"

int main(int argc, char** argv) {
  const std::string usage = "usage: vornbass-vstpresets FOLDER | --markdown\n";
  if (argc != 2) {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  const std::string argument = argv[1];
  if (argument == "--markdown") {
    std::fputs(bass::render::factoryPresetTable().c_str(), stdout);
    return 0;
  }
  std::string error;
  if (!bass::render::writeFactoryVstPresets(argument, error)) {
    std::fprintf(stderr, "vornbass-vstpresets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
