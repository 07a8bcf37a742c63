// SPDX-License-Identifier: MIT
// The array lists (growth, insertion and deletion, sorting and its bookkeeping against the standard
// library) and the pseudo-random generator's exact sequence.
#include "support/kelvo_baselist.h"
#include "support/kelvo_random.h"

#include <algorithm>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Items compare by Key only, so equal items can be told apart by Tag.
struct TKeyed
{
    std::int32_t Key = 0;
    std::int32_t Tag = 0;
};

// The three comparisons TBaseListSort sorts and searches with all look at Key alone.
class TKeyedList final : public TBaseListSort<TKeyed>
{
public:
    bool IsEqual(const TKeyed& a, const TKeyed& b) const override { return a.Key == b.Key; }
    bool IsLess(const TKeyed& a, const TKeyed& b) const override { return a.Key < b.Key; }
    bool IsGreater(const TKeyed& a, const TKeyed& b) const override { return a.Key > b.Key; }

    // Each item's Tag is Count() just before it is appended, that is its original position, which
    // later tests compare with the reverse index and with the choice among ties.
    void AddKeys(std::initializer_list<std::int32_t> Keys)
    {
        for (std::int32_t Key : Keys)
            Add(TKeyed{Key, Count()});
    }
    std::vector<std::int32_t> Keys() const
    {
        std::vector<std::int32_t> Result;
        for (std::int32_t k = 0; k < Count(); ++k)
            Result.push_back(GetItem(k).Key);
        return Result;
    }
};

// The list is copied into a vector so gmock matchers can compare its whole contents.
std::vector<std::int32_t> Items(const TBaseList<std::int32_t>& List)
{
    std::vector<std::int32_t> Result;
    for (std::int32_t k = 0; k < List.Count(); ++k)
        Result.push_back(List.GetItem(k));
    return Result;
}

TEST(TBaseList, GrowthSteps)
{
    // The pairs show three regimes: up to 8 the capacity grows by 4, from 9 to 64 by 16, and above
    // 64 by a quarter, e.g. 80 to 100.
    const std::pair<std::int32_t, std::int32_t> Cases[] = {
        {0, 4}, {4, 8}, {8, 12}, {9, 25}, {12, 28}, {64, 80}, {80, 100}, {100, 125}};
    for (const auto& [Capacity, Grown] : Cases)
    {
        TBaseList<std::int32_t> List;
        List.SetCapacity(Capacity);
        for (std::int32_t k = 0; k < Capacity; ++k)
            List.Add(k);
        ASSERT_EQ(List.Capacity(), Capacity);
        // Add returns the index of the new item, which is the old count because the list was full.
        EXPECT_EQ(List.Add(-1), Capacity);
        EXPECT_EQ(List.Capacity(), Grown) << "from " << Capacity;
    }
}

TEST(TBaseList, SetItemAndInsertBeyondTheEnd)
{
    TBaseList<std::int32_t> List;
    // Setting index 40 of an empty list extends Count to 41, fills the gap with zeros (item 39
    // reads 0) and leaves a capacity of 64 rather than 41.
    List.SetItem(40, 7);
    EXPECT_EQ(List.Capacity(), 64);
    EXPECT_EQ(List.Count(), 41);
    EXPECT_EQ(List.GetItem(39), 0);
    EXPECT_EQ(List.Last(), 7);
    // Insert beyond the end likewise extends Count to index + 1 = 65, and the capacity moves from
    // 64 to 96.
    List.Insert(64, 9);
    EXPECT_EQ(List.Capacity(), 96);
    EXPECT_EQ(List.Count(), 65);
    // A negative capacity is ignored, while a capacity below Count cuts Count down to it.
    List.SetCapacity(-1);
    EXPECT_EQ(List.Capacity(), 96);
    List.SetCapacity(10);
    EXPECT_EQ(List.Count(), 10);
}

