/*
 * Runs a two-lane filter and a scalar model side by side on the same input and demands exact
 * equality, not closeness. One set of coefficients serves both, and both start from the same
 * states: the lanes take theirs before the loop, after which the scalar model goes on changing the
 * original. Outputs are compared at each sample, final states once per pair of channel settings. A
 * separate test covers how raw parameter values turn into switches and how two channels' switches
 * pack into bit masks.
 */
#include <gtest/gtest.h>

#include "engine/Sidechain.h"

#include <array>
#include <cmath>

// The sidechain lanes against each channel filtered on its own with the
// scalar sections, for every combination of the two channels' switches: the
// same signal bit for bit, the same states, and the unrounded double signal
// of a channel with no filter in.

namespace
{
using engine_filters::Section;

// Divides by c[3], which must not be zero, so that five of the six coefficients are left for the
// section.
Section sectionOf (const engine_filters::Biquad& c)
{
    return { c[0] / c[3], c[1] / c[3], c[2] / c[3], c[4] / c[3], c[5] / c[3] };
}

// The scalar chain of one channel: high-pass, then the bell or the low-pass.
double referenceChannel (const sidechain::Sections& s, size_t ch, SampleLoopState& state, double x,
                         const sidechain::Switches& on)
{
    // Each active stage rounds its input to float; with no stage active x returns as the untouched
    // double.
    if (on.highPass)
        x = (double) s.highPass[ch].firstOrder (state.scHighPassState[ch], (float) x);

    // The bell wins when both switches are set, so the low-pass state then stays as it was.
    if (on.emphasis)
        x = (double) s.emphasis[ch].biquad (state.scEmphasisState[ch], (float) x);
    else if (on.lowPass)
        x = (double) s.lowPass[ch].firstOrder (state.scLowPassState[ch], (float) x);

    return x;
}
} // namespace

TEST (Sidechain, SwitchesFollowTheRawValues)
{
    // The rows pin the edges: a high-pass at 5.0 is off and at 5.1 on, and a bell type with choice
    // 0 gives neither bell nor low-pass.
    struct Case { float highPassHz, eqType, emphasisChoice, lowPassHz; bool highPass, emphasis, lowPass; };
    const Case cases[] = {
        { 85.0f, 0.0f, 0.0f, 22050.0f, true, false, false },
        { 5.0f, 0.0f, 0.0f, 22050.0f, false, false, false },
        { 5.1f, 1.0f, 3.5f, 1000.0f, true, true, false },
        { 120.0f, 2.0f, 3.5f, 3000.0f, true, false, true },
        { 120.0f, 2.0f, 0.0f, 22000.0f, true, false, false },
        { 120.0f, 1.0f, 0.0f, 3000.0f, true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto s = sidechain::switchesFor (c.highPassHz, c.eqType, c.emphasisChoice, c.lowPassHz);
        EXPECT_EQ (s.highPass, c.highPass) << c.highPassHz;
        EXPECT_EQ (s.emphasis, c.emphasis) << c.eqType << " " << c.emphasisChoice;
        EXPECT_EQ (s.lowPass, c.lowPass) << c.eqType << " " << c.lowPassHz;
    }

    // Channel 1 is bit 0 and channel 2 is bit 1: a high-pass in both gives 3, a bell in the second
    // alone gives 2.
    const auto lanes = sidechain::laneSwitchesFor ({ true, false, true }, { true, true, false });
    EXPECT_EQ (lanes.highPass, 3u);
    EXPECT_EQ (lanes.emphasis, 2u);
    EXPECT_EQ (lanes.lowPass, 1u);
    EXPECT_EQ (lanes.any, 3u);
}

TEST (Sidechain, LanesFilterEachChannelLikeItsSections)
{
    const auto rate = 96000.0;
    sidechain::Sections sections;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        sections.highPass[ch] = sectionOf (engine_filters::firstOrderHighPass (rate, ch == 0 ? 85.0f : 240.0f));
        sections.lowPass[ch] = sectionOf (engine_filters::firstOrderLowPass (rate, ch == 0 ? 3000.0f : 7000.0f));
        sections.emphasis[ch] = sectionOf (engine_filters::peak (rate, ch == 0 ? 2500.0f : 900.0f, 0.7f,
                                                                 ch == 0 ? 4.0f : 0.3f));
    }

    // Every channel setting the switches allow: any high-pass, then a bell, a low-pass or neither.
    std::array<sidechain::Switches, 6> settings;
    // Bit 0 of i is the high-pass and i / 2 picks the rest: i = 3 is high-pass with bell, i = 4
    // low-pass alone.
    for (size_t i = 0; i < settings.size(); ++i)
        settings[i] = { i % 2 == 1, i / 2 == 1, i / 2 == 2 };

    const sidechain::Lanes lanes (sections);

    for (const auto& on1 : settings)
    {
        for (const auto& on2 : settings)
        {
            SCOPED_TRACE (testing::Message() << "channel 1 " << on1.highPass << on1.emphasis << on1.lowPass
                                             << ", channel 2 " << on2.highPass << on2.emphasis << on2.lowPass);
            SampleLoopState reference;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                // Non-zero starting states make a filter that is switched off prove that it leaves
                // its state untouched.
                reference.scHighPassState[ch] = { 0.01f * (float) ch - 0.02f, 0.0f };
                reference.scEmphasisState[ch] = { 0.003f, -0.004f * (float) ch };
                reference.scLowPassState[ch] = { 0.05f, 0.0f };
            }

            // Must come before the sample loop, because referenceChannel advances the states in
            // reference.
            auto states = sidechain::Lanes::load (reference);
            const auto on = sidechain::laneSwitchesFor (on1, on2);

            for (int i = 0; i < 600; ++i)
            {
                // The 1.0e-9 offsets are finer than float resolution at these levels, so an
                // unwanted rounding of an unfiltered channel breaks the equality.
                const std::array<double, 2> x { { 0.3 * std::sin (0.05 * i) + 0.1 * std::sin (2.1 * i) + 1.0e-9,
                                                  0.2 * std::sin (0.6 * i + 1.0) - 1.0e-9 } };
                // _mm_set_pd takes the high lane first, so channel 1 sits in the low lane and
                // comes back as out[0].
                const auto y = lanes.process (states, on, _mm_set_pd (x[1], x[0]));
                alignas (16) double out[2];
                _mm_store_pd (out, y);

                ASSERT_EQ (out[0], referenceChannel (sections, 0, reference, x[0], on1)) << "sample " << i;
                ASSERT_EQ (out[1], referenceChannel (sections, 1, reference, x[1], on2)) << "sample " << i;
            }

            // Clearing the copied states ensures that the comparison below sees what store wrote,
            // not what the copy brought along.
            SampleLoopState stored = reference;
            stored.scHighPassState = {};
            stored.scEmphasisState = {};
            stored.scLowPassState = {};
            sidechain::Lanes::store (states, stored);

            for (size_t ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (stored.scHighPassState[ch].s1, reference.scHighPassState[ch].s1);
                EXPECT_EQ (stored.scEmphasisState[ch].s1, reference.scEmphasisState[ch].s1);
                EXPECT_EQ (stored.scEmphasisState[ch].s2, reference.scEmphasisState[ch].s2);
                EXPECT_EQ (stored.scLowPassState[ch].s1, reference.scLowPassState[ch].s1);
            }
        }
    }
}
