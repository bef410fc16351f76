#pragma once

#include "engine/HyggeTransform.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#if defined(__GNUC__)
 #define HYGGE_CONVOLUTION_NOINLINE __attribute__ ((noinline))
#else
 #define HYGGE_CONVOLUTION_NOINLINE
#endif

// The Hygge stage's convolution with its impulse response: zero latency, and
// a cost per call that follows the number of samples, however the host cuts
// its blocks.
//
// The first headLength taps run as a direct FIR on every sample. The rest of
// the response is cut into levels of FFT partitions (overlap-save), each level
// with partitions larger than the one before: the first level's partitions
// are headLength long and start right after the head; a level of partition
// size B starts at tap 2B, so its output for an input block is due one block
// after that block is complete, and its transforms and products are spread
// evenly over the samples of that block. Which partition sizes are used
// follows from the length of the response. Both channels share the response,
// so they travel through one complex transform as its real and imaginary
// parts. Single precision, as the framework's convolution.
//
// AVX2 machines run a second compilation of process with eight lanes where
// four were, giving the same bits.
//
// Message thread: setImpulseResponse (allocates). Audio thread: reset, process.
class HyggeConvolution
{
public:
    static constexpr int headLength = 64;
    static constexpr int maximumLevels = 5; // of partition sizes 64 to 1024

    HyggeConvolution();

    void setImpulseResponse (const std::vector<float>& response);

    // Length of the response in samples (0 before one is set).
    int getImpulseLength() const noexcept { return impulseLength; }

    void reset() noexcept;

    // Convolves channels 0 and (if present) 1 of the block in place.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

private:
    // The partitions of one size, with the spectra of the input blocks they
    // meet and the output they add for the current block.
    struct Level
    {
        int blockSize = 0;
        int blockSizeBits = 0; // blockSize is 1 << blockSizeBits
        int fftSize = 0;
        int subSize = 0;      // the transforms are spread in blocks of this many points
        int numSteps = 0;
        int numPartitions = 0;
        // Spectra of the partitions (scaled by 1 / fftSize) and of the input
        // blocks, stored per eight bins (see spectrumIndex).
        HyggeTransform::Buffer filters;
        HyggeTransform::Buffer inputs;             // ring, newest in slot newestInput
        HyggeTransform::Buffer spectrumRe, spectrumIm; // the newest input's transform while it is worked out
        // The products' sum, then its inverse transform, real parts then
        // imaginary parts: one set filled by the steps, the other's second
        // half the output for the current block (channels 0 and 1).
        HyggeTransform::Buffer sums[2];
        int summing = 0, sounding = 1;
        // For the groups of bins whose sums are taken two blocks at a time
        // (see multiplyAndSum): the next block's sum of every partition but
        // the first.
        HyggeTransform::Buffer aheadRe, aheadIm;
        int newestInput = 0;
        int parity = 0;    // flips with every block
        int position = 0;  // samples of the current block so far
        int stepsDone = 0; // of the work for the block before
        int windowEnd = 0; // history index of that block's last sample

        float* sumRe() noexcept { return sums[summing].data(); }
        float* sumIm() noexcept { return sums[summing].data() + fftSize; }
        const float* output (int channel) const noexcept { return sums[sounding].data() + channel * fftSize + blockSize; }
    };

    static constexpr int maximumBlockSize = 1024;
    static constexpr int historySize = 4 * maximumBlockSize;

    // process in four lanes (baseline) or eight (AVX2).
    template <bool avx2>
    void processIn (juce::dsp::AudioBlock<float>& block) noexcept;
    SOLVAR_AVX2_FLATTENED void processAvx2 (juce::dsp::AudioBlock<float>& block) noexcept;

    void startBlock (Level& level) noexcept;

    // A level's steps until stepsDone reaches until: calls of their own, so
    // that the per-sample code around them keeps its registers.
    template <bool avx2>
    void runSteps (Level& level, int until) noexcept;
    HYGGE_CONVOLUTION_NOINLINE void runStepsBaseline (Level& level, int until) noexcept;
    HYGGE_CONVOLUTION_NOINLINE SOLVAR_AVX2_FLATTENED void runStepsAvx2 (Level& level, int until) noexcept;
    template <bool avx2>
    void runStep (Level& level, int step) noexcept;
    template <bool avx2>
    void multiplyAndSum (Level& level, int begin, int end) noexcept;

    HyggeTransform transform;
    alignas (32) std::array<float, headLength> reversedHead {};
    std::vector<Level> levels;
    // Per channel the last historySize inputs, each written twice, historySize
    // apart, so that any window of them reads as one run.
    HyggeTransform::Buffer history;
    int writeIndex = 0;
    int impulseLength = 0;
};
