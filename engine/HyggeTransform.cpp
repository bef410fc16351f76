/*
 * Computes forward and inverse Fourier transforms of power-of-two size as a series of butterfly
 * passes over split real and imaginary arrays. The tables filled by prepare are only read by the
 * transforms, so prepare must run first, with a size no smaller than the largest transform.
 * Forward passes go from wide spans to narrow ones and multiply after each butterfly; inverse
 * passes go from narrow to wide and multiply by the conjugate factors before it. The narrowest two
 * or three stages have their own kernels, which transpose groups of sixteen points so that whole
 * vectors can be used. The public methods choose the vector width and where the spectrum is
 * written.
 */
#include "HyggeTransform.h"

#include "engine/HyggeLanes.h"

#include <algorithm>
#include <cmath>

using namespace hygge_lanes;

// One set of tables serves every smaller power of two as well: the stage of half-size h owns
// entries h to 2h - 1, so the stages lie end to end. For a maximumSize of 16, the half-sizes 1, 2,
// 4 and 8 fill entries 1 to 15. A new call rewrites the tables, so no transform may be running
// meanwhile.
void HyggeTransform::prepare (int maximumSize)
{
    const auto size = (size_t) maximumSize;
    twiddleRe.assign (size);
    twiddleIm.assign (size);
    twiddle3Re.assign (size);
    twiddle3Im.assign (size);

    constexpr double pi = 3.14159265358979323846;

    for (int half = 1; half < maximumSize; half *= 2)
    {
        for (int k = 0; k < half; ++k)
        {
            // Each angle is worked out afresh in double and rounded once, so no error builds up
            // along the table. For half 8 and k 2 the angle is -pi / 4, and entry 10 holds about
            // (0.7071, -0.7071).
            const auto angle = -pi * (double) k / (double) half;
            twiddleRe.data()[half + k] = (float) std::cos (angle);
            twiddleIm.data()[half + k] = (float) std::sin (angle);

            // Only radix-4 passes use the cubed factors, and their k covers just the first half of
            // a stage; the other entries stay zero and are not read.
            if (2 * k < half)
            {
                twiddle3Re.data()[half + k] = (float) std::cos (3.0 * angle);
                twiddle3Im.data()[half + k] = (float) std::sin (3.0 * angle);
            }
        }
    }
}

namespace
{
// Hands the member tables to the free pass templates. Index i is h + k with h at least 4 and k a
// multiple of the vector width, which keeps the four-lane aligned loads on their boundaries.
struct Twiddles
{
    const float* re;
    const float* im;
    const float* re3;
    const float* im3;

    template <class Lanes>
    SOLVAR_ALWAYS_INLINE Complex<Lanes> at (int i) const noexcept { return load<Lanes> (re, im, i); }

    template <class Lanes>
    SOLVAR_ALWAYS_INLINE Complex<Lanes> cubedAt (int i) const noexcept { return load<Lanes> (re3, im3, i); }
};

// The stages h and h / 2 in one pass: a radix-4 butterfly with the factors
// W, W^2 (of the stage h / 2) and W^3.
// The forward passes read from and write to separate arrays (or the same):
// the first pass of a transform can take its input from where it lies.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void forwardRadix4 (const float* fromRe, const float* fromIm, float* re, float* im, int size, int h,
                                         Twiddles w) noexcept
{
    const auto quarter = h / 2;

    for (int start = 0; start < size; start += 2 * h)
    {
        for (int k = 0; k < quarter; k += Lanes::width)
        {
            const auto i = start + k;
            // All four points are loaded before any result is stored, so the pass also works when
            // the source and destination arrays are the same.
            const auto a = load<Lanes> (fromRe, fromIm, i), b = load<Lanes> (fromRe, fromIm, i + quarter);
            const auto c = load<Lanes> (fromRe, fromIm, i + h), d = load<Lanes> (fromRe, fromIm, i + h + quarter);
            const auto w1 = w.at<Lanes> (h + k), w2 = w.at<Lanes> (quarter + k), w3 = w.cubedAt<Lanes> (h + k);
            const auto a1 = a + c, b1 = b + d;
            // In the stage h, the pair b, d has the factor for k + h / 2, which is W times e^(-pi
            // i / 2), or -i times W. Taking -i out here costs only a swap and a subtraction, and
            // leaves W to be merged into the factors below.
            const auto t1 = a - c, t2 = timesMinusI (b - d);
            store (re, im, i, a1 + b1);
            store (re, im, i + quarter, multiply (a1 - b1, w2));
            store (re, im, i + h, multiply (t1 + t2, w1));
            // Done separately, the two stages would multiply this output by W and then by W^2; the
            // single factor W^3 saves one complex multiplication.
            store (re, im, i + h + quarter, multiply (t1 - t2, w3));
        }
    }
}

