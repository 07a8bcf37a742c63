// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace hexmoor
{
// Records written per link kind, for the run's summary.
struct TLinkRecordCounts
{
    std::int32_t Path = 0;
    std::int32_t Connecting = 0;
    std::int32_t Road = 0;
    std::int32_t Ferry = 0;
};
} // namespace hexmoor
