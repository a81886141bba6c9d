// The example files the README's render command uses, made here from numbers so that nothing in
// them is anyone's recording: a two-bar bass line as a Standard MIDI File and a kick on every beat
// of the same two bars as a mono 16-bit FLAC file (a tenth of the WAV file's size), both at 124 BPM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bass::render {

constexpr double kExampleTempo = 124.0;
constexpr int kExampleBars = 2;
constexpr int kExampleSampleRate = 48000;

// The bytes of examples/bassline.mid: format 0, 480 ticks per quarter note, its tempo and a 4/4
// time signature, then a rolling A minor line on the three sixteenths after each beat.
std::vector<uint8_t> exampleBassLine();

// The samples of examples/kick.flac: a sine that sweeps from 160 Hz down to 48 Hz under a short
// decay, at -1 dBFS, on every beat, each ending in exact silence before the next.
std::vector<float> exampleKickTrack();

// Writes bassline.mid and kick.flac into `folder`, which must exist.
bool writeExampleFiles(const std::string& folder, std::string& error);

}  // namespace bass::render