// One stage alone, for the one left over when a run of stages is odd in number. The factor goes on
// the difference, after the subtraction.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void forwardRadix2 (const float* fromRe, const float* fromIm, float* re, float* im, int size, int h,
                                         Twiddles w) noexcept
{
    for (int start = 0; start < size; start += 2 * h)
    {
        for (int k = 0; k < h; k += Lanes::width)
        {
            const auto i = start + k;
            const auto u = load<Lanes> (fromRe, fromIm, i), v = load<Lanes> (fromRe, fromIm, i + h);
            store (re, im, i, u + v);
            store (re, im, i + h, multiply (u - v, w.at<Lanes> (h + k)));
        }
    }
}

// The stages h and 2h undone in one pass, with conjugate factors.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void inverseRadix4 (float* re, float* im, int size, int h, Twiddles w) noexcept
{
    const auto upper = 2 * h;

    for (int start = 0; start < size; start += 2 * upper)
    {
        for (int k = 0; k < h; k += Lanes::width)
        {
            const auto i = start + k;
            const auto w1 = w.at<Lanes> (upper + k), w2 = w.at<Lanes> (h + k), w3 = w.cubedAt<Lanes> (upper + k);
            const auto a = load<Lanes> (re, im, i);
            // Each position is multiplied by the conjugate of the factor that the forward radix-4
            // pass put on that same position: W^2 on the second quarter, W on the third, W^3 on
            // the last.
            const auto b = multiplyConjugate (load<Lanes> (re, im, i + h), w2);
            const auto c = multiplyConjugate (load<Lanes> (re, im, i + upper), w1);
            const auto d = multiplyConjugate (load<Lanes> (re, im, i + upper + h), w3);
            const auto a1 = a + b, b1 = a - b;
            // The factor i is the conjugate of the -i that the forward pass took out of its second
            // pair.
            const auto s = c + d, t = timesI (c - d);
            store (re, im, i, a1 + s);
            store (re, im, i + upper, a1 - s);
            store (re, im, i + h, b1 + t);
            store (re, im, i + upper + h, b1 - t);
        }
    }
}

// Undoes forwardRadix2 up to a scale: from u + v and (u - v)W it makes 2u and 2v. Nothing halves
// the results, so each stage undone doubles the values, and the stages together multiply by the
// size.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void inverseRadix2 (float* re, float* im, int size, int h, Twiddles w) noexcept
{
    for (int start = 0; start < size; start += 2 * h)
    {
        for (int k = 0; k < h; k += Lanes::width)
        {
            const auto i = start + k;
            const auto u = load<Lanes> (re, im, i);
            const auto v = multiplyConjugate (load<Lanes> (re, im, i + h), w.at<Lanes> (h + k));
            store (re, im, i, u + v);
            store (re, im, i + h, u - v);
        }
    }
}

// For a transform too small for any pass to take its input from elsewhere.
void copyPoints (const float* fromRe, const float* fromIm, float* re, float* im, int size) noexcept
{
    std::copy_n (fromRe, size, re);
    std::copy_n (fromIm, size, im);
}

// Whether a pass whose butterflies are span points apart fills the wide
// vectors; narrower passes run in four lanes.
template <class Lanes>
SOLVAR_ALWAYS_INLINE bool fillsLanes (int span) noexcept
{
    // With eight lanes and a span of 4, a wide vector would run over into the butterfly's next
    // input, so such a pass must use four lanes. For four lanes the answer is a constant true, as
    // callers keep spans at 4 or more.
    return Lanes::width == 4 || span >= Lanes::width;
}
} // namespace

