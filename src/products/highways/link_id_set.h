// SPDX-License-Identifier: MIT
// The identifiers of the links a stage has taken, for supplies that deliver the same link in
// more than one file (a Roads and a RAMI order both hold every road link). At national scale a
// stage meets millions of links, so the common 16-digit TOIDs are kept as integers in an
// open-addressing table (8 bytes a slot, at most three quarters full), not as strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace hexmoor
{
class TLinkIdSet
{
public:
    // True the first time Toid is met (it is then kept); false, and counted as a duplicate,
    // every later time. Letter case counts, as in the change rule.
    bool Insert(std::string_view Toid);
    // The calls of Insert that returned false.
    std::int32_t Duplicates() const { return FDuplicates; }
    // The identifiers kept.
    std::size_t Size() const { return FNumberCount + FOther.size(); }
    // The bytes held (an estimate for the identifiers kept as text).
    std::size_t MemoryBytes() const
    {
        return FSlots.capacity() * sizeof(std::uint64_t) + FOther.bucket_count() * sizeof(void*) +
               FOther.size() * 64;
    }

private:
    void Grow();

    // TOID + 1 (0 marks a free slot); the size is 0 or a power of two.
    std::vector<std::uint64_t> FSlots;
    std::size_t FNumberCount = 0;
    std::unordered_set<std::string> FOther; // identifiers that are not 16 decimal digits
    std::int32_t FDuplicates = 0;
};
} // namespace hexmoor
