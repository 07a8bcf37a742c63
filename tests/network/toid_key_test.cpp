// SPDX-License-Identifier: MIT
// The TOID keys: numbers for digit strings and back, texts for anything else, and the flat hash map
// under them.
#include "network/toid_key.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace hexmoor;

// Identifiers that must get a number, and get it back unchanged: leading zeros, every length
// from 0 to 19 digits, the ends of each length's range.
TEST(PackToid, DigitStringsRoundTripAndStayApart)
{
    const std::vector<std::string> Texts = {
        "",
        "0",
        "1",
        "9",
        "00",
        "01",
        "1",
        "0001",
        "4000000025451234",
        "0000000000000000",
        "9999999999999999",
        "9000000000000001",
        "00000000000000000",
        "9999999999999999999", // 19 digits, the longest that has a number
        "0000000000000000000",
        "1844674407370955161",
        "12345678", // eight digits at a time, and the digits after them
        "123456789",
        "98765432109876543",
    };
    std::set<std::uint64_t> Numbers;
    std::set<std::string> Distinct;
    for (const std::string& Text : Texts)
    {
        const std::optional<std::uint64_t> Key = PackToid(Text);
        ASSERT_TRUE(Key.has_value()) << "\"" << Text << "\"";
        EXPECT_EQ(UnpackToid(*Key), Text);
        EXPECT_LT(*Key, TUint64KeyTraits::Empty);
        if (Distinct.insert(Text).second)
        {
            EXPECT_TRUE(Numbers.insert(*Key).second) << "\"" << Text << "\" shares its number";
        }
    }
    // Neighbouring lengths meet without a gap or an overlap.
    EXPECT_EQ(*PackToid("9") + 1, *PackToid("00"));
    EXPECT_EQ(*PackToid("999999999999999999") + 1, *PackToid("0000000000000000000"));
}

TEST(PackToid, OtherTextsHaveNoNumber)
{
    for (const char* Text : {"40000000253O1234", "osgb4000000025451234", "-1", "+1", " 1", "1 ",
                             "12345678901234567890", "ffffffff-ffff-ffff-ffff-ffffffffffff",
                             // The bytes next to the digits, in and after runs of eight.
                             "4000000/25451234", "400000002545123:", "1234567:", "/2345678",
                             "12345678:", "\2602345678", "1234567\271"})
        EXPECT_FALSE(PackToid(Text).has_value()) << "\"" << Text << "\"";
}

// A map keeps numbered identifiers and the rest apart, letter case as asked.
TEST(TToidMap, KeysNumbersAndTextsAlike)
{
    TToidMap<int> Exact;
    const std::vector<std::pair<std::string, int>> Entries = {
        {"4000000025451234", 1},
        {"04000000025451234", 2},
        {"1", 3},
        {"01", 4},
        {"abc", 5},
        {"ABC", 6},
        {"", 7},
        {"12345678901234567890", 8},
    };
    for (const auto& [Toid, Value] : Entries)
    {
        const auto [Entry, Inserted] = Exact.TryEmplace(Toid);
        ASSERT_TRUE(Inserted) << Toid;
        *Entry = Value;
    }
    EXPECT_EQ(Exact.Size(), Entries.size());
    for (const auto& [Toid, Value] : Entries)
        EXPECT_EQ(Exact.At(Toid), Value) << Toid;
    EXPECT_FALSE(Exact.TryEmplace("abc").second);
    EXPECT_EQ(Exact.Find("aBc"), nullptr);
    EXPECT_EQ(Exact.Find("001"), nullptr);
    EXPECT_THROW(Exact.At("2"), std::out_of_range);

    TToidSet<true> IgnoringCase;
    EXPECT_TRUE(IgnoringCase.Insert("abc"));
    EXPECT_FALSE(IgnoringCase.Insert("ABC"));
    EXPECT_TRUE(IgnoringCase.Insert("4000000025451234"));
    EXPECT_TRUE(IgnoringCase.Contains("aBc"));
    EXPECT_FALSE(IgnoringCase.Contains("04000000025451234"));
}

// Millions of keys that come in runs of near numbers, with the free-slot key among them: the
// table grows many times over, and every key finds its own value and no other.
TEST(TFlatHashMap, GrowsAndKeepsEveryKeyIncludingTheFreeMark)
{
    TFlatHashMap<std::uint64_t, std::uint32_t> Map;
    constexpr std::uint32_t Count = 300000;
    const auto Key = [](std::uint32_t I)
    { return I % 2 == 0 ? 4000000025300000ULL + I : (std::uint64_t{I} << 40); };
    EXPECT_EQ(Map.Find(TUint64KeyTraits::Empty), nullptr);
    *Map.TryEmplace(TUint64KeyTraits::Empty).first = 7;
    for (std::uint32_t I = 0; I < Count; ++I)
    {
        const auto [Value, Inserted] = Map.TryEmplace(Key(I));
        ASSERT_TRUE(Inserted) << I;
        *Value = I;
    }
    EXPECT_EQ(Map.Size(), Count + 1);
    EXPECT_LE(Map.MemoryBytes(), (Count + 1) * 16 * 10 / 4); // under 40 % full at worst
    for (std::uint32_t I = 0; I < Count; ++I)
    {
        const std::uint32_t* Value = Map.Find(Key(I));
        ASSERT_NE(Value, nullptr) << I;
        ASSERT_EQ(*Value, I);
        ASSERT_FALSE(Map.TryEmplace(Key(I)).second);
    }
    EXPECT_EQ(*Map.Find(TUint64KeyTraits::Empty), 7u);
    EXPECT_EQ(Map.Find(4000000025300001ULL), nullptr);
    std::size_t Visited = 0;
    Map.ForEach([&Visited](std::uint64_t, std::uint32_t&) { ++Visited; });
    EXPECT_EQ(Visited, Count + 1);
    Map.Clear();
    EXPECT_EQ(Map.Size(), 0u);
    EXPECT_EQ(Map.Find(Key(2)), nullptr);
    EXPECT_EQ(Map.Find(TUint64KeyTraits::Empty), nullptr);
}

namespace
{
// Every key hashes to the same slot.
struct TSameSlot
{
    static constexpr std::uint64_t Empty = ~std::uint64_t{0};
    static std::uint64_t Hash(std::uint64_t) { return 5; }
};
} // namespace

// Keys whose hashes collide all land in one run of slots; each is still found.
TEST(TFlatHashMap, KeysOfOneSlotStillApart)
{
    TFlatHashMap<std::uint64_t, int, TSameSlot> Map;
    for (int I = 0; I < 100; ++I)
        *Map.TryEmplace(static_cast<std::uint64_t>(I) * 1000).first = I;
    for (int I = 0; I < 100; ++I)
        ASSERT_EQ(*Map.Find(static_cast<std::uint64_t>(I) * 1000), I);
    EXPECT_EQ(Map.Find(1), nullptr);
}
