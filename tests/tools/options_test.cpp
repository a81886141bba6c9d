// The renderer's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderoptions.h"

namespace bass::render {
namespace {

TEST(RenderOptions, ReadsEveryOptionInBothSpellings) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parseRenderOptions({"--module", "/m.vst3", "--midi=song.mid", "--preset", "40", "--rate", "44100",
                                  "--block=97", "--tempo", "90.5", "--seconds", "3.25", "--out", "x.wav", "--param",
                                  "19=0.5", "--param=Filter cutoff=800 Hz"},
                                 options, error))
      << error;
  EXPECT_EQ(options.modulePath, "/m.vst3");
  EXPECT_EQ(options.midiPath, "song.mid");
  EXPECT_EQ(options.factoryPreset, 40);
  EXPECT_DOUBLE_EQ(options.sampleRate, 44100.0);
  EXPECT_EQ(options.blockSize, 97);
  EXPECT_DOUBLE_EQ(options.tempo, 90.5);
  EXPECT_TRUE(options.tempoGiven);
  EXPECT_DOUBLE_EQ(options.seconds, 3.25);
  EXPECT_EQ(options.outPath, "x.wav");
  EXPECT_EQ(options.params, (std::vector<std::string>{"19=0.5", "Filter cutoff=800 Hz"}));
  EXPECT_FALSE(options.help);

  // Defaults, and a preset argument that is not a number is a file.
  RenderOptions defaults;
  ASSERT_TRUE(parseRenderOptions({"--preset", "My Sound.vornbass"}, defaults, error));
  EXPECT_EQ(defaults.presetPath, "My Sound.vornbass");
  EXPECT_EQ(defaults.factoryPreset, 0);
  EXPECT_DOUBLE_EQ(defaults.sampleRate, 48000.0);
  EXPECT_EQ(defaults.blockSize, 256);
  EXPECT_DOUBLE_EQ(defaults.tempo, 124.0);
  EXPECT_FALSE(defaults.tempoGiven);
  EXPECT_EQ(defaults.outPath, "vornbass-demo.wav");
}

TEST(RenderOptions, ReadsTheProducersOptions) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parseRenderOptions({"--sidechain", "kick.flac", "--bits", "24", "--save-preset=Out.vornbass", "--param",
                                  "  Pump mode =  external sc ", "--param", "19 =0.5", "--list-presets", "--list-params",
                                  "--version"},
                                 options, error))
      << error;
  EXPECT_EQ(options.sidechainPath, "kick.flac");
  EXPECT_EQ(options.bits, 24);
  EXPECT_EQ(options.savePresetPath, "Out.vornbass");
  EXPECT_EQ(options.params, (std::vector<std::string>{"Pump mode=external sc", "19=0.5"}));
  EXPECT_TRUE(options.listPresets && options.listParams && options.version);

  // A preset argument is a file when it has a preset file's extension; otherwise it is a name,
  // which the renderer looks up among the factory presets before it tries it as a file.
  const struct {
    const char* argument;
    const char* path;
    const char* name;
  } presets[] = {{"Industrial Wobble", "", "Industrial Wobble"},
                 {"mine.VORNBASS", "mine.VORNBASS", ""},
                 {"Wobble.vstpreset", "Wobble.vstpreset", ""},
                 {"33 / HARD / INDUSTRIAL / Industrial Wobble", "", "33 / HARD / INDUSTRIAL / Industrial Wobble"},
                 {"presets/Mine", "", "presets/Mine"}};
  for (const auto& c : presets) {
    SCOPED_TRACE(c.argument);
    RenderOptions preset;
    ASSERT_TRUE(parseRenderOptions({"--preset", "3", "--preset", c.argument}, preset, error)) << error;
    EXPECT_EQ(preset.presetPath, c.path);
    EXPECT_EQ(preset.presetName, c.name);
    EXPECT_EQ(preset.factoryPreset, 0);
  }
  RenderOptions bits;
  ASSERT_TRUE(parseRenderOptions({"--bits", "16", "--bits", "32f"}, bits, error));
  EXPECT_EQ(bits.bits, 32);
}

TEST(RenderOptions, RefusesBadOptionsAndValues) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"song.mid"}, "unexpected argument"},
      {{"--out"}, "needs a value"},
      {{"--preset", "0"}, "from 1 to 40"},
      {{"--preset", "41"}, "from 1 to 40"},
      {{"--rate", "44.1k"}, "bad value '44.1k' for --rate"},
      {{"--rate", "0"}, "--rate"},
      {{"--block", "0"}, "from 1 to 16384"},
      {{"--block", "16385"}, "from 1 to 16384"},
      {{"--tempo", "fast"}, "--tempo"},
      {{"--tempo", "nan"}, "--tempo"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seconds", "3601"}, "--seconds"},
      {{"--param", "cutoff"}, "ID=VALUE or NAME=TEXT"},
      {{"--param", "=5"}, "ID=VALUE or NAME=TEXT"},
      {{"--param", "  =5"}, "ID=VALUE or NAME=TEXT"},
      {{"--bits", "8"}, "16, 24 or 32f"},
      {{"--bits", "32i"}, "16, 24 or 32f"},
      {{"--preset", " "}, "--preset"},
      {{"--sidechain"}, "needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RenderOptions options;
    std::string error;
    EXPECT_FALSE(parseRenderOptions(c.args, options, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bass::render
