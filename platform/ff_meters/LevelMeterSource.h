/*
 * Passes per-channel meter values between threads without locks. The writer sets the channel count
 * with resize and then stores values; the accessors check their index against that count first, so
 * a channel not in use gives a neutral value. Every value is its own atomic, so a reader may
 * combine values from two different blocks.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// Our own small level-meter kit. The processor hands it only gain-reduction
// values; the editor's meter reads them on the message thread. Storage is
// fixed so the audio thread never allocates and the reader never sees a
// resize.
namespace FFAU
{

class LevelMeterSource
{
public:
    static constexpr int maxChannels = 2;

    struct ChannelData
    {
        std::atomic<float> max { 0.0f };
        std::atomic<float> maxOverall { 0.0f };
        std::atomic<float> rms { 0.0f };
        std::atomic<bool> clip { false };
        std::atomic<float> reduction { 1.0f }; // linear gain, 1 = no reduction
    };

    LevelMeterSource() = default;

    // Sets how many channel entries are in use (at most maxChannels). New
    // entries start with the defaults; existing ones keep their values.
    void resize (int channels) noexcept
    {
        // Requests are clamped, not refused: 6 becomes 2 and -1 becomes 0.
        const auto wanted = juce::jlimit (0, maxChannels, channels);
        // A relaxed load is enough if resize is called from one thread at a time, since that
        // thread wrote the count itself.
        const auto current = numChannels.load (std::memory_order_relaxed);

        // Growing from 1 to 2 resets entry 1 only. Shrinking skips the loop, and a dropped entry
        // is reset when it comes back into use.
        for (int i = current; i < wanted; ++i)
            resetChannel (levels[(size_t) i]);

        // Stored last, with release, to pair with the acquire in getNumChannels: a reader that
        // sees the new count also sees the reset entries.
        numChannels.store (wanted, std::memory_order_release);
    }

    int getNumChannels() const noexcept { return numChannels.load (std::memory_order_acquire); }

    void setReductionLevel (int channel, float reduction) noexcept
    {
        // Accepts 0 up to the count minus one. With one channel in use, a write to channel 1 is
        // simply dropped.
        if (juce::isPositiveAndBelow (channel, getNumChannels()))
            levels[(size_t) channel].reduction.store (reduction, std::memory_order_relaxed);
    }

    float getReductionLevel (int channel) const noexcept
    {
        if (juce::isPositiveAndBelow (channel, getNumChannels()))
            return levels[(size_t) channel].reduction.load (std::memory_order_relaxed);

        // The neutral value is 1 here, not 0, because 0 as a linear gain would mean full
        // reduction.
        return 1.0f;
    }

    float getMaxLevel (int channel) const noexcept { return read (channel, &ChannelData::max); }
    float getMaxOverallLevel (int channel) const noexcept { return read (channel, &ChannelData::maxOverall); }
    float getRMSLevel (int channel) const noexcept { return read (channel, &ChannelData::rms); }

    bool getClipFlag (int channel) const noexcept
    {
        // The range check must come first, as it keeps the array access from running with a bad
        // index.
        return juce::isPositiveAndBelow (channel, getNumChannels())
               && levels[(size_t) channel].clip.load (std::memory_order_relaxed);
    }

    void clearClipFlag (int channel) noexcept
    {
        if (juce::isPositiveAndBelow (channel, getNumChannels()))
            levels[(size_t) channel].clip.store (false, std::memory_order_relaxed);
    }

    void setLastMeasurementTime (juce::int64 millis) noexcept { lastMeasurement.store (millis, std::memory_order_relaxed); }
    juce::int64 getLastMeasurementTime() const noexcept { return lastMeasurement.load (std::memory_order_relaxed); }

    juce::int64 getMillisSinceLastData() const noexcept
    {
        // Before the first measurement the stored time is 0, so the result is the whole time since
        // 1970 and reads as very old data.
        return juce::Time::currentTimeMillis() - getLastMeasurementTime();
    }

    // Only records the state; setters here still work while it is set, and the caller decides what
    // to hold back.
    void setSuspended (bool shouldBeSuspended) noexcept { suspended.store (shouldBeSuspended, std::memory_order_relaxed); }
    bool isSuspended() const noexcept { return suspended.load (std::memory_order_relaxed); }

private:
    static void resetChannel (ChannelData& c) noexcept
    {
        c.max.store (0.0f);
        c.maxOverall.store (0.0f);
        c.rms.store (0.0f);
        c.clip.store (false);
        c.reduction.store (1.0f);
    }

    // The pointer to member lets three getters share one range check, with 0 for a channel not in
    // use.
    float read (int channel, std::atomic<float> ChannelData::*field) const noexcept
    {
        if (juce::isPositiveAndBelow (channel, getNumChannels()))
            return (levels[(size_t) channel].*field).load (std::memory_order_relaxed);

        return 0.0f;
    }

    std::array<ChannelData, maxChannels> levels;
    std::atomic<int> numChannels { 0 };
    std::atomic<juce::int64> lastMeasurement { 0 };
    std::atomic<bool> suspended { false };

    JUCE_DECLARE_NON_COPYABLE (LevelMeterSource)
};

} // namespace FFAU
