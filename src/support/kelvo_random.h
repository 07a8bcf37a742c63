// SPDX-License-Identifier: MIT
// A small pseudo-random generator whose sequence is fixed by its seed, for shuffling lists and for
// tests that generate data.
#pragma once

#include <cstdint>

namespace hexmoor
{
// Linear congruential generator: state = (state * 134775813 + 1) mod 2^32.
class TRandom
{
public:
    TRandom() = default;

    void SetSeed(std::int64_t value) { fRS = value; }
    // A state in [0, 2147483646] from the platform's random source.
    void Randomize();
    // Advances the state and returns it.
    std::uint32_t Next()
    {
        const auto State = static_cast<std::uint64_t>(fRS) * 134775813u + 1u;
        fRS = static_cast<std::int64_t>(State & 0xFFFFFFFFu);
        return static_cast<std::uint32_t>(fRS);
    }
    // In [0, 1).
    double NextDouble() { return Next() / 4294967296.0; }
    // In [0, value), truncated towards zero.
    std::int32_t NextInt(std::int32_t value)
    {
        return static_cast<std::int32_t>(NextDouble() * value);
    }

private:
    std::int64_t fRS = 0;
};
} // namespace hexmoor
