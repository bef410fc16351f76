#pragma once

// The quality parameter's three modes: 1 real time (the host rate), 2 high
// (2x oversampling), 3 pristine (8x, or 4x at 50 kHz and above). Any other
// value runs as real time.
inline int qualityModeIndex (float quality) noexcept
{
    if (quality == 2.0f)
        return 1;
    if (quality == 3.0f)
        return 2;
    return 0;
}
