/*
 * Sends one synthetic chunk through the sidechain filters and band split by two routes and
 * compares the results byte for byte. stepByStep advances the lanes one sample at a time and gives
 * the reference. runsBody calls sidechain::runAndSplit until the chunk is used up, each call
 * resuming at the index the last one returned. Both routes begin from the states that startStates
 * builds, and a schedule of flags decides where the runs are cut.
 */
#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/SidechainRun.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The sidechain's runs with the band split against the one-sample steps:
// the same bands, transient flags and carried states bit for bit, for runs
// that end at the chunk's end or at a change of the raw values, with the
// switch combinations that take each loop, in both compilations.

namespace
{
using engine_filters::Section;

Section sectionOf (const engine_filters::Biquad& c)
{
    // Dividing by c[3] scales that coefficient to 1, so Section needs only the other five. c[3]
    // must not be zero.
    return { c[0] / c[3], c[1] / c[3], c[2] / c[3], c[4] / c[3], c[5] / c[3] };
}

// The two channels get different frequencies and gains, so results that mix up the channels' lanes
// would not match by chance.
struct Filters
{
    sidechain::Sections sidechain;
    std::array<Section, 16> split;

    Filters()
    {
        const auto rate = 48000.0;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            sidechain.highPass[ch] = sectionOf (engine_filters::firstOrderHighPass (rate, ch == 0 ? 85.0f : 240.0f));
            sidechain.lowPass[ch] = sectionOf (engine_filters::firstOrderLowPass (rate, ch == 0 ? 3000.0f : 7000.0f));
            sidechain.emphasis[ch] = sectionOf (engine_filters::peak (rate, ch == 0 ? 2500.0f : 900.0f, 0.7f,
                                                                      ch == 0 ? 4.0f : 0.3f));
        }

        // Any first-order sections will do: each lane's arithmetic is compared, not the bands' shapes.
        for (size_t k = 0; k < split.size(); ++k)
        {
            // The frequencies climb from 90 Hz at k = 0 to 6840 Hz at k = 15, well below half the
            // 48 kHz rate.
            const auto hz = 90.0f + 450.0f * (float) k;
            split[k] = sectionOf (k % 3 == 0 ? engine_filters::firstOrderHighPass (rate, hz)
                                             : engine_filters::firstOrderLowPass (rate, hz));
        }
    }
};

// Raw values that change before the samples marked in changesBefore: the run
// asks unchanged() once before each sample after its first.
struct ScheduledChanges
{
    const std::vector<bool>& changesBefore;
    // Mutable because unchanged() is const yet moves on by one entry with each call.
    mutable size_t nextSample = 0;

    bool unchanged() const noexcept { return ! changesBefore[nextSample++]; }
};

// The length of noiseDraws is taken as the sample count, so both audio vectors must be at least as
// long.
struct Chunk
{
    std::array<std::vector<double>, 2> audio;
    std::vector<std::array<double, 4>> noiseDraws;
};

struct Result
{
    std::vector<detector::BandSplitOutput> bands;
    std::vector<unsigned char> transients;
    sidechain::Lanes::States sidechainStates;
    detector::BandSplitLanes::States splitStates;
};

struct StartStates
{
    sidechain::Lanes::States sidechain;
    detector::BandSplitLanes::States split;
};

// Non-zero states make the very first output depend on what was loaded, so a run that started from
// cleared states would differ at once.
StartStates startStates()
{
    SampleLoopState state;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        state.scHighPassState[ch] = { 0.01f * (float) ch - 0.02f, 0.0f };
        state.scEmphasisState[ch] = { 0.003f, -0.004f * (float) ch };
        state.scLowPassState[ch] = { 0.05f, 0.0f };
    }

    for (size_t i = 0; i < state.bandSplitState.size(); ++i)
        state.bandSplitState[i].s1 = 0.01f * (float) i - 0.07f;

    return { sidechain::Lanes::load (state), detector::BandSplitLanes::load (state.bandSplitState) };
}

