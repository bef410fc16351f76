#pragma once

#include <atomic>

// What every per-block update needs to know about the block it prepares.
struct BlockSyncContext
{
    bool rateChanged; // the engine rate differs from the last block's
    bool linked;      // stereo-linked this block
    bool linkFlip;    // and was not last block, or the other way round
    double rate;      // processingRate
    int mode;         // quality mode index (qualityModeIndex)
};
