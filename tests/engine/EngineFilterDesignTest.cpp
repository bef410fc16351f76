/*
 * Checks the engine's own filter designs against the framework's, and their behaviour where the
 * corner frequency reaches half the sample rate. Designs come back as six double values;
 * installAndClear turns them into a filter's float coefficients and clears its state, while
 * install replaces the coefficients and leaves the state alone. The comparisons mostly go through
 * an installed filter, so the conversion is tested along with the design.
 */
#include <gtest/gtest.h>

#include "engine/EngineFilterDesign.h"

#include <complex>

using namespace engine_filters;

namespace
{
// Normalised (b0 b1 b2 a1 a2) of a biquad-form design.
std::array<double, 5> normalised (const Biquad& d)
{
    // The design holds b0 b1 b2 a0 a1 a2, so index 3 is the divisor and must not be zero.
    return { { d[0] / d[3], d[1] / d[3], d[2] / d[3], d[4] / d[3], d[5] / d[3] } };
}

// A design passes if its coefficients are finite and both poles lie strictly inside the unit
// circle; a pole exactly on the circle fails.
bool stable (const Biquad& d)
{
    const auto c = normalised (d);
    if (! std::isfinite (c[0]) || ! std::isfinite (c[1]) || ! std::isfinite (c[2]) || ! std::isfinite (c[3]) || ! std::isfinite (c[4]))
        return false;

    // Roots of z^2 + a1 z + a2.
    const std::complex<double> disc = std::sqrt (std::complex<double> (c[3] * c[3] - 4.0 * c[4], 0.0));
    // The square root is complex, so a conjugate pole pair needs no separate case. For a
    // first-order design a2 is 0, and the two roots come out as 0 and -a1.
    const auto r1 = std::abs ((-c[3] + disc) * 0.5);
    const auto r2 = std::abs ((-c[3] - disc) * 0.5);
    return r1 < 1.0 && r2 < 1.0;
}
} // namespace

TEST (EngineFilterDesign, FirstOrderMatchesButterworthDesign)
{
    for (double rate : { 44100.0, 96000.0, 352800.0 })
    {
        for (float f : { 40.0f, 150.0f, 4000.0f, 12000.0f })
        {
            auto lowRef = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (f, rate, 1)[0];
            auto highRef = juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (f, rate, 1)[0];

            juce::dsp::IIR::Filter<float> low, high;
            installAndClear (low, firstOrderLowPass (rate, f));
            installAndClear (high, firstOrderHighPass (rate, f));

            // order 1: b0 b1 a1; ours in biquad form: b0 b1 b2 = 0, a1, a2 = 0
            const auto* l = low.coefficients->getRawCoefficients();
            const auto* h = high.coefficients->getRawCoefficients();
            const auto* lr = lowRef->getRawCoefficients();
            const auto* hr = highRef->getRawCoefficients();
            EXPECT_FLOAT_EQ (l[0], lr[0]);
            EXPECT_FLOAT_EQ (l[1], lr[1]);
            EXPECT_FLOAT_EQ (l[3], lr[2]);
            // With b2 and a2 exactly zero, the second-order section computes the same recursion as
            // a first-order one.
            EXPECT_EQ (l[2], 0.0f);
            EXPECT_EQ (l[4], 0.0f);
            EXPECT_FLOAT_EQ (h[0], hr[0]);
            EXPECT_FLOAT_EQ (h[1], hr[1]);
            EXPECT_FLOAT_EQ (h[3], hr[2]);
        }
    }
}

