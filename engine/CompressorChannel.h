#pragma once

#include "DspHelpers.h"

// Placeholder until the envelope channel lands.
struct CompressorChannel
{
    double processSample (double, double, double, double) noexcept { return 0.0; }
};
