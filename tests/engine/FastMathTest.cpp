#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "support/DispatchTesting.h"
#include "engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// The form for steady input within 1.2e-11, the one for audio within 1e-10.
::testing::AssertionResult atanAgrees (double x)
{
    const auto exact = std::atan (x);
    const auto coarse = fast_math::atanForSteadyInput (x);
    const auto forAudio = fast_math::atanForAudio (x);

    if (! (std::abs (coarse - exact) <= 1.2e-11))
        return ::testing::AssertionFailure() << "coarse atan (" << x << "): " << coarse << " against " << exact;

    if (! (std::abs (forAudio - exact) <= 1.0e-10))
        return ::testing::AssertionFailure() << "audio atan (" << x << "): " << forAudio << " against " << exact;

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (FastMath, AtanAgreesWithTheStandardOverTheWaveshapersRange)
{
    // Linear steps through the fold points (tan (pi/12), 1, tan (5 pi/12)),
    // then geometric steps out to levels far past any audio.
    for (int i = -400000; i <= 400000; ++i)
        ASSERT_TRUE (atanAgrees (i * 1.0e-5));

    for (double a = 1.0e-300; a < 1.0e300; a *= 1.01)
    {
        ASSERT_TRUE (atanAgrees (a));
        ASSERT_TRUE (atanAgrees (-a));
    }

    for (const auto foldPoint : { 0.2679491924311227, 0.41421356237309503, 1.0, 2.414213562373095, 3.7320508075688772 })
        for (const auto x : { std::nextafter (foldPoint, 0.0), foldPoint, std::nextafter (foldPoint, 10.0) })
        {
            ASSERT_TRUE (atanAgrees (x));
            ASSERT_TRUE (atanAgrees (-x));
        }
}

TEST (FastMath, AtanKeepsSignedZeroInfinitiesAndNaN)
{
    for (const auto fastAtan : { &fast_math::atanForSteadyInput, &fast_math::atanForAudio })
    {
        EXPECT_EQ (fastAtan (0.0), 0.0);
        EXPECT_TRUE (std::signbit (fastAtan (-0.0)));
        EXPECT_EQ (fastAtan (std::numeric_limits<double>::infinity()), std::atan (std::numeric_limits<double>::infinity()));
        EXPECT_EQ (fastAtan (-std::numeric_limits<double>::infinity()), -std::atan (std::numeric_limits<double>::infinity()));
        EXPECT_TRUE (std::isnan (fastAtan (std::numeric_limits<double>::quiet_NaN())));
        EXPECT_EQ (fastAtan (std::numeric_limits<double>::denorm_min()), std::numeric_limits<double>::denorm_min());
    }
}

TEST (FastMath, LevelDbAgreesWithTheStandard)
{
    for (double x = 1.0e-300; x < 1.0e300; x *= 1.003)
        ASSERT_NEAR (fast_math::levelDb (x), 20.0 * std::log10 (x), 1.0e-10) << x;

    EXPECT_EQ (fast_math::levelDb (1.0), 0.0);
    EXPECT_EQ (fast_math::levelDb (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (fast_math::levelDb (-1.0)));
    EXPECT_TRUE (std::isnan (fast_math::levelDb (std::numeric_limits<double>::quiet_NaN())));
}

TEST (FastMath, LevelDbOfFloatIsWithinItsBoundOfTheExactLevel)
{
    // 3e-15 dB plus 5e-16 of the level, against a long double reference.
    const auto withinBound = [] (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        const auto exact = 20.0L * std::log10 ((long double) x);
        const auto error = std::abs ((long double) fast_math::levelDbOfFloat (x) - exact);
        return error <= 3.0e-15L + 5.0e-16L * std::abs (exact);
    };

    // Every 127th normal positive float, then every float in the buckets
    // round 1, where the release coefficients lie, and at the bucket edges.
    for (std::uint32_t bits = 0x00800000u; bits <= 0x7f7fffffu; bits += 127u)
        ASSERT_TRUE (withinBound (bits)) << std::hex << bits;

    for (std::uint32_t bits = 0x3f700000u; bits <= 0x3f880000u; ++bits)
        ASSERT_TRUE (withinBound (bits)) << std::hex << bits;

    for (std::uint32_t exponentField = 1u; exponentField <= 254u; exponentField += 7u)
        for (std::uint32_t bucketEdge = 0x3f400000u; bucketEdge <= 0x3fc00000u; bucketEdge += 1u << 16)
            for (const std::uint32_t step : { 0u, 1u, 0x8000u, 0xffffu })
            {
                const auto bits = ((bucketEdge + step) & 0x007fffffu) | (exponentField << 23);
                ASSERT_TRUE (withinBound (bits)) << std::hex << bits;
            }

    for (const auto x : { 1.0f, 0.5f, 0.75f, 1.5f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max() })
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        EXPECT_TRUE (withinBound (bits)) << x;
    }

    EXPECT_EQ (fast_math::levelDbOfFloat (1.0f), 0.0);
    EXPECT_EQ (fast_math::levelDbOfFloat (0.0f), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (fast_math::levelDbOfFloat (std::numeric_limits<float>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (fast_math::levelDbOfFloat (-1.0f)));
    EXPECT_TRUE (std::isnan (fast_math::levelDbOfFloat (std::numeric_limits<float>::quiet_NaN())));

    for (const auto subnormal : { std::numeric_limits<float>::denorm_min(), 1.0e-40f, std::nextafter (std::numeric_limits<float>::min(), 0.0f) })
        EXPECT_NEAR (fast_math::levelDbOfFloat (subnormal), fast_math::levelDb ((double) subnormal), 1.0e-10) << subnormal;
}

namespace
{
// Within 1e-15 of the exact value, relative to it.
::testing::AssertionResult expAgrees (double x)
{
    const auto fast = fast_math::exp (x);
    const auto exact = std::exp (x);

    if (std::abs (fast - exact) <= 1.0e-15 * exact)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "exp (" << x << "): " << fast << " against " << exact;
}
} // namespace

TEST (FastMath, ExpAgreesWithTheStandardOverTheWholeNormalRange)
{
    // Fine steps over the gains the compressor makes (down to -200 dB),
    // coarser ones out to the ends of the range, and the halfway points of
    // the reduction, where n changes.
    for (double x = -23.0; x <= 23.0; x += 1.0e-5)
        ASSERT_TRUE (expAgrees (x));

    for (double x = -708.0; x <= 709.78; x += 1.0e-3)
        ASSERT_TRUE (expAgrees (x));

    for (int n = -1021; n <= 1023; ++n)
    {
        const auto halfway = (n + 0.5) * 0.6931471805599453;
        for (const auto x : { std::nextafter (halfway, -1000.0), halfway, std::nextafter (halfway, 1000.0) })
        {
            if (x >= -708.0 && x <= 709.78)
            {
                ASSERT_TRUE (expAgrees (x));
            }
        }
    }

    EXPECT_EQ (fast_math::exp (0.0), 1.0);
    EXPECT_EQ (fast_math::exp (-0.0), 1.0);
}

TEST (FastMath, ExpOutOfRangeAndBadInputs)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] {
        { 709.79, inf }, { 710.0, inf }, { 1.0e300, inf }, { inf, inf }, { std::numeric_limits<double>::max(), inf },
        { -708.01, 0.0 }, { -745.2, 0.0 }, { -1.0e300, 0.0 }, { -inf, 0.0 }, { std::numeric_limits<double>::lowest(), 0.0 },
    };

    for (const auto& [x, expected] : cases)
        EXPECT_EQ (fast_math::exp (x), expected) << x;

    EXPECT_TRUE (std::isnan (fast_math::exp (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (fast_math::exp (-std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (fast_math::exp (std::numeric_limits<double>::denorm_min()), 1.0);
    // The largest finite results stay finite.
    EXPECT_TRUE (expAgrees (709.78));
    EXPECT_TRUE (std::isfinite (fast_math::exp (709.78)));
}

namespace
{
bool sameValue (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; }

// A chunk form run into a buffer one longer than n, whose last value must stay as it was.
std::vector<double> inChunk (const std::function<void (double*)>& run, size_t n)
{
    std::vector<double> results (n + 1, 12345.0);
    run (results.data());
    EXPECT_EQ (results[n], 12345.0) << "written past the end of " << n;
    results.pop_back();
    return results;
}

// Values of every size, finely round 1 and at the fold at sqrt (2); the
// mantissas just below 2 round up to 2 in single precision.
std::vector<double> levelsOverTheWholeRange()
{
    std::vector<double> values;

    for (double x = 1.0e-300; x < 1.0e300; x *= 1.0007)
        values.push_back (x);

    for (double x = 0.5; x < 2.0; x += 1.0e-6)
        values.push_back (x);

    for (const auto x : { 1.4142135623730951, 1.4142135623730949, 0.7071067811865476, 1.41421354, 1.4142136,
                          std::nextafter (2.0, 0.0), std::nextafter (1.0, 0.0), std::nextafter (1.0, 2.0), 1.0,
                          std::numeric_limits<double>::min(), std::numeric_limits<double>::max() / 2.0 })
        values.push_back (x);

    return values;
}

const double badLevelInputs[] { 0.0, -0.0, -1.0, -1.0e-300, std::numeric_limits<double>::denorm_min(), 2.0e-310,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN() };
} // namespace

TEST (FastMath, ChunkLevelsAreWithinTheirBoundOfTheExactLevel)
{
    // 2e-6 dB at any level, against a long double reference; the largest
    // scale overflows the largest values.
    const auto values = levelsOverTheWholeRange();

    for (const auto scale : { 1.0, 1.4125380516052246, 4.0 })
    {
        const auto levels = inChunk ([&] (double* out) { fast_math::levelsDb (values.data(), scale, out, values.size()); },
                                     values.size());

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto x = scale * values[i];

            if (! std::isfinite (x))
            {
                ASSERT_EQ (levels[i], fast_math::levelDb (x)) << values[i];
                continue;
            }

            const auto error = std::abs ((long double) levels[i] - 20.0L * std::log10 ((long double) x));
            ASSERT_LE (error, 2.0e-6L) << values[i] << " times " << scale;
        }
    }

    EXPECT_EQ (inChunk ([] (double* out) { const double one = 1.0; fast_math::levelsDb (&one, 1.0, out, 1); }, 1)[0], 0.0);
}

TEST (FastMath, ChunkLevelsOfBadValuesAreTheScalarForms)
{
    // Each bad value in turn at every place of chunks of every length up to
    // 20 (past the ends of the lane groups), among normal values, which keep
    // the chunk form's values.
    std::vector<double> normals;

    for (size_t i = 0; i < 20; ++i)
        normals.push_back (std::pow (10.0, -12.0 + 0.7 * (double) i));

    const auto normalLevels = inChunk ([&] (double* out) { fast_math::levelsDb (normals.data(), 1.0, out, normals.size()); },
                                       normals.size());

    for (size_t n = 1; n <= normals.size(); ++n)
        for (size_t position = 0; position < n; ++position)
            for (const auto bad : badLevelInputs)
            {
                auto values = normals;
                values[position] = bad;
                const auto levels = inChunk ([&] (double* out) { fast_math::levelsDb (values.data(), 1.0, out, n); }, n);

                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE (sameValue (levels[i], i == position ? fast_math::levelDb (bad) : normalLevels[i]))
                        << "length " << n << ", " << bad << " at " << position << ", value " << i;
            }

    EXPECT_EQ (fast_math::levelDb (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (fast_math::levelDb (-1.0)));
}

TEST (FastMath, ChunkExpMatchesTheScalarFormBitForBit)
{
    std::vector<double> exponents;

    for (double reductionDb = -300.0; reductionDb < 20.0; reductionDb += 0.37)
        exponents.push_back (reductionDb);

    exponents.insert (exponents.begin() + 5, { std::numeric_limits<double>::quiet_NaN(), -1.0e9, 1.0e9 });
    const auto ln10 = (double) std::log (10.0f);

    for (const auto length : { exponents.size(), exponents.size() - 1, (size_t) 1 })
    {
        const auto gains = inChunk ([&] (double* out) { fast_math::exp (exponents.data(), 0.05, ln10, out, length); }, length);

        for (size_t i = 0; i < length; ++i)
            ASSERT_TRUE (sameValue (gains[i], fast_math::exp (exponents[i] * 0.05 * ln10))) << exponents[i];
    }

    // In place, as the frequency-dependent ratio could use it.
    auto inPlace = exponents;
    fast_math::exp (inPlace.data(), 0.05, ln10, inPlace.data(), inPlace.size());

    for (size_t i = 0; i < inPlace.size(); ++i)
        ASSERT_TRUE (sameValue (inPlace[i], fast_math::exp (exponents[i] * 0.05 * ln10)));
}

TEST (FastMath, PoleExpIsWithinItsBoundInItsRangeAndExpOutsideIt)
{
    // Fine steps over the range, its ends and the values beside them, then
    // values past them and bad input, which take exp as it is.
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> exponents;

    for (int i = 0; i <= 750000; ++i)
        exponents.push_back (-1.0e-6 * i);

    for (const auto end : { -0.75, -0.375, 0.0 })
        for (const auto x : { std::nextafter (end, -1.0), end, std::nextafter (end, 1.0) })
            exponents.push_back (x);

    exponents.insert (exponents.end(), { -1.0, -30.0, -708.5, 0.5, 710.0, 1.0e300, inf, -inf, nan, -nan, -0.0,
                                         std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min() });

    const auto poles = inChunk ([&] (double* out) { fast_math::expNearZero (exponents.data(), 1.0, out, exponents.size()); },
                                exponents.size());

    for (size_t i = 0; i < exponents.size(); ++i)
    {
        const auto x = exponents[i];

        if (x >= -0.75 && x <= 0.0)
        {
            const auto exact = std::exp ((long double) x);
            ASSERT_LE (std::abs ((long double) poles[i] - exact), 3.5e-16L * exact) << x;
        }
        else
        {
            ASSERT_TRUE (sameValue (poles[i], fast_math::exp (x))) << x;
        }
    }

    EXPECT_EQ (poles[exponents.size() - 3], 1.0); // -0.0

    // Each value's result depends on itself only, whatever its neighbours and
    // wherever the length ends: frequencies in and out of range through the
    // factor, as the ratio smoother's poles are taken.
    const std::vector<double> frequencies { 100.0, nan, 3333.0, 6000.0, 0.68, -inf, 5000.0, 1.0e9, 20.0, 0.0, 5729.0, 2.5 };
    const auto toExponent = -6.283185307179586 / 48000.0;
    const auto whole = inChunk ([&] (double* out) { fast_math::expNearZero (frequencies.data(), toExponent, out, frequencies.size()); },
                                frequencies.size());

    for (size_t n = 1; n <= frequencies.size(); ++n)
        for (size_t start = 0; start + n <= frequencies.size(); ++start)
        {
            const auto part = inChunk ([&] (double* out) { fast_math::expNearZero (frequencies.data() + start, toExponent, out, n); }, n);

            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&part[i], &whole[start + i], sizeof (double)), 0) << "length " << n << " from " << start;
        }
}

TEST (FastMath, GainsAreWithinTheirBoundOfTheExactExp)
{
    // 3e-7 relative to the value, against a long double reference: fine
    // steps over the compressor's reductions, as the sample loop scales them,
    // then exponents over the whole normal range and at the halfway points
    // of the reduction, where n changes.
    const auto ln10 = (double) std::log (10.0f);

    const auto check = [&] (const std::vector<double>& values, double factor1, double factor2)
    {
        const auto gains = inChunk ([&] (double* out) { fast_math::expForGains (values.data(), factor1, factor2, out, values.size()); },
                                    values.size());

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto exact = std::exp ((long double) (values[i] * factor1 * factor2));
            const auto error = std::abs ((long double) gains[i] - exact) / exact;
            ASSERT_LE (error, 3.0e-7L) << values[i] << " times " << factor1 << " times " << factor2;
        }
    };

    std::vector<double> reductionsDb, exponents;

    for (double reductionDb = -200.0; reductionDb <= 40.0; reductionDb += 1.0e-4)
        reductionsDb.push_back (reductionDb);

    for (double x = -708.0; x <= 709.78; x += 1.0e-3)
        exponents.push_back (x);

    for (int n = -1021; n <= 1023; ++n)
    {
        const auto halfway = (n + 0.5) * 0.6931471805599453;

        for (const auto x : { std::nextafter (halfway, -1000.0), halfway, std::nextafter (halfway, 1000.0) })
            if (x >= -708.0 && x <= 709.78)
                exponents.push_back (x);
    }

    check (reductionsDb, 0.05, ln10);
    check (exponents, 1.0, 1.0);
}

TEST (FastMath, GainsOfBadValuesAndOutOfRange)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> cases[] {
        { 0.0, 1.0 }, { -0.0, 1.0 }, { std::numeric_limits<double>::denorm_min(), 1.0 },
        { 709.79, inf }, { 710.0, inf }, { 1.0e300, inf }, { inf, inf }, { std::numeric_limits<double>::max(), inf },
        { -708.01, 0.0 }, { -745.2, 0.0 }, { -1.0e300, 0.0 }, { -inf, 0.0 }, { std::numeric_limits<double>::lowest(), 0.0 },
        { nan, nan }, { -nan, nan },
    };

    // Each case in turn at every place of chunks of every length up to 20,
    // out of place and in place, among exponents of -1.
    const double minusOne = -1.0;
    const auto gainOfMinusOne = inChunk ([&] (double* out) { fast_math::expForGains (&minusOne, 1.0, 1.0, out, 1); }, 1)[0];
    EXPECT_NEAR (gainOfMinusOne, std::exp (-1.0), 3.0e-7 * std::exp (-1.0));

    for (size_t n = 1; n <= 20; ++n)
        for (size_t position = 0; position < n; ++position)
            for (const auto& [x, expected] : cases)
            {
                std::vector<double> values (n, -1.0);
                values[position] = x;
                const auto gains = inChunk ([&] (double* out) { fast_math::expForGains (values.data(), 1.0, 1.0, out, n); }, n);
                auto inPlace = values;
                fast_math::expForGains (inPlace.data(), 1.0, 1.0, inPlace.data(), n);

                for (size_t i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameValue (gains[i], i == position ? expected : gainOfMinusOne))
                        << "length " << n << ", " << x << " at " << position << ", value " << i << ": " << gains[i];
                    ASSERT_TRUE (sameValue (inPlace[i], gains[i]));
                }
            }

    // The largest finite results stay finite.
    const double largest = 709.78;
    EXPECT_TRUE (std::isfinite (inChunk ([&] (double* out) { fast_math::expForGains (&largest, 1.0, 1.0, out, 1); }, 1)[0]));
}

namespace
{
// The chunk form run by the baseline and by the AVX2 version into buffers
// one longer than n, whose last value must stay as it was.
std::pair<std::vector<double>, std::vector<double>> bothWays (const std::function<void (double*)>& run, size_t n)
{
    std::vector<double> baseline (n + 1, 12345.0), avx2 (n + 1, 12345.0);
    cpu_dispatch::forceBaseline (true);
    run (baseline.data());
    cpu_dispatch::forceBaseline (false);
    run (avx2.data());
    return { baseline, avx2 };
}

::testing::AssertionResult sameBits (const std::pair<std::vector<double>, std::vector<double>>& results)
{
    const auto& [baseline, avx2] = results;

    for (size_t i = 0; i < baseline.size(); ++i)
        if (std::memcmp (&baseline[i], &avx2[i], sizeof (double)) != 0)
            return ::testing::AssertionFailure() << "value " << i << " of " << baseline.size() - 1 << ": baseline "
                                                 << baseline[i] << ", AVX2 " << avx2[i];

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (FastMath, AvxAndBaselineChunkFormsGiveTheSameBits)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "this machine runs the baseline versions only";

    const testing_support::RestoreMachineDispatch restore;

    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto ln10 = (double) std::log (10.0f);

    // Levels over the whole range and at the fold at sqrt (2); reductions
    // over the compressor's range, through 0 dB.
    std::vector<double> levels, reductionsDb;

    for (size_t i = 0; i < 71; ++i)
    {
        // The fold in double and in float, and mantissas that round to 2 as floats.
        const auto fold = i % 3 == 0 ? 1.4142135623730951 : i % 3 == 1 ? (double) 1.41421354f : 2.0;
        const auto nearFold = std::nextafter (fold, i % 4 == 1 ? 0.0 : i % 4 == 3 ? 2.0 : fold) * (i % 5 == 0 ? 1.0e-30 : 1.0);
        levels.push_back (i % 2 == 1 ? nearFold : std::pow (10.0, -300.0 + 600.0 * (double) i / 70.0));
        reductionsDb.push_back (-200.0 + 3.1 * (double) i);
    }

    // Each bad value in turn at the start, the middle and the end, past the
    // ends of the four-lane part as the length grows. Huge levels overflow
    // when scaled; huge reductions leave the exponent's range either way.
    const double badLevels[] = { nan, -nan, inf, -inf, 0.0, -0.0, -1.0e-3, std::numeric_limits<double>::denorm_min(),
                                 2.0e-310, std::numeric_limits<double>::max(), 1.0e308 };
    const double badReductionsDb[] = { nan, -nan, inf, -inf, 1.0e9, -1.0e9, 6166.0, -6149.0, -6150.0,
                                       std::numeric_limits<double>::denorm_min(), -0.0 };
    static_assert (std::size (badLevels) == std::size (badReductionsDb));

    for (size_t n = 0; n <= 70; ++n)
    {
        for (size_t bad = 0; bad <= std::size (badLevels); ++bad)
        {
            for (const auto position : { (size_t) 0, n / 2, n - 1 })
            {
                auto values = levels;
                auto exponents = reductionsDb;

                if (bad < std::size (badLevels) && n > 0)
                {
                    values[position] = badLevels[bad];
                    exponents[position] = badReductionsDb[bad];
                }

                SCOPED_TRACE (testing::Message() << "length " << n << ", bad value " << bad << " at " << position);

                for (const auto scale : { 1.0, 1.4125380516052246 })
                    ASSERT_TRUE (sameBits (bothWays ([&] (double* out) { fast_math::levelsDb (values.data(), scale, out, n); }, n)));

                ASSERT_TRUE (sameBits (bothWays ([&] (double* out) { fast_math::exp (exponents.data(), 0.05, ln10, out, n); }, n)));
                // Scaled into and out of the pole form's range.
                ASSERT_TRUE (sameBits (bothWays ([&] (double* out) { fast_math::expNearZero (exponents.data(), 0.005, out, n); }, n)));
                ASSERT_TRUE (sameBits (bothWays ([&] (double* out) { fast_math::expForGains (exponents.data(), 0.05, ln10, out, n); }, n)));

                // In place, as the sample loop runs it.
                ASSERT_TRUE (sameBits (bothWays ([&] (double* out)
                {
                    std::copy_n (exponents.begin(), n, out);
                    fast_math::exp (out, 0.05, ln10, out, n);
                }, n)));
                ASSERT_TRUE (sameBits (bothWays ([&] (double* out)
                {
                    std::copy_n (exponents.begin(), n, out);
                    fast_math::expForGains (out, 0.05, ln10, out, n);
                }, n)));
            }
        }
    }
}

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// The detector's levels of one chunk, into buffers one longer than n whose
// last values (and, without peaks, all of the peaks' and crests') must stay.
struct DetectorLevels
{
    std::vector<double> sumsDb, peaksDb, crestsDb;
};

DetectorLevels detectorLevelsDb (const std::vector<double>& sums, const std::vector<double>* peaks,
                                 const std::vector<double>& rmsMaxima, double peakScale, size_t n)
{
    DetectorLevels levels { std::vector<double> (n + 1, 12345.0), std::vector<double> (n + 1, 12345.0),
                            std::vector<double> (n + 1, 12345.0) };
    fast_math::detectorLevelsDb (sums.data(), peaks != nullptr ? peaks->data() : nullptr, rmsMaxima.data(), peakScale,
                                 levels.sumsDb.data(), levels.peaksDb.data(), levels.crestsDb.data(), n);
    return levels;
}
} // namespace

TEST (FastMath, DetectorLevelsAreTheChunkLevelsAndTheCrestsTheirDifference)
{
    // Each bad value in turn in the sums, the peaks or the RMS maxima, at the
    // start, middle and end of chunks past the ends of the lane groups, in
    // both versions: the same bits as the separate chunk calls and the
    // subtraction, the bad lanes those of levelDb, and the two versions alike.
    const testing_support::RestoreMachineDispatch restore;
    constexpr double peakScale = 1.4125380516052246;
    std::vector<double> sums, peaks, rmsMaxima;

    for (size_t i = 0; i < 70; ++i)
    {
        sums.push_back (std::pow (10.0, -15.0 + 0.31 * (double) i));
        peaks.push_back (std::pow (10.0, -9.0 + 0.17 * (double) i) * (i % 3 == 0 ? 1.4142135623730951 : 1.0));
        rmsMaxima.push_back (std::pow (10.0, -10.0 + 0.13 * (double) i));
    }

    const auto modes = cpu_dispatch::hasAvx2() ? std::vector<bool> { true, false } : std::vector<bool> { true };

    for (size_t n = 0; n <= 70; n += (n < 20 ? 1 : 7))
        for (size_t bad = 0; bad <= std::size (badLevelInputs); ++bad)
            for (const auto* array : { &sums, &peaks, &rmsMaxima })
                for (const auto position : { (size_t) 0, n / 2, n - 1 })
                {
                    if (n == 0 && bad < std::size (badLevelInputs))
                        continue;

                    auto s = sums, p = peaks, r = rmsMaxima;

                    if (bad < std::size (badLevelInputs))
                        (array == &sums ? s : array == &peaks ? p : r)[position] = badLevelInputs[bad];

                    SCOPED_TRACE (testing::Message() << "length " << n << ", bad value " << bad << " at " << position
                                                     << " of array " << (array == &sums ? 0 : array == &peaks ? 1 : 2));
                    std::vector<DetectorLevels> byMode;

                    for (const auto baselineOnly : modes)
                    {
                        cpu_dispatch::forceBaseline (baselineOnly);
                        const auto levels = detectorLevelsDb (s, &p, r, peakScale, n);
                        const auto sumsOnly = detectorLevelsDb (s, nullptr, r, peakScale, n);
                        const auto separately = [&] (const std::vector<double>& values, double scale)
                        {
                            return inChunk ([&] (double* out) { fast_math::levelsDb (values.data(), scale, out, n); }, n);
                        };
                        const auto sumsDb = separately (s, 1.0);
                        const auto peaksDb = separately (p, peakScale);
                        const auto rmsDb = separately (r, 1.0);

                        for (size_t i = 0; i < n; ++i)
                        {
                            ASSERT_TRUE (sameBits (levels.sumsDb[i], sumsDb[i])) << i;
                            ASSERT_TRUE (sameBits (sumsOnly.sumsDb[i], sumsDb[i])) << i;
                            ASSERT_TRUE (sameBits (levels.peaksDb[i], peaksDb[i])) << i;
                            ASSERT_TRUE (sameBits (levels.crestsDb[i], peaksDb[i] - rmsDb[i])) << i;
                        }

                        if (bad < std::size (badLevelInputs))
                        {
                            const auto x = badLevelInputs[bad];
                            const auto i = position;

                            if (array == &sums)
                                ASSERT_TRUE (sameBits (levels.sumsDb[i], fast_math::levelDb (x)));
                            else if (array == &peaks)
                                ASSERT_TRUE (sameBits (levels.crestsDb[i], fast_math::levelDb (peakScale * x) - rmsDb[i]));
                            else
                                ASSERT_TRUE (sameBits (levels.crestsDb[i], peaksDb[i] - fast_math::levelDb (x)));
                        }

                        EXPECT_EQ (levels.sumsDb[n], 12345.0);
                        EXPECT_EQ (levels.peaksDb[n], 12345.0);
                        EXPECT_EQ (levels.crestsDb[n], 12345.0);
                        EXPECT_EQ (sumsOnly.peaksDb, std::vector<double> (n + 1, 12345.0));
                        EXPECT_EQ (sumsOnly.crestsDb, std::vector<double> (n + 1, 12345.0));
                        byMode.push_back (levels);
                    }

                    for (size_t i = 0; i < n && byMode.size() == 2; ++i)
                    {
                        ASSERT_TRUE (sameBits (byMode[0].sumsDb[i], byMode[1].sumsDb[i])) << i;
                        ASSERT_TRUE (sameBits (byMode[0].peaksDb[i], byMode[1].peaksDb[i])) << i;
                        ASSERT_TRUE (sameBits (byMode[0].crestsDb[i], byMode[1].crestsDb[i])) << i;
                    }
                }
}
