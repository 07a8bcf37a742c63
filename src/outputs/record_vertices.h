// SPDX-License-Identifier: MIT
// The vertices of the routable outputs: a record end is keyed by its point and its grade
// separation level, so two record ends are one vertex only when both are equal (a bridge is no
// junction with the road below it). Ids are 1-based, in order of first use.
#pragma once

#include "support/flat_hash_map.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hexmoor
{
// A key of the vertex table: a record end's coordinates and grade separation level.
struct TVertexKey
{
    double X = 0;
    double Y = 0;
    std::int32_t Level = 0;
    bool operator==(const TVertexKey&) const = default;
};

// Open addressing over one vector: no allocation per record, only when the table doubles.
class TVertexTable
{
public:
    // The 1-based id of Key's vertex, made when new.
    std::int64_t IdOf(TVertexKey Key)
    {
        Key.X += 0.0; // -0 and 0 are one coordinate
        Key.Y += 0.0;
        if ((Vertices.size() + 1) * 2 > FSlots.size())
            Grow();
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t i = Hash(Key) & Mask;; i = (i + 1) & Mask)
        {
            const std::int64_t Slot = FSlots[i];
            if (Slot == 0)
            {
                Vertices.push_back(Key);
                FSlots[i] = static_cast<std::int64_t>(Vertices.size());
                return FSlots[i];
            }
            if (Vertices[static_cast<std::size_t>(Slot - 1)] == Key)
                return Slot;
        }
    }
    std::vector<TVertexKey> Vertices; // vertex id - 1 -> key

private:
    static std::size_t Hash(const TVertexKey& Key)
    {
        return MixHash(std::bit_cast<std::uint64_t>(Key.X) ^
                       MixHash(std::bit_cast<std::uint64_t>(Key.Y) ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(Key.Level))));
    }
    void Grow()
    {
        std::vector<std::int64_t> Old(std::max<std::size_t>(FSlots.size() * 2, 1024), 0);
        Old.swap(FSlots);
        const std::size_t Mask = FSlots.size() - 1;
        for (const std::int64_t Slot : Old)
            if (Slot != 0)
            {
                std::size_t i = Hash(Vertices[static_cast<std::size_t>(Slot - 1)]) & Mask;
                while (FSlots[i] != 0)
                    i = (i + 1) & Mask;
                FSlots[i] = Slot;
            }
    }
    std::vector<std::int64_t> FSlots;
};
} // namespace hexmoor
