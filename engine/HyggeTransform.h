#pragma once

#include "engine/CpuDispatch.h"

#include <algorithm>
#include <vector>

// Complex transforms of power-of-two sizes (16 or more) for the Hygge
// convolution, real and imaginary parts in separate arrays.
//
// The forward transform takes samples in natural order and leaves the
// spectrum in a scrambled bin order; the inverse takes that order back to
// natural order. Pointwise products of spectra in the same order are all a
// convolution needs, so neither direction spends time reordering. A forward
// and an inverse transform together multiply by the size.
//
// A transform of size n splits into the outer stages, which mix its blocks
// of subSize points, and then independent transforms of each block, so that
// a large transform can be spread over several calls:
//     forward = forwardOuter (n, subSize), then forwardInner on every block;
//     inverse = inverseInner on every block, then inverseOuter (n, subSize).
// With subSize == n the outer stages are empty.
//
// prepare allocates (message thread); the transforms do not. Arrays start on
// 32-byte boundaries (Buffer) and offsets are multiples of 8.
//
// Each transform also comes compiled for AVX2 machines (call those only when
// cpu_dispatch::hasAvx2()): eight lanes wherever a pass spans eight points,
// the same operations per point in the same order, so the same bits.
class HyggeTransform
{
public:
    // Floats on 32-byte boundaries, for aligned vector loads.
    class Buffer
    {
    public:
        void assign (size_t size) { vectors.assign ((size + 7) / 8, {}); }
        void clear() noexcept { std::fill (vectors.begin(), vectors.end(), Vector {}); }
        float* data() noexcept { return vectors.empty() ? nullptr : vectors.front().values; }
        const float* data() const noexcept { return vectors.empty() ? nullptr : vectors.front().values; }

    private:
        struct alignas (32) Vector
        {
            float values[8] {};
        };

        std::vector<Vector> vectors;
    };

    void prepare (int maximumSize);

    // The forward parts may also take their input from other arrays, which
    // they leave as they are (the first pass reads them, the rest work in place).
    void forwardOuter (const float* fromRe, const float* fromIm, float* re, float* im, int size, int subSize) const noexcept;
    void forwardInner (const float* fromRe, const float* fromIm, float* re, float* im, int subSize) const noexcept;
    void forwardOuter (float* re, float* im, int size, int subSize) const noexcept { forwardOuter (re, im, re, im, size, subSize); }
    void forwardInner (float* re, float* im, int subSize) const noexcept { forwardInner (re, im, re, im, subSize); }
    void inverseInner (float* re, float* im, int subSize) const noexcept;
    void inverseOuter (float* re, float* im, int size, int subSize) const noexcept;

    // forwardInner, with the spectrum left (instead of in re and im) in groups
    // of eight bins, the real parts then the imaginary parts, group g at
    // groups + g * groupStride.
    void forwardInnerInGroups (const float* fromRe, const float* fromIm, float* re, float* im, int subSize, float* groups,
                               int groupStride) const noexcept;

    void forward (float* re, float* im, int size) const noexcept { forwardInner (re, im, size); }
    void inverse (float* re, float* im, int size) const noexcept { inverseInner (re, im, size); }

    SOLVAR_AVX2_FLATTENED void forwardOuterAvx2 (const float* fromRe, const float* fromIm, float* re, float* im, int size,
                                                 int subSize) const noexcept;
    SOLVAR_AVX2_FLATTENED void forwardInnerAvx2 (const float* fromRe, const float* fromIm, float* re, float* im,
                                                 int subSize) const noexcept;
    void forwardOuterAvx2 (float* re, float* im, int size, int subSize) const noexcept { forwardOuterAvx2 (re, im, re, im, size, subSize); }
    void forwardInnerAvx2 (float* re, float* im, int subSize) const noexcept { forwardInnerAvx2 (re, im, re, im, subSize); }
    SOLVAR_AVX2_FLATTENED void forwardInnerInGroupsAvx2 (const float* fromRe, const float* fromIm, float* re, float* im,
                                                         int subSize, float* groups, int groupStride) const noexcept;
    SOLVAR_AVX2_FLATTENED void inverseInnerAvx2 (float* re, float* im, int subSize) const noexcept;
    SOLVAR_AVX2_FLATTENED void inverseOuterAvx2 (float* re, float* im, int size, int subSize) const noexcept;

private:
    // Stages of half-size top down to bottom, and back up, in vectors of
    // Lanes where a pass spans that many points (else of four).
    template <class Lanes>
    void forwardStages (const float* fromRe, const float* fromIm, float* re, float* im, int size, int top,
                        int bottom) const noexcept;
    template <class Lanes>
    void inverseStages (float* re, float* im, int size, int bottom, int top) const noexcept;
    template <class Lanes, class Destination>
    void forwardInnerIn (const float* fromRe, const float* fromIm, float* re, float* im, int subSize,
                         const Destination& to) const noexcept;
    template <class Lanes>
    void inverseInnerIn (float* re, float* im, int subSize) const noexcept;

    // The stage of half-size h uses e^(-pi i k / h) at [h + k], k < h, and
    // its pair with the stage h / 2 also e^(-3 pi i k / h) at [h + k], k < h / 2.
    Buffer twiddleRe, twiddleIm, twiddle3Re, twiddle3Im;
};
