// SPDX-License-Identifier: MIT
// An open-addressing hash map for small keys and values held by value in one array of slots:
// no node per entry, no pointer per bucket. A run keeps one entry per road link in several tables
// (speeds, restrictions, identifiers), so the per-entry cost is the slot itself divided by how
// full the table is: between 53 % (right after it grew) and 80 %.
//
// Linear probing, at most 80 % full; the table grows by half (not doubling, which would leave a
// table of a million entries less than half full). The hash is mixed (SplitMix64 finaliser) so
// that keys that come in runs of near numbers (TOIDs, osids) spread over the table, and its high
// bits pick the slot (multiply and shift), so the slot count needs no particular form.
// One key value marks a free slot (TTraits::Empty); an entry with that key is kept beside the
// array, so every key value can be stored. Pointers to values stay valid until the next insertion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hexmoor
{
// The finaliser of SplitMix64.
inline std::uint64_t MixHash(std::uint64_t Value)
{
    Value ^= Value >> 30;
    Value *= 0xBF58476D1CE4E5B9ULL;
    Value ^= Value >> 27;
    Value *= 0x94D049BB133111EBULL;
    Value ^= Value >> 31;
    return Value;
}

// Asks the system to back the untouched memory [Data, Data + Bytes) with large pages where it
// can: a table of millions of slots is probed at random, and with small pages nearly every
// probe also misses the address translation cache. Changes no byte of the memory.
inline void AdviseHugePages(void* Data, std::size_t Bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t Page = std::uintptr_t{2} << 20;
    if (Bytes < 2 * Page)
        return;
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Data) + Page - 1) & ~(Page - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Data) + Bytes) & ~(Page - 1);
    if (End > Begin)
        madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE); // only a hint
#else
    (void)Data;
    (void)Bytes;
#endif
}

// The product of two 64-bit numbers needs 128 bits (a GCC and Clang extension).
__extension__ using TUint128 = unsigned __int128;

// Keys of 64 bits; all bits set marks a free slot.
struct TUint64KeyTraits
{
    static constexpr std::uint64_t Empty = ~std::uint64_t{0};
    static std::uint64_t Hash(std::uint64_t Key) { return MixHash(Key); }
};

// The value of a set's entries.
struct TNoValue
{
};

template <typename TKey, typename TValue, typename TTraits = TUint64KeyTraits> class TFlatHashMap
{
public:
    // The value of Key, or nullptr.
    TValue* Find(const TKey& Key)
    {
        if (Key == TTraits::Empty)
            return FHasEmptyKey ? &FEmptyKeyValue : nullptr;
        if (FSlots.empty())
            return nullptr;
        TSlot& Slot = FSlots[SlotOf(Key)];
        return Slot.Key == TTraits::Empty ? nullptr : &Slot.Value;
    }
    const TValue* Find(const TKey& Key) const { return const_cast<TFlatHashMap*>(this)->Find(Key); }
    bool Contains(const TKey& Key) const { return Find(Key) != nullptr; }

    // The value of Key, and true when it was entered now (value-initialised).
    std::pair<TValue*, bool> TryEmplace(const TKey& Key)
    {
        if (Key == TTraits::Empty)
        {
            const bool Inserted = !FHasEmptyKey;
            FHasEmptyKey = true;
            return {&FEmptyKeyValue, Inserted};
        }
        if ((FCount + 1) * 5 > FSlots.size() * 4)
            Rehash(FSlots.empty() ? MinSlots : FSlots.size() + FSlots.size() / 2);
        TSlot& Slot = FSlots[SlotOf(Key)];
        if (Slot.Key != TTraits::Empty)
            return {&Slot.Value, false};
        Slot.Key = Key;
        Slot.Value = TValue{};
        ++FCount;
        return {&Slot.Value, true};
    }

    // Starts loading the slot where the search for Key begins, so that a Find or TryEmplace of
    // Key soon after need not wait for memory. Changes nothing.
    void Prefetch(const TKey& Key) const
    {
        if (FSlots.empty())
            return;
        const TSlot* Slot = FSlots.data() + HomeOf(Key);
        __builtin_prefetch(Slot);
        // g++ 12 drops a prefetch whose address costs this many instructions and has no other
        // use; this empty statement takes the address, which keeps the prefetch.
        __asm__("" : : "r"(Slot));
    }

    // Makes room for Count entries without growing on the way.
    void Reserve(std::size_t Count)
    {
        const std::size_t Slots = std::max(MinSlots, Count + Count / 4 + 1);
        if (Slots > FSlots.size())
            Rehash(Slots);
    }

    // Calls Body(Key, Value) for every entry, in no particular order.
    template <typename TBody> void ForEach(TBody&& Body)
    {
        if (FHasEmptyKey)
            Body(TTraits::Empty, FEmptyKeyValue);
        for (TSlot& Slot : FSlots)
            if (Slot.Key != TTraits::Empty)
                Body(Slot.Key, Slot.Value);
    }

    std::size_t Size() const { return FCount + (FHasEmptyKey ? 1 : 0); }
    bool Empty() const { return Size() == 0; }
    // The entries the slots take before the table grows.
    std::size_t Capacity() const { return FSlots.size() * 4 / 5; }
    // The bytes the table holds (its slot array).
    std::size_t MemoryBytes() const { return FSlots.capacity() * sizeof(TSlot); }
    // Forgets every entry and frees the slots.
    void Clear()
    {
        std::vector<TSlot>().swap(FSlots);
        FCount = 0;
        FHasEmptyKey = false;
        FEmptyKeyValue = TValue{};
    }

private:
    struct TSlot
    {
        TKey Key = TTraits::Empty;
        [[no_unique_address]] TValue Value{}; // a set's empty value takes no room
    };
    static constexpr std::size_t MinSlots = 16;

    // The slot where the search for Key begins; the slots are not empty.
    std::size_t HomeOf(const TKey& Key) const
    {
        return static_cast<std::size_t>(
            (static_cast<TUint128>(TTraits::Hash(Key)) * FSlots.size()) >> 64);
    }

    // The slot holding Key, or the free slot where it belongs; the array is never full.
    std::size_t SlotOf(const TKey& Key) const
    {
        const std::size_t Size = FSlots.size();
        std::size_t Index = HomeOf(Key);
        while (FSlots[Index].Key != TTraits::Empty && !(FSlots[Index].Key == Key))
            if (++Index == Size)
                Index = 0;
        return Index;
    }

    void Rehash(std::size_t SlotCount)
    {
        std::vector<TSlot> Old;
        Old.reserve(SlotCount);
        AdviseHugePages(Old.data(), SlotCount * sizeof(TSlot));
        Old.resize(SlotCount);
        Old.swap(FSlots);
        for (TSlot& Slot : Old)
            if (Slot.Key != TTraits::Empty)
                FSlots[SlotOf(Slot.Key)] = std::move(Slot);
    }

    std::vector<TSlot> FSlots; // empty, or at least MinSlots
    std::size_t FCount = 0;    // entries in FSlots
    bool FHasEmptyKey = false;
    TValue FEmptyKeyValue{};
};
} // namespace hexmoor
