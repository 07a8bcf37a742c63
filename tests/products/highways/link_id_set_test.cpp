// SPDX-License-Identifier: MIT
// The link identifier set: the first of every identifier kept and the rest counted, and growth
// without loss.
#include "products/highways/link_id_set.h"

#include <gtest/gtest.h>
#include <string>

using namespace hexmoor;

TEST(TLinkIdSet, KeepsTheFirstOfEveryIdentifierAndCountsTheRest)
{
    struct Row
    {
        const char* Toid;
        bool First;
    };
    const Row Rows[] = {
        {"4000000025451234", true},
        {"4000000025451234", false},
        {"5000005150011122", true},
        {"0000000000000000", true}, // the number 0 is an identifier like any other
        {"0000000000000000", false},
        {"9999999999999999", true}, // the largest 16-digit TOID
        {"9999999999999999", false},
        {"0000000000000001", true},
        {"1", true}, // not 16 digits: kept as text, apart from the number 1
        {"1", false},
        {"40000000253O1234", true}, // a letter O among the digits
        {"40000000253o1234", true}, // letter case counts
        {"40000000253O1234", false},
        {"", true},
        {"", false},
    };
    TLinkIdSet Set;
    for (const Row& R : Rows)
        EXPECT_EQ(Set.Insert(R.Toid), R.First) << "\"" << R.Toid << "\"";
    EXPECT_EQ(Set.Duplicates(), 6);
    EXPECT_EQ(Set.Size(), 9u);
}

// Millions of links at national scale: the table grows many times over and loses nothing.
TEST(TLinkIdSet, GrowsWithoutLosingIdentifiers)
{
    TLinkIdSet Set;
    constexpr int Count = 200000;
    const auto Toid = [](int I)
    {
        const std::string Digits = std::to_string(4000000025300000LL + 7LL * I);
        return Digits; // 16 digits
    };
    for (int I = 0; I < Count; ++I)
        ASSERT_TRUE(Set.Insert(Toid(I))) << I;
    EXPECT_EQ(Set.Size(), static_cast<std::size_t>(Count));
    for (int I = 0; I < Count; I += 3)
        ASSERT_FALSE(Set.Insert(Toid(I))) << I;
    EXPECT_TRUE(Set.Insert(Toid(Count)));
    EXPECT_EQ(Set.Duplicates(), (Count + 2) / 3);
}
