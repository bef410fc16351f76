#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Counts changes to the raw values that the sample loop reads for every
// sample. Their parameters' listener bumps it; the parameter tree stores a raw
// value before it calls its listeners, so a reader that sees the count move
// and then reads the value sees the new one.
class RawValueChanges
{
public:
    void bump() noexcept { count.fetch_add (1, std::memory_order_release); }
    std::uint32_t current() const noexcept { return count.load (std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> count { 0 };
};

// One pass's copy of the raw values it needs, with its derived switches. It is
// taken when the pass starts and again before any sample at which the count
// has moved, so a change inside a block reaches the next sample while an
// unchanged block tests only the count. take() reads the raw values.
template <typename Take>
class WatchedRawValues
{
public:
    using Values = std::invoke_result_t<Take&>;

    WatchedRawValues (const RawValueChanges& changesToWatch, Take takeValues) noexcept
        : changes (changesToWatch), take (takeValues)
    {
        retake (changes.current());
    }

    const Values& now() noexcept
    {
        const auto count = changes.current();

        if (count != seen)
            retake (count);

        return values;
    }

    // Whether the count still stands where the values were taken; a run of
    // samples may go on while it holds and take the values again at its end.
    bool unchanged() const noexcept { return changes.current() == seen; }

private:
    void retake (std::uint32_t count) noexcept
    {
        // Pairs with the release of bump(): the values written before the
        // count moved are the ones read here.
        std::atomic_thread_fence (std::memory_order_acquire);
        seen = count;
        values = take();
    }

    const RawValueChanges& changes;
    Take take;
    std::uint32_t seen = 0;
    Values values {};
};