// The one-sample steps as the loop takes them without a Hygge stage.
Result stepByStep (const Filters& f, const Chunk& chunk, const sidechain::LaneSwitches& on)
{
    const sidechain::Lanes lanes (f.sidechain);
    const detector::BandSplitLanes split (f.split);
    const auto n = chunk.noiseDraws.size();
    const auto start = startStates();
    // The steps compute no transient flag: the reference is simply 1 for every sample.
    Result r { std::vector<detector::BandSplitOutput> (n), std::vector<unsigned char> (n, 1), start.sidechain, start.split };

    for (size_t i = 0; i < n; ++i)
    {
        const auto sc = lanes.process (r.sidechainStates, on, detector::lanes::pair (chunk.audio[0][i], chunk.audio[1][i]));
        const auto& draws = chunk.noiseDraws[i];
        // The noise goes in after the sidechain filters and before the split, so it never enters
        // the sidechain filter states.
        r.bands[i] = split.split (r.splitStates, sidechain::withNoise (sc, draws[0], draws[1]));
    }

    return r;
}

// Inlined into both wrappers below, so that one source of the loop is compiled once for each
// target.
SOLVAR_ALWAYS_INLINE Result runsBody (const Filters& f, const Chunk& chunk, const sidechain::LaneSwitches& on,
                                      const std::vector<bool>& changesBefore)
{
    const sidechain::Lanes lanes (f.sidechain);
    const detector::BandSplitLanes split (f.split);
    const auto n = chunk.noiseDraws.size();
    const auto start = startStates();
    // The flags start at 0 while the reference holds 1, so a sample whose flag the run fails to
    // write shows up as a difference.
    Result r { std::vector<detector::BandSplitOutput> (n), std::vector<unsigned char> (n, 0), start.sidechain, start.split };
    std::vector<detector::BandSplitInput> splitInputs (n);
    ScheduledChanges raw { changesBefore };
    const sidechain::RunBuffers<ScheduledChanges> buffers { lanes, split, { { chunk.audio[0].data(), chunk.audio[1].data() } },
                                                            chunk.noiseDraws.data(), splitInputs.data(), r.bands.data(),
                                                            r.transients.data(), n, raw, r.sidechainStates, r.splitStates };

    for (size_t i = 0; i < n;)
    {
        // A run does not ask before its first sample, so its first question concerns sample i + 1.
        // With changes before samples 1, 2 and 33 of 64, the runs cover 0, 1, 2 to 32 and 33 to
        // 63.
        raw.nextSample = i + 1;
        const auto end = sidechain::runAndSplit (buffers, on, true, i);
        // The loop moves on only through end, so each run has to take at least one sample.
        EXPECT_GT (end, i);
        i = end;
    }

    return r;
}

SOLVAR_FLATTENED Result runsBaseline (const Filters& f, const Chunk& chunk, const sidechain::LaneSwitches& on,
                                      const std::vector<bool>& changesBefore)
{
    return runsBody (f, chunk, on, changesBefore);
}

#if SOLVAR_HAS_AVX2_PATHS
// Call this only after cpu_dispatch::hasAvx2() has returned true, as its instructions fault on a
// processor without AVX2.
SOLVAR_AVX2_FLATTENED Result runsAvx2 (const Filters& f, const Chunk& chunk, const sidechain::LaneSwitches& on,
                                       const std::vector<bool>& changesBefore)
{
    return runsBody (f, chunk, on, changesBefore);
}
#endif

// Compares bytes because == would call equal NaNs different and 0.0 and -0.0 the same. T must have
// no padding, whose bytes would be compared too.
template <typename T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// A failed ASSERT leaves only this function: the first differing sample is reported, the states
// are then skipped, and the test goes on with its next combination.
void expectSameResult (const Result& expected, const Result& actual)
{
    ASSERT_EQ (expected.bands.size(), actual.bands.size());

    for (size_t i = 0; i < expected.bands.size(); ++i)
    {
        ASSERT_TRUE (sameBytes (expected.bands[i], actual.bands[i])) << "bands of sample " << i;
        ASSERT_EQ (expected.transients[i], actual.transients[i]) << "transient flag of sample " << i;
    }

    EXPECT_TRUE (sameBytes (expected.sidechainStates, actual.sidechainStates));
    EXPECT_TRUE (sameBytes (expected.splitStates, actual.splitStates));
}

