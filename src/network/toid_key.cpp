// SPDX-License-Identifier: MIT
// Packing the digits of a TOID into its number and back, eight digits at a time where the text
// allows.
#include "network/toid_key.h"

#include <array>
#include <bit>
#include <cstring>

namespace hexmoor
{
namespace
{
// FirstOfLength[L]: the number of the first string of L digits, (10^L - 1) / 9, for L = 0..20.
constexpr std::array<std::uint64_t, MaxPackedToidDigits + 2> FirstOfLength = []
{
    std::array<std::uint64_t, MaxPackedToidDigits + 2> First{};
    std::uint64_t Power = 1;
    for (std::size_t Length = 1; Length < First.size(); ++Length)
    {
        First[Length] = First[Length - 1] + Power;
        Power *= 10;
    }
    return First;
}();
static_assert(FirstOfLength[MaxPackedToidDigits + 1] < TUint64KeyTraits::Empty);
} // namespace

namespace
{
// True when the eight bytes of Word are all decimal digits: each has 3 as its high half, and
// still has after adding 6 (which takes ':' to '?' past it).
bool EightDigits(std::uint64_t Word)
{
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t Threes = 0x3030303030303030ULL;
    return (Word & High) == Threes && ((Word + 0x0606060606060606ULL) & High) == Threes;
}

// The number of eight digits loaded with the first in the lowest byte: pairs, then fours, then
// all eight, each step in one multiplication.
std::uint64_t EightDigitsValue(std::uint64_t Word)
{
    Word -= 0x3030303030303030ULL;
    Word = Word * 10 + (Word >> 8);
    constexpr std::uint64_t Mask = 0x000000FF000000FFULL;
    constexpr std::uint64_t Hundreds = 100 + (1000000ULL << 32);
    constexpr std::uint64_t Units = 1 + (10000ULL << 32);
    return (((Word & Mask) * Hundreds) + (((Word >> 16) & Mask) * Units)) >> 32;
}
} // namespace

std::optional<std::uint64_t> PackToid(std::string_view Toid)
{
    if (Toid.size() > MaxPackedToidDigits)
        return std::nullopt;
    std::uint64_t Value = 0;
    std::size_t Index = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; Index + 8 <= Toid.size(); Index += 8)
        {
            std::uint64_t Word = 0;
            std::memcpy(&Word, Toid.data() + Index, sizeof Word);
            if (!EightDigits(Word))
                return std::nullopt;
            Value = Value * 100000000 + EightDigitsValue(Word);
        }
    for (; Index < Toid.size(); ++Index)
    {
        const char C = Toid[Index];
        if (C < '0' || C > '9')
            return std::nullopt;
        Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    }
    return FirstOfLength[Toid.size()] + Value;
}

void AppendPackedToid(std::string& Out, std::uint64_t Key)
{
    std::size_t Length = 0;
    while (Length < MaxPackedToidDigits && Key >= FirstOfLength[Length + 1])
        ++Length;
    std::uint64_t Value = Key - FirstOfLength[Length];
    char Digits[MaxPackedToidDigits];
    for (std::size_t Index = Length; Index-- > 0;)
    {
        Digits[Index] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    }
    Out.append(Digits, Length);
}

std::string UnpackToid(std::uint64_t Key)
{
    std::string Text;
    AppendPackedToid(Text, Key);
    return Text;
}
} // namespace hexmoor
