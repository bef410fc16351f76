#pragma once

// The bundle targets plain x86-64, where SSE2 is all that may be assumed. The
// hottest loops are compiled a second time for AVX2 machines (the same
// arithmetic in the same order, so both versions give the same samples) and
// picked once per call by what the processor reports.
//
// SOLVAR_AVX2 marks a function to be compiled for AVX2; SOLVAR_AVX2_FLATTENED
// also inlines everything it calls that is visible, so the callees are
// compiled for AVX2 too.
//
// SOLVAR_AVX2_INLINE marks the inline steps written with 256-bit intrinsics.
// They cannot also be always-inline: the loop body that calls them is
// compiled without the AVX2 target before it is inlined into its AVX2
// wrapper, and GCC refuses an always-inline AVX2 callee there. The wrapper's
// flatten inlines them instead.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define SOLVAR_HAS_AVX2_PATHS 1
 #define SOLVAR_AVX2 __attribute__ ((target ("avx2")))
 #define SOLVAR_AVX2_FLATTENED __attribute__ ((target ("avx2"), flatten))
 #define SOLVAR_AVX2_INLINE __attribute__ ((target ("avx2"))) inline
 #define SOLVAR_FLATTENED __attribute__ ((flatten))
 #define SOLVAR_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define SOLVAR_HAS_AVX2_PATHS 0
 #define SOLVAR_AVX2
 #define SOLVAR_AVX2_FLATTENED
 #define SOLVAR_AVX2_INLINE inline
 #define SOLVAR_FLATTENED
 #define SOLVAR_ALWAYS_INLINE inline
#endif

#include <atomic>

namespace cpu_dispatch
{
namespace detail
{
// Whether the AVX2 versions run: detected once when the library loads.
extern std::atomic<bool> avx2Versions;
} // namespace detail

// True when the processor and the operating system run AVX2 code (and the
// baseline is not forced). Inline, as the dispatching functions ask on every call.
inline bool hasAvx2() noexcept
{
    return detail::avx2Versions.load (std::memory_order_relaxed);
}

// Tests set this to run the baseline versions on an AVX2 machine.
void forceBaseline (bool baselineOnly) noexcept;
} // namespace cpu_dispatch
