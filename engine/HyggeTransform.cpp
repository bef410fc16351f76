#include "HyggeTransform.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
// Four complex values, one per lane.
struct Complex4
{
    __m128 re, im;
};

inline Complex4 load (const float* re, const float* im, int i) noexcept
{
    return { _mm_load_ps (re + i), _mm_load_ps (im + i) };
}

inline void store (float* re, float* im, int i, Complex4 v) noexcept
{
    _mm_store_ps (re + i, v.re);
    _mm_store_ps (im + i, v.im);
}

inline Complex4 operator+ (Complex4 a, Complex4 b) noexcept { return { _mm_add_ps (a.re, b.re), _mm_add_ps (a.im, b.im) }; }
inline Complex4 operator- (Complex4 a, Complex4 b) noexcept { return { _mm_sub_ps (a.re, b.re), _mm_sub_ps (a.im, b.im) }; }

inline Complex4 multiply (Complex4 a, Complex4 w) noexcept
{
    return { _mm_sub_ps (_mm_mul_ps (a.re, w.re), _mm_mul_ps (a.im, w.im)),
             _mm_add_ps (_mm_mul_ps (a.re, w.im), _mm_mul_ps (a.im, w.re)) };
}

inline Complex4 multiplyConjugate (Complex4 a, Complex4 w) noexcept
{
    return { _mm_add_ps (_mm_mul_ps (a.re, w.re), _mm_mul_ps (a.im, w.im)),
             _mm_sub_ps (_mm_mul_ps (a.im, w.re), _mm_mul_ps (a.re, w.im)) };
}

inline Complex4 timesMinusI (Complex4 a) noexcept { return { a.im, _mm_sub_ps (_mm_setzero_ps(), a.re) }; }
inline Complex4 timesI (Complex4 a) noexcept { return { _mm_sub_ps (_mm_setzero_ps(), a.im), a.re }; }
} // namespace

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
            const auto angle = -pi * (double) k / (double) half;
            twiddleRe.data()[half + k] = (float) std::cos (angle);
            twiddleIm.data()[half + k] = (float) std::sin (angle);

            if (2 * k < half)
            {
                twiddle3Re.data()[half + k] = (float) std::cos (3.0 * angle);
                twiddle3Im.data()[half + k] = (float) std::sin (3.0 * angle);
            }
        }
    }
}

void HyggeTransform::forwardStages (float* re, float* im, int size, int top, int bottom) const noexcept
{
    const auto* wRe = twiddleRe.data();
    const auto* wIm = twiddleIm.data();
    const auto* w3Re = twiddle3Re.data();
    const auto* w3Im = twiddle3Im.data();

    for (int h = top; h >= bottom;)
    {
        if (h / 2 >= bottom && h >= 8)
        {
            // The stages h and h / 2 in one pass: a radix-4 butterfly with
            // the factors W, W^2 (of the stage h / 2) and W^3.
            const auto quarter = h / 2;

            for (int start = 0; start < size; start += 2 * h)
            {
                for (int k = 0; k < quarter; k += 4)
                {
                    const auto i = start + k;
                    const auto a = load (re, im, i), b = load (re, im, i + quarter);
                    const auto c = load (re, im, i + h), d = load (re, im, i + h + quarter);
                    const Complex4 w { _mm_load_ps (wRe + h + k), _mm_load_ps (wIm + h + k) };
                    const Complex4 w2 { _mm_load_ps (wRe + quarter + k), _mm_load_ps (wIm + quarter + k) };
                    const Complex4 w3 { _mm_load_ps (w3Re + h + k), _mm_load_ps (w3Im + h + k) };
                    const auto a1 = a + c, b1 = b + d;
                    const auto t1 = a - c, t2 = timesMinusI (b - d);
                    store (re, im, i, a1 + b1);
                    store (re, im, i + quarter, multiply (a1 - b1, w2));
                    store (re, im, i + h, multiply (t1 + t2, w));
                    store (re, im, i + h + quarter, multiply (t1 - t2, w3));
                }
            }

            h /= 4;
        }
        else
        {
            for (int start = 0; start < size; start += 2 * h)
            {
                for (int k = 0; k < h; k += 4)
                {
                    const auto i = start + k;
                    const auto u = load (re, im, i), v = load (re, im, i + h);
                    const Complex4 w { _mm_load_ps (wRe + h + k), _mm_load_ps (wIm + h + k) };
                    store (re, im, i, u + v);
                    store (re, im, i + h, multiply (u - v, w));
                }
            }

            h /= 2;
        }
    }
}