TEST(TBaseList, InsertDeleteExtractSwapClone)
{
    TBaseList<std::int32_t> List;
    for (std::int32_t k : {1, 2, 4})
        List.Add(k);
    // Insert shifts the later items up, so 3 at index 2 of {1, 2, 4} lands before 4.
    List.Insert(2, 3);
    List.Insert(0, 0);
    EXPECT_THAT(Items(List), ElementsAre(0, 1, 2, 3, 4));
    // Extract removes the item and returns it, whereas Delete only discards it.
    EXPECT_EQ(List.Extract(1), 1);
    List.Delete(List.Count() - 1);
    EXPECT_THAT(Items(List), ElementsAre(0, 2, 3));
    List.Swap(0, 2);
    EXPECT_THAT(Items(List), ElementsAre(3, 2, 0));

    TBaseList<std::int32_t> Copy;
    // Clone copies the capacity as well as the items.
    List.Clone(Copy);
    EXPECT_EQ(Copy.Capacity(), List.Capacity());
    EXPECT_THAT(Items(Copy), ElementsAre(3, 2, 0));
    // Clear releases the storage too: the capacity falls to 0, not just the count.
    List.Clear();
    EXPECT_TRUE(List.IsEmpty());
    EXPECT_EQ(List.Capacity(), 0);
}

TEST(TBaseList, ReverseWithoutArguments)
{
    // The empty and one-item cases must be left as they are, and with an odd count the middle item
    // stays in place.
    const std::vector<std::vector<std::int32_t>> Cases = {{}, {1}, {1, 2}, {1, 2, 3, 4, 5}};
    for (const auto& Case : Cases)
    {
        TBaseList<std::int32_t> List;
        for (std::int32_t k : Case)
            List.Add(k);
        List.Swap();
        EXPECT_THAT(Items(List), ElementsAreArray(Case.rbegin(), Case.rend()));
    }
}

TEST(TBaseList, ShuffleIsAPermutation)
{
    TBaseList<std::int32_t> List;
    std::vector<std::int32_t> Expected;
    for (std::int32_t k = 0; k < 200; ++k)
    {
        List.Add(k);
        Expected.push_back(k);
    }
    // Only the multiset of items is checked: Shuffle must neither lose nor duplicate any of the
    // 200 values, whatever order it chooses.
    List.Shuffle();
    EXPECT_THAT(Items(List), UnorderedElementsAreArray(Expected));
}

TEST(TBaseListSort, SortedBookkeeping)
{
    TKeyedList List;
    // An empty list counts as sorted; by default there is no reverse index and duplicates are
    // allowed.
    EXPECT_TRUE(List.Sorted());
    EXPECT_FALSE(List.ReverseIndex());
    EXPECT_TRUE(List.AllowDuplicates());
    List.AddKeys({3});
    EXPECT_TRUE(List.Sorted());
    // Appending 1 after 3 breaks the order, so Sorted goes false, while appending 3 to the empty
    // list kept it true.
    List.AddKeys({1});
    EXPECT_FALSE(List.Sorted());
    EXPECT_EQ(List.IndexOf(TKeyed{1}), 1); // a linear scan finds it
    List.Sort();
    EXPECT_TRUE(List.Sorted());
    // After Sort, SelectionSorted equals Count (2), as if every item had been selected in order.
    EXPECT_EQ(List.SelectionSorted(), 2);
    EXPECT_THAT(List.Keys(), ElementsAre(1, 3));

    // SetItem keeps Sorted when the new item still fits its neighbours ([1, 3] becomes [1, 2]) and
    // clears it otherwise ([5, 2]), resetting SelectionSorted to 0.
    List.SetItem(1, TKeyed{2});
    EXPECT_TRUE(List.Sorted());
    List.SetItem(0, TKeyed{5});
    EXPECT_FALSE(List.Sorted());
    EXPECT_EQ(List.SelectionSorted(), 0);
    List.Sort();
    // Insert is checked the same way: 4 between 2 and 5 keeps Sorted, 9 at the front clears it.
    List.Insert(1, TKeyed{4});
    EXPECT_TRUE(List.Sorted());
    EXPECT_THAT(List.Keys(), ElementsAre(2, 4, 5));
    List.Insert(0, TKeyed{9});
    EXPECT_FALSE(List.Sorted());
    List.Sort();
    List.Shuffle();
    EXPECT_FALSE(List.Sorted());
    EXPECT_EQ(List.SelectionSorted(), 0);
}