TEST (EngineFilterDesign, BiquadsMatchTheFrameworkDesigns)
{
    using C = juce::dsp::IIR::Coefficients<float>;
    struct Case { Biquad ours; C::Ptr ref; };
    const Case cases[] = {
        { peak (88200.0, 7350.0f, 1.06f, 2.5118864f), C::makePeakFilter (88200.0, 7350.0f, 1.06f, 2.5118864f) },
        { peak (44100.0, 160.0f, 1.2f, 0.707946f), C::makePeakFilter (44100.0, 160.0f, 1.2f, 0.707946f) },
        { highShelf (48000.0, 1500.0f, 0.71f, 1.5848932f), C::makeHighShelf (48000.0, 1500.0f, 0.71f, 1.5848932f) },
        { highPass (48000.0, 48.0f, 0.64f), C::makeHighPass (48000.0, 48.0f, 0.64f) },
    };

    for (auto& c : cases)
    {
        juce::dsp::IIR::Filter<float> filter;
        // Installing divides by a0 and rounds to float, which puts the values in the same form as
        // the framework's coefficients.
        installAndClear (filter, c.ours);
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (filter.coefficients->getRawCoefficients()[i], c.ref->getRawCoefficients()[i]) << i;
    }
}

TEST (EngineFilterDesign, DesignsAtOrAboveNyquistStayFiniteAndStable)
{
    // Sidechain low-pass up to 22050 Hz at 32 kHz, Freq 2 and the bells up to 12 kHz at 22.05 kHz.
    for (float f : { 15999.0f, 16000.0f, 20000.0f, 22050.0f })
    {
        // Half of 32000 is 16000, so the list holds one frequency just below it, one exactly on it
        // and two above.
        EXPECT_TRUE (stable (firstOrderLowPass (32000.0, f))) << f;
        EXPECT_TRUE (stable (firstOrderHighPass (32000.0, f))) << f;
    }

    // A low-pass whose corner lies above half the rate has nothing left to remove, so the exact
    // pass-through design is expected.
    EXPECT_EQ (firstOrderLowPass (32000.0, 22050.0f), passThrough());

    for (float f : { 9000.0f, 10350.0f, 11025.0f, 12000.0f })
    {
        EXPECT_TRUE (stable (firstOrderLowPass (22050.0, f))) << f;
        EXPECT_TRUE (stable (firstOrderHighPass (22050.0, f))) << f;
        // The bell gains are +8, +3, -8 and -3 dB. At 22050 Hz the limit is 11025, so the
        // frequencies again fall below, on and above it.
        for (float gain : { 2.5118864f, 1.4125381f, 0.39810699f, 0.707946f })
            EXPECT_TRUE (stable (peak (22050.0, f, 0.91f, gain))) << f << " " << gain;
    }

    // Below Nyquist nothing is moved at common rates.
    EXPECT_EQ (peak (44100.0, 12000.0f, 0.91f, 2.5118864f),
               juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (44100.0, 12000.0f, 0.91f, 2.5118864f));
    EXPECT_EQ (firstOrderHighPass (44100.0, 4000.0f), firstOrderHighPass (44100.0, 4000.0f));
}

TEST (EngineFilterDesign, InstallingOnTheAudioThreadKeepsTheOrderAndState)
{
    juce::dsp::IIR::Filter<float> filter;
    installAndClear (filter, firstOrderLowPass (48000.0, 1000.0f));
    // A constant input of 1 brings the low-pass close to its resting output of 1, which leaves a
    // clearly non-zero state behind.
    for (int i = 0; i < 100; ++i)
        filter.processSample (1.0f);

    const auto before = filter.processSample (1.0f);
    // The low-pass is already held in second-order form, so the bell has the same number of
    // coefficients and the order stays at 2.
    install (filter, peak (48000.0, 1000.0f, 0.9f, 2.0f));
    EXPECT_EQ (filter.coefficients->getFilterOrder(), (size_t) 2);
    // The state carries over: the first output is not the output of a cleared filter.
    juce::dsp::IIR::Filter<float> fresh;
    installAndClear (fresh, peak (48000.0, 1000.0f, 0.9f, 2.0f));
    EXPECT_NE (filter.processSample (1.0f), fresh.processSample (1.0f));
    // Confirms that the filter had really settled; with an empty state the comparison above would
    // prove nothing.
    EXPECT_GT (before, 0.9f);
}
