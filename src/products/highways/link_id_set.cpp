// SPDX-License-Identifier: MIT
// The link identifier set: linear probing over TOID + 1 in a table that doubles, and the other
// identifiers kept as texts.
#include "products/highways/link_id_set.h"

#include "support/flat_hash_map.h"

namespace hexmoor
{
namespace
{
constexpr std::size_t TOIDDigits = 16;

// The value of a TOID of exactly 16 decimal digits; false for anything else, so that two
// different texts never share a number ("0001" and "1" stay apart as texts).
bool ParseToid(std::string_view Toid, std::uint64_t& Value)
{
    if (Toid.size() != TOIDDigits)
        return false;
    Value = 0;
    for (const char C : Toid)
    {
        if (C < '0' || C > '9')
            return false;
        Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    }
    return true;
}

// The slot holding Key, or the free slot where it belongs (linear probing).
std::size_t SlotOf(const std::vector<std::uint64_t>& Slots, std::uint64_t Key)
{
    const std::size_t Mask = Slots.size() - 1;
    std::size_t Index = static_cast<std::size_t>(MixHash(Key)) & Mask;
    while (Slots[Index] != 0 && Slots[Index] != Key)
        Index = (Index + 1) & Mask;
    return Index;
}
} // namespace

bool TLinkIdSet::Insert(std::string_view Toid)
{
    std::uint64_t Number = 0;
    bool Inserted = false;
    if (ParseToid(Toid, Number))
    {
        // Below 10^16, so the key + 1 never wraps to the free mark 0.
        const std::uint64_t Key = Number + 1;
        if ((FNumberCount + 1) * 4 > FSlots.size() * 3)
            Grow();
        std::uint64_t& Slot = FSlots[SlotOf(FSlots, Key)];
        Inserted = Slot == 0;
        if (Inserted)
        {
            Slot = Key;
            ++FNumberCount;
        }
    }
    else
        Inserted = FOther.emplace(Toid).second;
    if (!Inserted)
        ++FDuplicates;
    return Inserted;
}

void TLinkIdSet::Grow()
{
    std::vector<std::uint64_t> Slots(FSlots.empty() ? 1024 : FSlots.size() * 2, 0);
    for (const std::uint64_t Key : FSlots)
        if (Key != 0)
            Slots[SlotOf(Slots, Key)] = Key;
    FSlots.swap(Slots);
}
} // namespace hexmoor
