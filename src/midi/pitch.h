// The pitch of a held note, as a listener tuning to it hears it.
#pragma once

#include <cstddef>

// The mean frequency, in Hz, of the steady tone in the nSamples of pSamples (at dRate), whose
// pitch lies within a semitone of dNearHz; 0 when no such tone sounds there. A tone whose
// pitch wavers (a recorded vibrato) is measured at the middle of its wavering.
double MeanPitch(const float* pSamples, std::size_t nSamples, double dRate, double dNearHz);
