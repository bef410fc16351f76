#pragma once

#include <cmath>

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