template <class Lanes>
SOLVAR_ALWAYS_INLINE void HyggeTransform::forwardStages (const float* fromRe, const float* fromIm, float* re, float* im,
                                                         int size, int top, int bottom) const noexcept
{
    const Twiddles w { twiddleRe.data(), twiddleIm.data(), twiddle3Re.data(), twiddle3Im.data() };

    for (int h = top; h >= bottom;)
    {
        // A radix-4 pass also does the stage h / 2, so that one must still be within the range
        // asked for. From top 64 to bottom 16 this gives a radix-4 pass for 64 and 32, then a
        // radix-2 pass for 16. The test for 8 keeps the quarter at four points, the narrowest
        // vector.
        if (h / 2 >= bottom && h >= 8)
        {
            if (fillsLanes<Lanes> (h / 2))
                forwardRadix4<Lanes> (fromRe, fromIm, re, im, size, h, w);
            else
                forwardRadix4<FourLanes> (fromRe, fromIm, re, im, size, h, w);

            h /= 4;
        }
        else
        {
            if (fillsLanes<Lanes> (h))
                forwardRadix2<Lanes> (fromRe, fromIm, re, im, size, h, w);
            else
                forwardRadix2<FourLanes> (fromRe, fromIm, re, im, size, h, w);

            h /= 2;
        }

        // The first pass has moved all the points into re and im, so the later ones must read from
        // there; reading the source again would drop the work done so far.
        fromRe = re;
        fromIm = im;
    }
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE void HyggeTransform::inverseStages (float* re, float* im, int size, int bottom, int top) const noexcept
{
    const Twiddles w { twiddleRe.data(), twiddleIm.data(), twiddle3Re.data(), twiddle3Im.data() };

    for (int h = bottom; h <= top;)
    {
        // Pairs are taken from the narrow end, so an odd stage is left at the top, where
        // forwardStages leaves it at the bottom. From 16 to 64 this is radix-4 for 16 and 32, then
        // radix-2 for 64. The two directions need not pair alike, since a radix-4 pass equals its
        // two stages in sequence.
        if (2 * h <= top)
        {
            if (fillsLanes<Lanes> (h))
                inverseRadix4<Lanes> (re, im, size, h, w);
            else
                inverseRadix4<FourLanes> (re, im, size, h, w);

            h *= 4;
        }
        else
        {
            if (fillsLanes<Lanes> (h))
                inverseRadix2<Lanes> (re, im, size, h, w);
            else
                inverseRadix2<FourLanes> (re, im, size, h, w);

            h *= 2;
        }
    }
}

namespace
{
// Whether a block's stages down to the last two are odd in number: then the
// stage of half-size 4 joins the last two, as a radix-2 pass on its own costs
// twice what a radix-4 pass does per stage.
bool lastThreeTogether (int subSize) noexcept
{
    // Counts the half-sizes from 4 to subSize / 2. A block of 64 has 4, 8, 16 and 32, which is
    // even; a block of 128 has one more, so its half-size 4 goes to the last stages.
    int stages = 0;
    while ((4 << stages) < subSize)
        ++stages;
    return (stages & 1) != 0;
}

// The last stages work on groups of sixteen points as four rows of four:
// one group per vector of four lanes, two (i and i + 16) per vector of eight,
// one in each half. Eight lanes load and store the 32 points as whole vectors
// and move the halves between them, where single rows would take twice the
// loads and stores.
SOLVAR_ALWAYS_INLINE __m256 lowHalves (__m256 a, __m256 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11); }
SOLVAR_ALWAYS_INLINE __m256 highHalves (__m256 a, __m256 b) noexcept { return __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15); }

