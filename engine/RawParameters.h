#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// Reading the parameters' raw values, as the engine does on the audio thread:
// relaxed loads of the atomics the parameter tree writes.

inline float rawValueOf (const std::atomic<float>* raw) noexcept
{
    return raw->load (std::memory_order_relaxed);
}

// A bool parameter's raw value is 0 or 1; anything non-zero and finite is on.
// Non-finite values (a hostile host or state) never switch anything on.
// Tested on the bits, as the loop does for every sample: without the sign,
// non-zero finite floats are exactly the patterns 1 to 0x7f7fffff.
inline bool isSwitchOn (float rawValue) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &rawValue, sizeof (bits));
    return (bits & 0x7fffffffu) - 1u < 0x7f7fffffu;
}

inline bool isSwitchOn (const std::atomic<float>* raw) noexcept
{
    return isSwitchOn (rawValueOf (raw));
}

// The block sync remembers raw values as doubles and recomputes a group only
// when one of them really changed (values compared themselves, never sums).
inline double valueOf (const std::atomic<float>* raw) noexcept
{
    return (double) rawValueOf (raw);
}

inline bool pairDiffers (const std::atomic<float>* a, const std::atomic<float>* b, const std::array<double, 2>& last) noexcept
{
    return valueOf (a) != last[0] || valueOf (b) != last[1];
}

inline void rememberPair (std::array<double, 2>& last, const std::atomic<float>* a, const std::atomic<float>* b) noexcept
{
    last = { { valueOf (a), valueOf (b) } };
}

inline bool anyDiffers (const std::array<std::atomic<float>*, 3>& raw, const std::array<double, 3>& last) noexcept
{
    return valueOf (raw[0]) != last[0] || valueOf (raw[1]) != last[1] || valueOf (raw[2]) != last[2];
}
