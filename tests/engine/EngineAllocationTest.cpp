/*
 * Checks that processBlock makes no heap allocation once the engine is prepared. The replaced
 * forms of operator new go through allocate, which raises a counter while a thread-local flag is
 * on, and CountAllocations switches that flag by scope. The first test shows that the counter does
 * register an allocation, so that a zero in the other two means something. Those two process one
 * block before they start counting.
 */
#include <gtest/gtest.h>

#include "EngineTestRig.h"

#include <atomic>
#include <cstdlib>
#include <new>

// AddressSanitizer owns the global allocator; this count runs in the normal build.
#if ! defined (__SANITIZE_ADDRESS__)

// Counts heap allocations made on the measuring thread while enabled. Replaces
// the global operators for the whole test binary; outside the measured region
// they only forward to malloc.
namespace
{
// Thread-local, so allocations that gtest or background threads make meanwhile stay out of the
// result.
thread_local bool countingEnabled = false;
std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingEnabled)
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    // malloc (0) may return null, which would be mistaken for running out of memory, so a zero
    // size asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct CountAllocations
{
    // The counter is cleared before the flag goes on, so each scope starts from zero. Scopes must
    // not be nested: an inner one would reset the outer count and switch counting off when it
    // ends.
    CountAllocations() { allocationCount = 0; countingEnabled = true; }
    ~CountAllocations() { countingEnabled = false; }
    long count() const { return allocationCount.load(); }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form may not let bad_alloc escape, so a failure becomes a null pointer.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
// Memory from allocate comes from malloc, so each form of delete has to hand it to free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (EngineAllocation, CounterSeesAllocations)
{
    long count = 0;
    {
        CountAllocations counter;
        auto* p = new int (3);
        delete p;
        count = counter.count();
    }
    EXPECT_EQ (count, 1);
}

TEST (EngineAllocation, ProcessBlockAllocatesNothingOncePrepared)
{
    for (float quality : { 1.0f, 2.0f, 3.0f })
    {
        engine_test::Rig rig (48000.0, 512, quality);
        rig.set ("warmParam", 1.0f);
        rig.set ("warmCh2Param", 1.0f);
        rig.set ("xTransAttParam", 0.5f);
        rig.set ("xRatioAltSpeedParam", 6.0f);
        rig.prepare();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        rig.processor->processBlock (buffer, midi); // the meter source sizes its channel list once

        long count = 0;
        {
            CountAllocations counter;

            for (int b = 0; b < 50; ++b)
            {
                for (int i = 0; i < 512; ++i)
                {
                    // The sample index runs on across blocks (block 1 starts at 512), so the sines
                    // have no jump at a block edge.
                    buffer.setSample (0, i, 0.5f * std::sin (0.07f * (float) (b * 512 + i)));
                    buffer.setSample (1, i, 0.3f * std::sin (0.05f * (float) (b * 512 + i)));
                }
                rig.processor->processBlock (buffer, midi);
            }

            // Read into a variable outside the scope, so that the expectation below, which may
            // allocate for its message, runs with counting off.
            count = counter.count();
        }

        EXPECT_EQ (count, 0) << "quality " << quality;
    }
}

TEST (EngineAllocation, ParameterChangesAndModeSwitchesAllocateNothing)
{
    engine_test::Rig rig (48000.0, 256, 1.0f);
    rig.prepare();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    rig.processor->processBlock (buffer, midi);

    auto& p = *rig.processor;
    long count = 0;
    {
        CountAllocations counter;

        // Raw values changed directly, as the host would through the tree.
        p.qualityParameter->store (3.0f);
        p.sc_peak_choiceParameter->store (6.5f);
        p.sc_peak_softParameter->store (1.0f);
        p.attackParameter->store (10.0f);
        p.xAttLoudParameter->store (0.8f);
        p.det_freq2Parameter->store (6000.0f);
        p.det_avg_midParameter->store (30.0f);
        p.thresholdParameter->store (-30.0f);
        p.gainParameter->store (3.0f);
        p.grLimitParameter->store (10.0f);
        p.channelLinkAmountParameter->store (0.4f);
        // The engine starts in quality 1; this block takes it to 3 together with the other
        // changes, and the next two step through 2 and back to 1.
        rig.processor->processBlock (buffer, midi);

        p.qualityParameter->store (2.0f);
        rig.processor->processBlock (buffer, midi);
        p.qualityParameter->store (1.0f);
        rig.processor->processBlock (buffer, midi);

        count = counter.count();
    }

    EXPECT_EQ (count, 0);
}

#endif
