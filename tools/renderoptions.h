// The renderer's command line.
#pragma once

#include <string>
#include <vector>

namespace bass::render {

struct RenderOptions {
  std::string modulePath;
  std::string midiPath;        // empty: the built-in demo
  int factoryPreset = 0;       // 1..40, 0 none
  std::string presetPath;      // a .vornbass file
  double sampleRate = 48000.0;
  int blockSize = 256;
  double tempo = 124.0;
  bool tempoGiven = false;     // --tempo was given: it also times a MIDI file's ticks
  double seconds = 0.0;        // 0: the song's length plus the tail
  std::string outPath = "vornbass-demo.wav";
  std::vector<std::string> params;  // "ID=VALUE" or "NAME=TEXT", in order
  bool help = false;
};

constexpr double kTailSeconds = 2.0;
constexpr int kMaxBlockSize = 16384;
constexpr double kMaxSeconds = 3600.0;

// Reads argv[1..]. Returns false with an English message for a bad option or value.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

std::string usageText();

}  // namespace bass::render
