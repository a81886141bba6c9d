// Loudness of the rendered audio: integrated loudness after EBU R128 / ITU-R BS.1770 and the
// true peak, through libebur128.
#pragma once

#include <ebur128.h>

#include <string>

namespace bass::render {

class LoudnessMeter {
 public:
  LoudnessMeter(int sampleRate, int channels);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  bool valid() const { return state_ != nullptr; }
  void add(const float* interleaved, int frames);
  // LUFS; -infinity for silence or a render shorter than one 400 ms block.
  double integratedLufs() const;
  // The largest true peak of any channel, as a linear magnitude (1 is full scale).
  double truePeak() const;

 private:
  ebur128_state* state_ = nullptr;
  int channels_;
};

// "integrated -23.0 LUFS, true peak -20.0 dBTP, sample peak -20.0 dBFS"; values that are
// -infinity read "silent".
std::string loudnessSummary(double integratedLufs, double truePeak, double samplePeak);

}  // namespace bass::render