TEST(TBaseListSort, AddWithoutDuplicatesKeepsTheListSorted)
{
    TKeyedList List;
    List.SetAllowDuplicates(false);
    EXPECT_EQ(List.Add(TKeyed{5}), 0);
    EXPECT_EQ(List.Add(TKeyed{1}), 1); // the append index, not the final place
    // An equal key is refused with -1 and the list is left unchanged.
    EXPECT_EQ(List.Add(TKeyed{5}), -1);
    // Although Add(1) returned the append index 1, the item ends up before 5, so the list stays
    // sorted.
    EXPECT_THAT(List.Keys(), ElementsAre(1, 5));
    EXPECT_TRUE(List.Sorted());
}

TEST(TBaseListSort, ReverseIndexTracksOriginalPositions)
{
    TKeyedList List;
    List.SetReverseIndex(true);
    List.AddKeys({30, 10, 20});
    List.Sort();
    EXPECT_THAT(List.Keys(), ElementsAre(10, 20, 30));
    // GetReverse(k) gives the original position of the item now at k: 10 was appended second (1),
    // 20 third (2), 30 first (0); an index past the end gives -1.
    EXPECT_EQ(List.GetReverse(0), 1);
    EXPECT_EQ(List.GetReverse(1), 2);
    EXPECT_EQ(List.GetReverse(2), 0);
    EXPECT_EQ(List.GetReverse(3), -1);

    // A sorted list whose reverse index is out of date is sorted again to rebuild it.
    TKeyedList Sorted;
    Sorted.AddKeys({1, 2});
    Sorted.SetReverseIndex(true);
    Sorted.Sort();
    EXPECT_EQ(Sorted.GetReverse(1), 1);
}

TEST(TBaseListSort, QuicksortAgreesWithTheStandardLibrary)
{
    TRandom Random;
    // The fixed seed makes the 2000 keys reproducible; NextInt(300) gives keys from 0 to 299, so
    // key 300 is certain to be absent below.
    Random.SetSeed(12345);
    TKeyedList List;
    List.SetReverseIndex(true);
    std::vector<std::int32_t> Keys;
    for (std::int32_t k = 0; k < 2000; ++k)
    {
        const std::int32_t Key = Random.NextInt(300); // many equal keys
        Keys.push_back(Key);
        List.Add(TKeyed{Key, k});
    }
    List.Sort();
    std::vector<std::int32_t> Expected = Keys;
    // Only keys are compared, since equal keys may come out in a different order from std::sort's.
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(List.Keys(), Expected);
    // Each item's Tag is its original position, which the reverse index must agree with.
    for (std::int32_t k = 0; k < List.Count(); ++k)
        ASSERT_EQ(List.GetReverse(k), List.GetItem(k).Tag);
    // On the sorted list IndexOf must find some item with the median key; which of the equal items
    // it finds is not checked.
    EXPECT_GE(List.IndexOf(TKeyed{Expected[1000]}), 0);
    EXPECT_EQ(List.IndexOf(TKeyed{300}), -1);
}