// Both channels' audio, with an infinite and a NaN sample when asked, and the noise draws.
Chunk chunkOf (size_t n, bool nonFinite)
{
    Chunk c { { { std::vector<double> (n), std::vector<double> (n) } }, std::vector<std::array<double, 4>> (n) };

    for (size_t i = 0; i < n; ++i)
    {
        const auto t = (double) i;
        c.audio[0][i] = 0.3 * std::sin (0.05 * t) + 0.1 * std::sin (2.1 * t) + 1.0e-9;
        c.audio[1][i] = 0.2 * std::sin (0.6 * t + 1.0) - 1.0e-9;
        // fmod keeps the first two draws in the range from 0 up to 1: sample 3 gets about 0.11 and
        // 0.33.
        c.noiseDraws[i] = { { std::fmod (0.37 * t, 1.0), std::fmod (0.71 * t + 0.2, 1.0), 0.5, 0.25 } };
    }

    // Of the lengths tested only 64 is long enough; chunks of 1 and 7 samples stay finite even
    // when asked.
    if (nonFinite && n > 40)
    {
        c.audio[0][17] = std::numeric_limits<double>::infinity();
        c.audio[1][40] = std::numeric_limits<double>::quiet_NaN();
    }

    return c;
}
} // namespace

TEST (SidechainRun, RunsGiveTheBitsOfTheOneSampleSteps)
{
    const Filters filters;

    // Uniform switches (each of the run's fixed loops) and mixed ones (the loop with the tests).
    const std::array<sidechain::Switches, 2> settings[] = {
        { { { true, true, false }, { true, true, false } } },
        { { { true, false, false }, { true, false, false } } },
        { { { false, false, true }, { false, false, true } } },
        { { { false, false, false }, { false, false, false } } },
        { { { true, true, false }, { false, false, true } } },
        { { { false, false, false }, { true, false, false } } },
    };

    for (const auto& setting : settings)
    {
        const auto on = sidechain::laneSwitchesFor (setting[0], setting[1]);

        // One sample gives a run that ends without a change, and 7 gives a short chunk.
        for (const auto n : { size_t { 1 }, size_t { 7 }, size_t { 64 } })
        {
            for (const auto nonFinite : { false, true })
            {
                // Runs to the chunk's end; changes before samples 1, 2 and 33; a change before every sample.
                std::vector<std::vector<bool>> schedules (3, std::vector<bool> (n + 1, false));
                // Positions beyond the chunk are clamped to n, the spare last entry, which belongs
                // to no sample. With n = 7 the change before sample 33 lands on entry 7 and cuts
                // nothing.
                schedules[1][std::min<size_t> (1, n)] = schedules[1][std::min<size_t> (2, n)] = true;
                schedules[1][std::min<size_t> (33, n)] = true;
                std::fill (schedules[2].begin(), schedules[2].end(), true);

                for (size_t s = 0; s < schedules.size(); ++s)
                {
                    SCOPED_TRACE (testing::Message() << "switches " << on.highPass << on.emphasis << on.lowPass << ", "
                                                     << n << " samples, schedule " << s << (nonFinite ? ", non-finite" : ""));
                    const auto chunk = chunkOf (n, nonFinite);
                    const auto expected = stepByStep (filters, chunk, on);
                    expectSameResult (expected, runsBaseline (filters, chunk, on, schedules[s]));

#if SOLVAR_HAS_AVX2_PATHS
                    // The #if only says that the AVX2 build exists; whether this processor can run
                    // it is known only at run time.
                    if (cpu_dispatch::hasAvx2())
                        expectSameResult (expected, runsAvx2 (filters, chunk, on, schedules[s]));
#endif
                }
            }
        }
    }
}
