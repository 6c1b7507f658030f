// web/speaker: the speaker for the web module: the sound driver's functions (platform/sound/
// sound.h) forward to one driver (platform/sound/driver.h), the real driver's rules, whose
// voice the page renders a chunk at a time. No thread and no lock: the tune plays as fast as
// the page asks for samples.
//
// Offers, in namespace melodi::web:
//   speaker_open(rate)        makes the voice play at rate Hz (positive); the voice of the
//                             play before stays, with the tone tables it built, when its rate
//                             is the same. Before the first call OpenSound fails, as for a
//                             speaker held elsewhere
//   speaker_render(out, n)    renders up to n samples of the started queue at out (not null);
//                             returns how many, fewer only at the tune's end (then 0 from on)
#pragma once

#include <cstddef>

namespace melodi::web {

void speaker_open(int rate);
size_t speaker_render(float* out, size_t frames);

} // namespace melodi::web