template <class Lanes>
SOLVAR_ALWAYS_INLINE void loadRows (const float* points, int i, typename Lanes::Vector (&rows)[4]) noexcept
{
    if constexpr (Lanes::width == 4)
    {
        for (int r = 0; r < 4; ++r)
            rows[r] = Lanes::load (points + i + 4 * r);
    }
    else
    {
        // The first two loads hold rows 0 to 3 of the group at i, the next two those of the group
        // at i + 16. Pairing equal halves puts row 0 of both groups in rows[0], row 1 of both in
        // rows[1], and so on.
        const auto rows01 = Lanes::load (points + i), rows23 = Lanes::load (points + i + 8);
        const auto next01 = Lanes::load (points + i + 16), next23 = Lanes::load (points + i + 24);
        rows[0] = lowHalves (rows01, next01);
        rows[1] = highHalves (rows01, next01);
        rows[2] = lowHalves (rows23, next23);
        rows[3] = highHalves (rows23, next23);
    }
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE void loadRows (const float* re, const float* im, int i, Complex<Lanes>& v0, Complex<Lanes>& v1,
                                    Complex<Lanes>& v2, Complex<Lanes>& v3) noexcept
{
    typename Lanes::Vector r[4], m[4];
    loadRows<Lanes> (re, i, r);
    loadRows<Lanes> (im, i, m);
    v0 = { r[0], m[0] };
    v1 = { r[1], m[1] };
    v2 = { r[2], m[2] };
    v3 = { r[3], m[3] };
}

// Where the last stages leave their points' real (part 0) and imaginary
// (part 1) parts: in place, or per eight points, the real parts then the
// imaginary parts, each eight groupStride floats after the eight before.
struct InPlace
{
    float* parts[2];

    float* at (int part, int i) const noexcept { return parts[part] + i; }
};

struct InGroupsOfEight
{
    float* first;
    int groupStride;

    // With groupStride 16, the imaginary part of point 20 goes to 2 * 16 + 8 + 4 = 44. Stores of
    // four start at multiples of 4 and stores of eight at multiples of 8, so none crosses from one
    // part into the next.
    float* at (int part, int i) const noexcept { return first + (i / 8) * groupStride + part * 8 + i % 8; }
};

template <class Lanes, class Destination>
SOLVAR_ALWAYS_INLINE void storeRows (const Destination& to, int i, Complex<Lanes> v0, Complex<Lanes> v1, Complex<Lanes> v2,
                                     Complex<Lanes> v3) noexcept
{
    using Vector = typename Lanes::Vector;

    const auto put = [&] (int part, Vector r0, Vector r1, Vector r2, Vector r3)
    {
        if constexpr (Lanes::width == 4)
        {
            Lanes::store (to.at (part, i), r0);
            Lanes::store (to.at (part, i + 4), r1);
            Lanes::store (to.at (part, i + 8), r2);
            Lanes::store (to.at (part, i + 12), r3);
        }
        else
        {
            // The reverse of the eight-lane loadRows: the low halves belong to the group at i, the
            // high halves to the one at i + 16.
            Lanes::store (to.at (part, i), lowHalves (r0, r1));
            Lanes::store (to.at (part, i + 8), lowHalves (r2, r3));
            Lanes::store (to.at (part, i + 16), highHalves (r0, r1));
            Lanes::store (to.at (part, i + 24), highHalves (r2, r3));
        }
    };

    put (0, v0.re, v1.re, v2.re, v3.re);
    put (1, v0.im, v1.im, v2.im, v3.im);
}

// The stage of half-size 4 has just four factors. In eight lanes each half holds a group of its
// own, so both halves need the same four.
template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> rowOfFactors (Complex<FourLanes> w) noexcept
{
    if constexpr (Lanes::width == 4)
        return w;
    else
        return { joinHalves (w.re, w.re), joinHalves (w.im, w.im) };
}

// The last two stages (factors 1 and -i) within each group of four points,
// on four groups at a time turned into columns; with withHalf4 the stage of
// half-size 4 first. The results stay in columns: the bin order is the
// transform's own.
template <class Lanes, class Destination>
SOLVAR_ALWAYS_INLINE void forwardLastStages (float* re, float* im, int i, bool withHalf4, Complex<Lanes> w4,
                                             const Destination& to) noexcept
{
    Complex<Lanes> v0, v1, v2, v3;
    loadRows (re, im, i, v0, v1, v2, v3);

    if (withHalf4)
    {
        // The differences are taken first because v0 and v2 are overwritten by the sums next.
        const auto d01 = v0 - v1, d23 = v2 - v3;
        v0 = v0 + v1;
        v2 = v2 + v3;
        v1 = multiply (d01, w4);
        v3 = multiply (d23, w4);
    }

    // Before this, a vector holds four neighbouring points, which the last two stages would have
    // to combine with each other. Afterwards v0 holds the first point of each of the four small
    // groups, v1 the second, and so on, so the butterflies work between whole vectors.
    transpose (v0.re, v1.re, v2.re, v3.re);
    transpose (v0.im, v1.im, v2.im, v3.im);
    const auto p0 = v0 + v2, p2 = v0 - v2;
    const auto p1 = v1 + v3, p3 = timesMinusI (v1 - v3);
    // Without a transpose back, result j of small group g lands at i + 4j + g: for g 1 and j 2
    // that is i + 9, not i + 6. inverseFirstStages relies on exactly this layout.
    storeRows (to, i, p0 + p1, p0 - p1, p2 + p3, p2 - p3);
}

// Undoes forwardLastStages in reverse order. The points already lie in columns, so the half-sizes
// 1 and 2 are undone first, and the transpose then restores the rows that the half-size 4 and the
// wider passes need.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void inverseFirstStages (float* re, float* im, int i, bool withHalf4, Complex<Lanes> w4) noexcept
{
    Complex<Lanes> o0, o1, o2, o3;
    loadRows (re, im, i, o0, o1, o2, o3);
    const auto p0 = o0 + o1, p1 = o0 - o1;
    const auto p2 = o2 + o3, p3 = timesI (o2 - o3);
    auto e0 = p0 + p2, e2 = p0 - p2;
    auto e1 = p1 + p3, e3 = p1 - p3;
    transpose (e0.re, e1.re, e2.re, e3.re);
    transpose (e0.im, e1.im, e2.im, e3.im);

    if (withHalf4)
    {
        const auto t1 = multiplyConjugate (e1, w4), t3 = multiplyConjugate (e3, w4);
        // e1 and e3 must be written before e0 and e2, whose old values they still use.
        e1 = e0 - t1;
        e0 = e0 + t1;
        e3 = e2 - t3;
        e2 = e2 + t3;
    }

    storeRows (InPlace { { re, im } }, i, e0, e1, e2, e3);
}
} // namespace

