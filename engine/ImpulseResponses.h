#pragma once

// The built-in Hygge impulse responses: one per common host rate, and the
// 192 kHz one for every other rate (the convolution resamples it).
struct ImpulseResponseResource
{
    const char* name;
    const void* data;
    int size;
};

ImpulseResponseResource impulseResponseForRate (double hostRate) noexcept;
