#pragma once

// Full link amount with a neutral link filter: channel 2 then follows channel
// 1's sidechain, detector, envelope and gain computer outright.
inline bool isStereoLinked (float linkAmount, float linkFilter) noexcept
{
    return linkAmount >= 1.0f && linkFilter >= 0.99f && linkFilter <= 1.01f;
}