TEST(TBaseListSort, SelectionSortTakesTheSmallestFirst)
{
    TKeyedList List;
    List.AddKeys({3, 1, 2});
    // SelectionSortN(1) places only the smallest item, by swapping: [3, 1, 2] becomes [1, 3, 2],
    // and Sorted stays false.
    List.SelectionSortN(1);
    EXPECT_THAT(List.Keys(), ElementsAre(1, 3, 2));
    EXPECT_EQ(List.SelectionSorted(), 1);
    EXPECT_FALSE(List.Sorted());
    List.SelectionSort();
    EXPECT_THAT(List.Keys(), ElementsAre(1, 2, 3));
    // A full selection sort sets SelectionSorted to Count and Sorted to true.
    EXPECT_EQ(List.SelectionSorted(), 3);
    EXPECT_TRUE(List.Sorted());

    TKeyedList Ties; // the earliest of equal smallest items is taken
    Ties.AddKeys({2, 1, 1});
    Ties.SelectionSortN(1);
    // Keys 2, 1, 1 carry Tags 0, 1, 2, so Tag 1 shows that the first of the two 1s was taken.
    EXPECT_EQ(Ties.First().Tag, 1);
}

TEST(TBaseListSort, ExtremesDuplicatesAndComparison)
{
    TKeyedList List;
    List.AddKeys({4, 9, 1, 9, 1});
    // Keys 4, 9, 1, 9, 1 carry Tags 0 to 4: the first 9 has Tag 1 and the first 1 has Tag 2.
    EXPECT_EQ(List.MaxValue().Tag, 1); // earliest of the greatest
    EXPECT_EQ(List.MinValue().Tag, 2);
    EXPECT_FALSE(List.Unique());
    TKeyedList Copy;
    List.Clone(Copy);
    // The copy equals the original right after Clone, and no longer does once the duplicates are
    // gone.
    EXPECT_TRUE(List.EqualLists(Copy));
    // RemoveDuplicates reports whether it removed anything and leaves the survivors in key order
    // [1, 4, 9]; a second call has nothing to remove and returns false.
    EXPECT_TRUE(List.RemoveDuplicates());
    EXPECT_THAT(List.Keys(), ElementsAre(1, 4, 9));
    EXPECT_FALSE(List.RemoveDuplicates());
    EXPECT_TRUE(List.Unique());
    EXPECT_FALSE(List.EqualLists(Copy));
    EXPECT_EQ(List.MaxValue().Key, 9);
    EXPECT_EQ(List.MinValue().Key, 1);
}

TEST(TRandom, ExactSequence)
{
    TRandom Random;
    // An unseeded generator starts like seed 0; each step is x * 134775813 + 1 modulo 2^32, so 0
    // gives 1 and 1 gives 134775814.
    EXPECT_EQ(Random.Next(), 1u);
    EXPECT_EQ(Random.Next(), 134775814u);
    EXPECT_EQ(Random.Next(), 3698175007u);

    TRandom Same;
    Same.SetSeed(0);
    // NextDouble divides the next value by 2^32, so 1 gives 1 / 4294967296, and the result always
    // stays below 1.
    EXPECT_EQ(Same.NextDouble(), 1 / 4294967296.0);
    EXPECT_EQ(Same.NextInt(1000), 31); // 134775814 / 2^32 * 1000 = 31.38...
    EXPECT_EQ(Same.NextInt(2), 1);     // 3698175007 / 2^32 * 2 = 1.72...

    TRandom Seeded;
    Seeded.SetSeed(0xFFFFFFFF);
    // The product is formed in 64 bits and cut to 32, matching the wrap-around of the generator's
    // own arithmetic.
    EXPECT_EQ(Seeded.Next(), static_cast<std::uint32_t>(0xFFFFFFFFull * 134775813ull + 1));
}

TEST(TRandom, RandomizedValuesStayInRange)
{
    TRandom Random;
    // Randomize gives an unpredictable seed, so only the ranges are checked: NextDouble in [0, 1),
    // NextInt(7) from 0 to 6.
    Random.Randomize();
    for (std::int32_t k = 0; k < 1000; ++k)
    {
        const double Value = Random.NextDouble();
        ASSERT_GE(Value, 0.0);
        ASSERT_LT(Value, 1.0);
        const std::int32_t Int = Random.NextInt(7);
        ASSERT_GE(Int, 0);
        ASSERT_LT(Int, 7);
    }
}
} // namespace
} // namespace hexmoor
