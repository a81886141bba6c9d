// The renderer's command line.
#pragma once

#include <string>
#include <vector>

namespace bass::render {

struct RenderOptions {
  std::string modulePath;
  std::string midiPath;        // empty: the built-in demo
  int factoryPreset = 0;       // 1..40, 0 none
  std::string presetPath;      // a .vornbass or .vstpreset file
  std::string presetName;      // a factory preset's name, or else a file, told once the list is known
  double sampleRate = 48000.0;
  int blockSize = 256;
  double tempo = 124.0;
  bool tempoGiven = false;     // --tempo was given: it also times a MIDI file's ticks
  double seconds = 0.0;        // 0: the song's length plus the tail
  std::string outPath = "vornbass-demo.wav";
  std::vector<std::string> params;  // "ID=VALUE" or "NAME=TEXT", in order
  std::string sidechainPath;   // a WAV or FLAC file for the "Kick Sidechain" input
  int bits = 32;               // 16, 24 (integer, dithered) or 32 (float)
  std::string savePresetPath;  // a .vornbass file for the rendered sound
  bool help = false;
  bool version = false;
  bool listPresets = false;
  bool listParams = false;
};

constexpr double kTailSeconds = 2.0;
constexpr int kMaxBlockSize = 16384;
constexpr double kMaxSeconds = 3600.0;

// Reads argv[1..]. Returns false with an English message for a bad option or value.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// The text with blanks (spaces and tabs) removed at both ends.
std::string trimBlanks(const std::string& text);

std::string usageText();

}  // namespace bass::render
