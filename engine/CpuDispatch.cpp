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
} // namespace

namespace cpu_dispatch
{
// Zero, the baseline, until this file's initialisation has run: nothing that
// dispatches can run before it.
std::atomic<bool> detail::avx2Versions { machineHasAvx2 };

void forceBaseline (bool baselineOnly) noexcept
{
    detail::avx2Versions.store (machineHasAvx2 && ! baselineOnly, std::memory_order_relaxed);
}
} // namespace cpu_dispatch
