#include "engine/CpuDispatch.h"

#include <atomic>

namespace
{
bool detectAvx2() noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    __builtin_cpu_init();
    // libgcc and compiler-rt both confirm the operating system saves the
    // YMM registers before reporting AVX2.
    return __builtin_cpu_supports ("avx2") != 0;
   #else
    return false;
   #endif
}

const bool machineHasAvx2 = detectAvx2();
std::atomic<bool> baselineForced { false };
} // namespace

namespace cpu_dispatch
{
bool hasAvx2() noexcept
{
    return machineHasAvx2 && ! baselineForced.load (std::memory_order_relaxed);
}

void forceBaseline (bool baselineOnly) noexcept
{
    baselineForced.store (baselineOnly, std::memory_order_relaxed);
}
} // namespace cpu_dispatch