void HyggeTransform::inverseStages (float* re, float* im, int size, int bottom, int top) const noexcept
{
    const auto* wRe = twiddleRe.data();
    const auto* wIm = twiddleIm.data();
    const auto* w3Re = twiddle3Re.data();
    const auto* w3Im = twiddle3Im.data();

    for (int h = bottom; h <= top;)
    {
        if (2 * h <= top)
        {
            // The stages h and 2h undone in one pass, with conjugate factors.
            const auto upper = 2 * h;

            for (int start = 0; start < size; start += 2 * upper)
            {
                for (int k = 0; k < h; k += 4)
                {
                    const auto i = start + k;
                    const Complex4 w { _mm_load_ps (wRe + upper + k), _mm_load_ps (wIm + upper + k) };
                    const Complex4 w2 { _mm_load_ps (wRe + h + k), _mm_load_ps (wIm + h + k) };
                    const Complex4 w3 { _mm_load_ps (w3Re + upper + k), _mm_load_ps (w3Im + upper + k) };
                    const auto a = load (re, im, i);
                    const auto b = multiplyConjugate (load (re, im, i + h), w2);
                    const auto c = multiplyConjugate (load (re, im, i + upper), w);
                    const auto d = multiplyConjugate (load (re, im, i + upper + h), w3);
                    const auto a1 = a + b, b1 = a - b;
                    const auto s = c + d, t = timesI (c - d);
                    store (re, im, i, a1 + s);
                    store (re, im, i + upper, a1 - s);
                    store (re, im, i + h, b1 + t);
                    store (re, im, i + upper + h, b1 - t);
                }
            }

            h *= 4;
        }
        else
        {
            for (int start = 0; start < size; start += 2 * h)
            {
                for (int k = 0; k < h; k += 4)
                {
                    const auto i = start + k;
                    const Complex4 w { _mm_load_ps (wRe + h + k), _mm_load_ps (wIm + h + k) };
                    const auto u = load (re, im, i);
                    const auto v = multiplyConjugate (load (re, im, i + h), w);
                    store (re, im, i, u + v);
                    store (re, im, i + h, u - v);
                }
            }

            h *= 2;
        }
    }
}

void HyggeTransform::forwardOuter (float* re, float* im, int size, int subSize) const noexcept
{
    if (size > subSize)
        forwardStages (re, im, size, size / 2, subSize);
}

namespace
{
// Whether a block's stages down to the last two are odd in number: then the
// stage of half-size 4 joins the last two, as a radix-2 pass on its own costs
// twice what a radix-4 pass does per stage.
bool lastThreeTogether (int subSize) noexcept
{
    int stages = 0;
    while ((4 << stages) < subSize)
        ++stages;
    return (stages & 1) != 0;
}
} // namespace

void HyggeTransform::forwardInner (float* re, float* im, int subSize) const noexcept
{
    const auto withHalf4 = lastThreeTogether (subSize);

    if (subSize > (withHalf4 ? 16 : 8))
        forwardStages (re, im, subSize, subSize / 2, withHalf4 ? 8 : 4);

    const Complex4 w4 { _mm_load_ps (twiddleRe.data() + 4), _mm_load_ps (twiddleIm.data() + 4) };

    // The last two stages (factors 1 and -i) within each group of four
    // points, on four groups at a time turned into columns. The results stay
    // in columns: the bin order is the transform's own.
    for (int i = 0; i < subSize; i += 16)
    {
        auto v0 = load (re, im, i), v1 = load (re, im, i + 4);
        auto v2 = load (re, im, i + 8), v3 = load (re, im, i + 12);

        if (withHalf4)
        {
            const auto d01 = v0 - v1, d23 = v2 - v3;
            v0 = v0 + v1;
            v2 = v2 + v3;
            v1 = multiply (d01, w4);
            v3 = multiply (d23, w4);
        }

        _MM_TRANSPOSE4_PS (v0.re, v1.re, v2.re, v3.re);
        _MM_TRANSPOSE4_PS (v0.im, v1.im, v2.im, v3.im);
        const auto p0 = v0 + v2, p2 = v0 - v2;
        const auto p1 = v1 + v3, p3 = timesMinusI (v1 - v3);
        store (re, im, i, p0 + p1);
        store (re, im, i + 4, p0 - p1);
        store (re, im, i + 8, p2 + p3);
        store (re, im, i + 12, p2 - p3);
    }
}

void HyggeTransform::inverseInner (float* re, float* im, int subSize) const noexcept
{
    const auto withHalf4 = lastThreeTogether (subSize);
    const Complex4 w4 { _mm_load_ps (twiddleRe.data() + 4), _mm_load_ps (twiddleIm.data() + 4) };

    for (int i = 0; i < subSize; i += 16)
    {
        const auto o0 = load (re, im, i), o1 = load (re, im, i + 4);
        const auto o2 = load (re, im, i + 8), o3 = load (re, im, i + 12);
        const auto p0 = o0 + o1, p1 = o0 - o1;
        const auto p2 = o2 + o3, p3 = timesI (o2 - o3);
        auto e0 = p0 + p2, e2 = p0 - p2;
        auto e1 = p1 + p3, e3 = p1 - p3;
        _MM_TRANSPOSE4_PS (e0.re, e1.re, e2.re, e3.re);
        _MM_TRANSPOSE4_PS (e0.im, e1.im, e2.im, e3.im);

        if (withHalf4)
        {
            const auto t1 = multiplyConjugate (e1, w4), t3 = multiplyConjugate (e3, w4);
            e1 = e0 - t1;
            e0 = e0 + t1;
            e3 = e2 - t3;
            e2 = e2 + t3;
        }

        store (re, im, i, e0);
        store (re, im, i + 4, e1);
        store (re, im, i + 8, e2);
        store (re, im, i + 12, e3);
    }

    if (subSize > (withHalf4 ? 16 : 8))
        inverseStages (re, im, subSize, withHalf4 ? 8 : 4, subSize / 2);
}

void HyggeTransform::inverseOuter (float* re, float* im, int size, int subSize) const noexcept
{
    if (size > subSize)
        inverseStages (re, im, size, subSize, size / 2);
}