template <class Lanes, class Destination>
SOLVAR_ALWAYS_INLINE void HyggeTransform::forwardInnerIn (const float* fromRe, const float* fromIm, float* re, float* im,
                                                          int subSize, const Destination& to) const noexcept
{
    const auto withHalf4 = lastThreeTogether (subSize);

    // The wider passes stop where the last stages take over. A block of 64 runs half-sizes 32 to 4
    // as two radix-4 passes, a block of 128 runs 64 to 8 the same way, so no radix-2 pass is
    // needed.
    if (subSize > (withHalf4 ? 16 : 8))
        forwardStages<Lanes> (fromRe, fromIm, re, im, subSize, subSize / 2, withHalf4 ? 8 : 4);
    else if (fromRe != re)
        copyPoints (fromRe, fromIm, re, im, subSize);

    const auto w4 = load<FourLanes> (twiddleRe.data(), twiddleIm.data(), 4);
    int i = 0;

    if constexpr (Lanes::width == 8)
        for (; i + 32 <= subSize; i += 32)
            forwardLastStages (re, im, i, withHalf4, rowOfFactors<Lanes> (w4), to);

    // The type of the factors selects the width, so these calls run in four lanes. In the
    // eight-lane version only a block of 16 gets here, since larger powers of two divide by 32.
    for (; i < subSize; i += 16)
        forwardLastStages (re, im, i, withHalf4, w4, to);
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE void HyggeTransform::inverseInnerIn (float* re, float* im, int subSize) const noexcept
{
    const auto withHalf4 = lastThreeTogether (subSize);
    const auto w4 = load<FourLanes> (twiddleRe.data(), twiddleIm.data(), 4);
    int i = 0;

    if constexpr (Lanes::width == 8)
        for (; i + 32 <= subSize; i += 32)
            inverseFirstStages (re, im, i, withHalf4, rowOfFactors<Lanes> (w4));

    for (; i < subSize; i += 16)
        inverseFirstStages (re, im, i, withHalf4, w4);

    // Must follow the loops above, which put the points back into rows; it starts at the first
    // half-size they have not undone.
    if (subSize > (withHalf4 ? 16 : 8))
        inverseStages<Lanes> (re, im, subSize, withHalf4 ? 8 : 4, subSize / 2);
}

void HyggeTransform::forwardOuter (const float* fromRe, const float* fromIm, float* re, float* im, int size,
                                   int subSize) const noexcept
{
    if (size > subSize)
        forwardStages<FourLanes> (fromRe, fromIm, re, im, size, size / 2, subSize);
    else if (fromRe != re)
        copyPoints (fromRe, fromIm, re, im, size);
}

void HyggeTransform::forwardInner (const float* fromRe, const float* fromIm, float* re, float* im,
                                   int subSize) const noexcept
{
    forwardInnerIn<FourLanes> (fromRe, fromIm, re, im, subSize, InPlace { { re, im } });
}

// re and im still serve as work space for the wider passes and end up holding intermediate values,
// not the spectrum. groups must not overlap them, as later points are read after earlier results
// are written.
void HyggeTransform::forwardInnerInGroups (const float* fromRe, const float* fromIm, float* re, float* im, int subSize,
                                           float* groups, int groupStride) const noexcept
{
    forwardInnerIn<FourLanes> (fromRe, fromIm, re, im, subSize, InGroupsOfEight { groups, groupStride });
}

void HyggeTransform::inverseInner (float* re, float* im, int subSize) const noexcept
{
    inverseInnerIn<FourLanes> (re, im, subSize);
}

// Every block must have been through inverseInner first. With size equal to subSize there is
// nothing left to undo.
void HyggeTransform::inverseOuter (float* re, float* im, int size, int subSize) const noexcept
{
    if (size > subSize)
        inverseStages<FourLanes> (re, im, size, subSize, size / 2);
}

// Points combined by an outer pass are at least subSize apart, so with blocks of 16 or more each
// of these passes runs in eight lanes.
SOLVAR_AVX2_FLATTENED void HyggeTransform::forwardOuterAvx2 (const float* fromRe, const float* fromIm, float* re, float* im,
                                                             int size, int subSize) const noexcept
{
    if (size > subSize)
        forwardStages<EightLanes> (fromRe, fromIm, re, im, size, size / 2, subSize);
    else if (fromRe != re)
        copyPoints (fromRe, fromIm, re, im, size);
}

// A pass that includes the half-size 4 still runs in four lanes here, while the last stages take
// 32 points at a time.
SOLVAR_AVX2_FLATTENED void HyggeTransform::forwardInnerAvx2 (const float* fromRe, const float* fromIm, float* re, float* im,
                                                             int subSize) const noexcept
{
    forwardInnerIn<EightLanes> (fromRe, fromIm, re, im, subSize, InPlace { { re, im } });
}

SOLVAR_AVX2_FLATTENED void HyggeTransform::forwardInnerInGroupsAvx2 (const float* fromRe, const float* fromIm, float* re,
                                                                     float* im, int subSize, float* groups,
                                                                     int groupStride) const noexcept
{
    forwardInnerIn<EightLanes> (fromRe, fromIm, re, im, subSize, InGroupsOfEight { groups, groupStride });
}

SOLVAR_AVX2_FLATTENED void HyggeTransform::inverseInnerAvx2 (float* re, float* im, int subSize) const noexcept
{
    inverseInnerIn<EightLanes> (re, im, subSize);
}

SOLVAR_AVX2_FLATTENED void HyggeTransform::inverseOuterAvx2 (float* re, float* im, int size, int subSize) const noexcept
{
    if (size > subSize)
        inverseStages<EightLanes> (re, im, size, subSize, size / 2);
}
