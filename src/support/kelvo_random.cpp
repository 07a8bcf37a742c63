// SPDX-License-Identifier: MIT
// Seeding the pseudo-random generator from the platform's random source.
#include "support/kelvo_random.h"

#include <random>

namespace hexmoor
{
void TRandom::Randomize()
{
    std::random_device Source;
    std::uniform_int_distribution<std::int64_t> Range(0, 2147483646);
    fRS = Range(Source);
}
} // namespace hexmoor
