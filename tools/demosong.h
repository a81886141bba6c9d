// The built-in demo: eight bars of an eighth-note bass line in A minor with a few legato slides.
#pragma once

#include "sequence.h"

namespace bass::render {

Sequence demoSequence(double bpm);

}  // namespace bass::render
