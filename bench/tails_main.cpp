// How long each factory preset's tail rings after the last note: for every preset, a note held
// for one second, then the time from its note-off to the last output sample at or above
// -144 dBFS, to the last at or above -300 dBFS, and to the first sample from which the output
// stays exactly zero. Prints each
// preset, then per style the longest of its presets. The processor runs at 48 kHz in 64-sample
// blocks with the transport playing, as in the benchmarks.
// Usage: vornbass_tails [SECONDS]   (how long to follow each tail; 60 unless given)
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "presets/factorypresets.h"
#include "session.h"

namespace {

struct Tail {
  double toQuiet;  // seconds to the last sample at or above -144 dBFS
  double toFaint;  // the same for -300 dBFS
  double toZero;   // seconds to exact, lasting zero; negative when it never came
};

Tail measureTail(const bass::Preset& preset, double followSeconds) {
  benchsession::Session session(64);
  for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumSoundParams); ++id)
    session.block.inChanges.add(id, 0, preset.values[id]);
  session.noteOn();
  session.skip(1.0);
  session.noteOff();
  const double quiet = std::pow(10.0, -144.0 / 20.0);
  const double faint = 1e-15;
  const long blocks = static_cast<long>(followSeconds * benchsession::kRate / 64);
  long lastLoud = -1;
  long lastAudible = -1;
  long lastNonZero = -1;
  for (long b = 0; b < blocks; ++b) {
    session.process();
    for (int i = 0; i < 64; ++i) {
      const long n = b * 64 + i;
      for (int c = 0; c < 2; ++c) {
        const double v = std::fabs(static_cast<double>(session.block.out32[c][i]));
        if (v >= quiet) lastLoud = n;
        if (v >= faint) lastAudible = n;
        if (v != 0.0) lastNonZero = n;
      }
    }
  }
  const long total = blocks * 64;
  Tail tail;
  tail.toQuiet = (lastLoud + 1) / benchsession::kRate;
  tail.toFaint = (lastAudible + 1) / benchsession::kRate;
  tail.toZero = lastNonZero + 1 >= total ? -1.0 : (lastNonZero + 1) / benchsession::kRate;
  return tail;
}

std::string seconds(double s) {
  char text[32];
  if (s < 0) return "never";
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double followSeconds = argc > 1 ? std::strtod(argv[1], nullptr) : 60.0;
  if (!(followSeconds > 0.0)) {
    std::fprintf(stderr, "usage: vornbass_tails [SECONDS]\n");
    return 2;
  }
  const std::vector<bass::Preset>& presets = bass::factoryPresets();
  Tail longest[bass::kNumFactoryStyles] = {};
  std::string styleNames[bass::kNumFactoryStyles];
  std::printf("%-40s %12s %12s %12s\n", "preset", "to -144 dBFS", "to -300 dBFS", "to zero");
  for (int p = 0; p < bass::kNumFactoryPresets; ++p) {
    const Tail tail = measureTail(presets[p], followSeconds);
    std::printf("%-40s %12s %12s %12s\n", presets[p].name.c_str(), seconds(tail.toQuiet).c_str(),
                seconds(tail.toFaint).c_str(), seconds(tail.toZero).c_str());
    Tail& style = longest[p / bass::kPresetsPerStyle];
    style.toQuiet = std::max(style.toQuiet, tail.toQuiet);
    style.toFaint = std::max(style.toFaint, tail.toFaint);
    style.toZero = style.toZero < 0 || tail.toZero < 0 ? -1.0 : std::max(style.toZero, tail.toZero);
    // "NN / STYLE / Title": the style lies between the number and the title, and may hold a
    // slash of its own.
    const std::string& name = presets[p].name;
    const size_t first = name.find(" / ");
    const size_t last = name.rfind(" / ");
    styleNames[p / bass::kPresetsPerStyle] = name.substr(first + 3, last - first - 3);
  }
  std::printf("\nlongest tail per style (followed for %.0f s)\n", followSeconds);
  std::printf("%-20s %12s %12s %12s\n", "style", "to -144 dBFS", "to -300 dBFS", "to zero");
  for (int s = 0; s < bass::kNumFactoryStyles; ++s)
    std::printf("%-20s %12s %12s %12s\n", styleNames[s].c_str(), seconds(longest[s].toQuiet).c_str(),
                seconds(longest[s].toFaint).c_str(), seconds(longest[s].toZero).c_str());
  return 0;
}
