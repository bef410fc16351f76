#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>
#include <vector>

// The Hygge stage's convolution with its impulse response: zero latency, and
// a cost per call that follows the number of samples, however the host cuts
// its blocks. The first partition of the response runs as a direct FIR on
// every sample; the rest is a uniformly partitioned FFT convolution whose
// output for a partition-sized block is computed once, when the block before
// it is complete. Both channels share the response, so they travel through
// one complex transform as its real and imaginary parts. Single precision, as
// the framework's convolution.
//
// Message thread: setImpulseResponse (allocates). Audio thread: reset, process.
class HyggeConvolution
{
public:
    static constexpr int partitionSize = 64;

    HyggeConvolution();

    void setImpulseResponse (const std::vector<float>& response);

    // Length of the response in samples (0 before one is set).
    int getImpulseLength() const noexcept { return impulseLength; }

    void reset() noexcept;

    // Convolves channels 0 and (if present) 1 of the block in place.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

private:
    static constexpr int fftSize = 2 * partitionSize;

    struct alignas (16) Spectrum
    {
        alignas (16) std::array<float, fftSize> re {};
        alignas (16) std::array<float, fftSize> im {};
    };

    // Radix-2 complex transform of fftSize points, in place, unscaled.
    struct Transform
    {
        Transform();
        void forward (Spectrum& s) const noexcept;

        // Index pairs that the bit-reversed order exchanges.
        std::array<std::pair<int, int>, fftSize / 2> swaps {};
        int numSwaps = 0;
        // Factors e^(-pi i k / h) of the stage of half-size h, k < h, at [h + k].
        alignas (16) std::array<float, fftSize> twiddleRe {};
        alignas (16) std::array<float, fftSize> twiddleIm {};
    };

    void completeBlock() noexcept;

    Transform transform;
    std::array<float, partitionSize> reversedHead {};
    std::vector<Spectrum> tailPartitions; // partition 1 onwards, scaled by 1 / fftSize
    std::vector<Spectrum> inputSpectra;   // ring, newest at newestInput
    size_t newestInput = 0;
    // Per channel the previous and the current partition-sized block of input.
    std::array<std::array<float, fftSize>, 2> window {};
    std::array<std::array<float, partitionSize>, 2> tailOutput {};
    Spectrum work;
    int position = 0;
    int impulseLength = 0;
};
