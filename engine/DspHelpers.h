#pragma once

#include <algorithm>
#include <cmath>

// Small per-sample helpers of the engine. Plain structs, double-precision
// state, allocation-free. Their exact formulas shape the sound, including
// which steps run in single precision.

// Follower coefficient for a half-life in seconds: 0.5^(1 / (rate * T)),
// taken in single precision on purpose and widened for the double state.
inline double halfLifeCoefficient (float rate, float halfLifeSeconds) noexcept
{
    return (double) std::pow (0.5f, 1.0f / (rate * halfLifeSeconds));
}

// lo when x is below it, else the smaller of x and hi (so hi wins when lo > hi).
inline double clampValue (double x, double lo, double hi) noexcept { return lo > x ? lo : std::min (hi, x); }

inline double maxOfThree (double a, double b, double c) noexcept { return std::max (c, std::max (b, a)); }

// The [7/6] Pade approximant of tanh: within 1e-11 of tanh at 1, not bounded
// (it passes 1 near |x| = 4.97 and grows like x / 28).
inline double fastTanh (double x) noexcept
{
    const auto s = x * x;
    return x * (((s + 378.0) * s + 17325.0) * s + 135135.0) / (((28.0 * s + 3150.0) * s + 62370.0) * s + 135135.0);
}

// One-pole coefficients in the engine's convention: y = b * x - a * y.
struct OnePoleCoefficients
{
    double pole = 0.0;
    double b = 1.0;
    double a = 0.0;

    static OnePoleCoefficients at (double frequency, int rate) noexcept
    {
        constexpr double minusTwoPi = -6.283185307179586;
        const auto p = std::exp (frequency * minusTwoPi / (double) rate);
        return { p, 1.0 - p, -p };
    }

    double step (double x, double& state) const noexcept
    {
        state = x * b - a * state;
        return state;
    }
};

struct PeakFollower
{
    double state = 0.0;
    double attackCoef = 1.0; // exactly 1 rises instantly
    double releaseCoef = 0.0;

    double process (double x) noexcept
    {
        const auto a = std::abs (x);

        if (a >= state)
        {
            if (attackCoef == 1.0)
                state = a;
            else
                state = (state - a) * attackCoef + a;
        }
        else
        {
            // Multiplicative fall towards 0, not towards the input.
            state = state * releaseCoef;
        }

        return state;
    }

    // process() for a follower whose attack is below 1, without the test;
    // the rise and the fall are picked by a select rather than a branch.
    double processGradualRise (double x) noexcept
    {
        const auto a = std::abs (x);
        const auto risen = (state - a) * attackCoef + a;
        const auto fallen = state * releaseCoef;
        state = a >= state ? risen : fallen;
        return state;
    }

    double decay() noexcept
    {
        state = state * releaseCoef;
        return state;
    }
};

// One-pole low-pass: y = b * x - a * y with pole p, b = 1 - p, a = -p.
struct OnePoleFilter
{
    double pi = 3.141592653589793;
    double minusTwoPi = -6.283185307179586;
    double pole = 0.0;
    double b = 0.0;
    double a = 0.0;
    double y = 0.0;

    // The engine-wide one-pole design at an integer rate; the state is kept.
    void design (double frequency, int rate) noexcept
    {
        pole = std::exp (frequency * minusTwoPi / (double) rate);
        b = 1.0 - pole;
        a = pole * -1.0;
    }

    double process (double x) noexcept
    {
        y = x * b - a * y;
        return y;
    }
};

// One-pole shelf: splits at the corner, scales the low part by the shelf gain
// and the rest by a fixed 0.99 (boost) or 1.01 (cut).
struct ShelfFilter
{
    double pi = 3.141592653589793;
    double minusTwoPi = -6.283185307179586;
    double lowState = 0.0;
    double pole = 0.0;
    double b = 0.0;
    double a = 0.0;
    float highGain = 1.0f;
    double lowGain = 0.0;

    void setup (float frequency, float gainDb, int sampleRate) noexcept
    {
        // A boost puts the corner an octave lower, a cut an octave higher,
        // so that a boost and a matching cut cancel.
        const float corner = gainDb < 0.0f ? frequency + frequency : frequency * 0.5f;
        const double p = std::exp ((double) corner * minusTwoPi / (double) sampleRate);
        pole = p;
        b = 1.0 - p;
        a = p * -1.0;
        lowGain = gainDb > -100.0f ? (double) std::pow (10.0f, gainDb * 0.05f) : 0.0;
        highGain = gainDb < 0.0f ? 1.01f : 0.99f;
    }

    double process (double x) noexcept
    {
        lowState = x * b - a * lowState;
        return (x - lowState) * (double) highGain + lowState * lowGain;
    }
};
