// SPDX-License-Identifier: MIT
#include "network/toid_key.h"

#include <array>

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

std::optional<std::uint64_t> PackToid(std::string_view Toid)
{
    if (Toid.size() > MaxPackedToidDigits)
        return std::nullopt;
    std::uint64_t Value = 0;
    for (const char C : Toid)
    {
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
