// SPDX-License-Identifier: MIT
// What a run's summary counts of the records written: records per link kind, and the texts that the
// code page could not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Texts of the layer that its code page could not hold: the characters written as "?" instead,
// the records holding them and the TOIDs of the first few of those links, for a warning.
struct TReplacedCharacters
{
    static constexpr std::size_t ToidsKept = 3;
    std::int64_t Characters = 0;
    std::int32_t Records = 0;
    std::vector<std::string> FirstToids; // at most ToidsKept, each link once
};
} // namespace hexmoor
