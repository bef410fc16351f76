#pragma once

// The makeup gains' ramp time in seconds. One constant for prepareToPlay and
// the block sync: the framework's gain restarts its ramp when the duration
// differs by one bit.
inline constexpr float makeupRampSeconds = 0.05f;
