/*
 * Maps a host sample rate to one of six WAV images compiled into the program, and returns its
 * name, bytes and size without copying, so the caller has nothing to free.
 */
#include "engine/ImpulseResponses.h"

#include <BinaryData.h>

ImpulseResponseResource impulseResponseForRate (double hostRate) noexcept
{
    // Exact comparisons: a rate that misses these, however closely, gets the
    // resampled 192 kHz response.
    if (hostRate == 44100.0)
        return { "tone44.wav", BinaryData::tone44_wav, BinaryData::tone44_wavSize };
    if (hostRate == 48000.0)
        return { "tone48.wav", BinaryData::tone48_wav, BinaryData::tone48_wavSize };
    if (hostRate == 88200.0)
        return { "tone88.wav", BinaryData::tone88_wav, BinaryData::tone88_wavSize };
    if (hostRate == 96000.0)
        return { "tone96.wav", BinaryData::tone96_wav, BinaryData::tone96_wavSize };
    if (hostRate == 176400.0)
        return { "tone176.wav", BinaryData::tone176_wav, BinaryData::tone176_wavSize };

    // Reached by 192000 itself and by everything unmatched, such as 32000, 44100.5 or a NaN.
    return { "tone192.wav", BinaryData::tone192_wav, BinaryData::tone192_wavSize };
}
