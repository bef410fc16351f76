#pragma once

#include "engine/CpuDispatch.h"

namespace testing_support
{
// Hands the choice between the AVX2 and baseline versions back to the machine
// when the test leaves, however it leaves (a failed assertion returns early),
// so a test that forces the baseline never leaves it forced for the next.
struct RestoreMachineDispatch
{
    RestoreMachineDispatch() = default;
    ~RestoreMachineDispatch() { cpu_dispatch::forceBaseline (false); }

    RestoreMachineDispatch (const RestoreMachineDispatch&) = delete;
    RestoreMachineDispatch& operator= (const RestoreMachineDispatch&) = delete;
};
} // namespace testing_support
