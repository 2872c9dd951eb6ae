// The recorded variants of the effects that have no synthesised sound of their own in the bank:
// twirl, wahoop, gun_drop, throw and kill.
#pragma once

#include "sfx_gen/dsp.h"

#include <string>
#include <vector>

namespace sfxgen {

struct Recording {
    std::string file;  // "twirl_1.wav"
    Buf samples;       // mono, 44100 Hz
};

// Every variant of every word, in a fixed order.
std::vector<Recording> recordings();

// One variant (0-based) of each sound.
Buf twirl(int variant);
Buf wahoop(int variant);
Buf gunDrop(int variant);
Buf throwWhoosh(int variant);
Buf killSting(int variant);  // each variant a step higher than the one before

}  // namespace sfxgen
