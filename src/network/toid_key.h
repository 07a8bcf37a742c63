// SPDX-License-Identifier: MIT
// Identifiers of links and nodes as 64-bit keys. A TOID after its "osgb" prefix is a string of
// decimal digits (16 in every delivery seen, as are the numbers a reader gives links that come
// without one), so the tables of a run key them by number rather than by text. Any other
// identifier (letters, more than 19 digits) is still a valid key: the tables keep those by text
// beside the numbers, so every input converts as before.
#pragma once

#include "network/text_rules.h"
#include "support/flat_hash_map.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace hexmoor
{
// Digits strings of up to this many digits have a number.
inline constexpr std::size_t MaxPackedToidDigits = 19;

// The number of a string of 0 to 19 decimal digits, counting the strings of each length after
// all shorter ones ("" 0, "0" 1, ..., "9" 10, "00" 11, ...), so that leading zeros stay apart:
// "0001" and "1" get different numbers. Every number is below 1.12e19, under the free-slot mark
// of TFlatHashMap. Empty for any other text.
std::optional<std::uint64_t> PackToid(std::string_view Toid);
// The digits of a number PackToid gave, appended to Out.
void AppendPackedToid(std::string& Out, std::uint64_t Key);
std::string UnpackToid(std::uint64_t Key);

namespace detail
{
struct TExactHash
{
    std::size_t operator()(const std::string& Text) const { return std::hash<std::string>{}(Text); }
};
struct TExactEqual
{
    bool operator()(const std::string& A, const std::string& B) const { return A == B; }
};
} // namespace detail

// Identifier -> TValue: numbers in a flat table, other identifiers by text (letter case ignored
// there when IgnoreCase; digits have no case). Pointers to values stay valid until the next
// insertion.
template <typename TValue, bool IgnoreCase = false> class TToidMap
{
public:
    TToidMap() = default;
    TToidMap(std::initializer_list<std::pair<std::string_view, TValue>> Items)
    {
        for (const auto& [Toid, Value] : Items)
            *TryEmplace(Toid).first = Value;
    }

    TValue* Find(std::string_view Toid)
    {
        if (const std::optional<std::uint64_t> Key = PackToid(Toid))
            return FNumbers.Find(*Key);
        if (FOther.empty())
            return nullptr;
        const auto Found = FOther.find(std::string(Toid));
        return Found == FOther.end() ? nullptr : &Found->second;
    }
    const TValue* Find(std::string_view Toid) const
    {
        return const_cast<TToidMap*>(this)->Find(Toid);
    }
    bool Contains(std::string_view Toid) const { return Find(Toid) != nullptr; }
    // The value of Toid; throws std::out_of_range when there is none.
    const TValue& At(std::string_view Toid) const
    {
        const TValue* Value = Find(Toid);
        if (Value == nullptr)
            throw std::out_of_range("no entry for " + std::string(Toid));
        return *Value;
    }

    // The value of Toid, and true when it was entered now (value-initialised).
    std::pair<TValue*, bool> TryEmplace(std::string_view Toid)
    {
        if (const std::optional<std::uint64_t> Key = PackToid(Toid))
            return FNumbers.TryEmplace(*Key);
        const auto [Entry, Inserted] = FOther.try_emplace(std::string(Toid));
        return {&Entry->second, Inserted};
    }

    // Starts loading where Toid's entry is or would go (TFlatHashMap::Prefetch); changes nothing.
    void Prefetch(std::string_view Toid) const
    {
        if (const std::optional<std::uint64_t> Key = PackToid(Toid))
            FNumbers.Prefetch(*Key);
    }

    void Reserve(std::size_t Count) { FNumbers.Reserve(Count); }
    // The entries with a number the table takes before it grows.
    std::size_t Capacity() const { return FNumbers.Capacity(); }
    std::size_t Size() const { return FNumbers.Size() + FOther.size(); }
    bool Empty() const { return Size() == 0; }
    // Calls Body(Value) for every entry.
    template <typename TBody> void ForEachValue(TBody&& Body)
    {
        FNumbers.ForEach([&Body](std::uint64_t, TValue& Value) { Body(Value); });
        for (auto& Entry : FOther)
            Body(Entry.second);
    }
    void Clear()
    {
        FNumbers.Clear();
        FOther = {};
    }
    // The bytes held: the flat table, and an estimate of the nodes, texts and buckets of the
    // identifiers kept by text.
    std::size_t MemoryBytes() const
    {
        std::size_t Bytes = FNumbers.MemoryBytes() + FOther.bucket_count() * sizeof(void*);
        for (const auto& Entry : FOther)
            Bytes += sizeof(Entry) + 2 * sizeof(void*) +
                     (Entry.first.capacity() > 15 ? Entry.first.capacity() + 1 : 0);
        return Bytes;
    }

private:
    using THash = std::conditional_t<IgnoreCase, TCaseInsensitiveHash, detail::TExactHash>;
    using TEqual = std::conditional_t<IgnoreCase, TCaseInsensitiveEqual, detail::TExactEqual>;

    TFlatHashMap<std::uint64_t, TValue> FNumbers;
    std::unordered_map<std::string, TValue, THash, TEqual> FOther;
};

// A set of identifiers, as TToidMap.
template <bool IgnoreCase = false> class TToidSet
{
public:
    // True when Toid was not in the set (it is then).
    bool Insert(std::string_view Toid) { return FMap.TryEmplace(Toid).second; }
    bool Contains(std::string_view Toid) const { return FMap.Contains(Toid); }
    std::size_t Size() const { return FMap.Size(); }
    std::size_t MemoryBytes() const { return FMap.MemoryBytes(); }
    void Clear() { FMap.Clear(); }

private:
    TToidMap<TNoValue, IgnoreCase> FMap;
};
} // namespace hexmoor
