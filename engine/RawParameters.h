#pragma once

#include <atomic>
#include <cmath>

// Reading the parameters' raw values, as the engine does on the audio thread:
// relaxed loads of the atomics the parameter tree writes.

inline float rawValueOf (const std::atomic<float>* raw) noexcept
{
    return raw->load (std::memory_order_relaxed);
}

// A bool parameter's raw value is 0 or 1; anything non-zero and finite is on.
// Non-finite values (a hostile host or state) never switch anything on.
inline bool isSwitchOn (float rawValue) noexcept
{
    return std::isfinite (rawValue) && rawValue != 0.0f;
}

inline bool isSwitchOn (const std::atomic<float>* raw) noexcept
{
    return isSwitchOn (rawValueOf (raw));
}
