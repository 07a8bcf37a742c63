// SPDX-License-Identifier: MIT
// Array lists of items held by value: TBaseList, which grows as items are stored, and
// TBaseListSort, which adds sorting, searching and duplicate removal by the concrete class's
// comparisons.
#pragma once

#include "support/kelvo_random.h"
#include "support/kelvo_types.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace hexmoor
{
// A growable array list holding items by value. Slots at and beyond Count() keep stale or
// default values. Object items (pointers) are never destroyed by the list. Index arguments are
// not range-checked beyond what the growth rules define; callers keep them inside [0, Count).
template <typename T> class TBaseList
{
public:
    TBaseList() = default;
    TBaseList(const TBaseList&) = default;
    TBaseList& operator=(const TBaseList&) = default;
    virtual ~TBaseList() = default;

    const T& GetItem(std::int32_t Index) const { return FList[static_cast<std::size_t>(Index)]; }
    const T& operator[](std::int32_t Index) const { return GetItem(Index); }
    const T& First() const { return GetItem(0); }
    const T& Last() const { return GetItem(FCount - 1); }
    std::int32_t Count() const { return FCount; }
    std::int32_t Capacity() const { return FCapacity; }
    bool IsEmpty() const { return FCount == 0; }

    // Stores at Index; an Index beyond the capacity or the count grows both.
    virtual void SetItem(std::int32_t Index, const T& Item)
    {
        if (Index >= FCapacity)
            SetCapacity(CapacityFor(Index));
        Slot(Index) = Item;
        if (Index >= FCount)
            FCount = Index + 1;
    }

    // Appends; returns the index of the new item.
    virtual std::int32_t Add(const T& Item)
    {
        if (FCount == FCapacity)
            Grow();
        Slot(FCount) = Item;
        return FCount++;
    }

    virtual void Insert(std::int32_t Index, const T& Item)
    {
        if (Index >= FCapacity)
            SetCapacity(CapacityFor(Index));
        else if (FCount == FCapacity)
            Grow();
        if (Index < FCount)
        {
            for (std::int32_t k = FCount; k > Index; --k)
                Slot(k) = std::move(Slot(k - 1));
            ++FCount;
        }
        else
            FCount = Index + 1;
        Slot(Index) = Item;
    }

    // Fisher-Yates with a freshly randomized generator.
    virtual void Shuffle()
    {
        TRandom Random;
        Random.Randomize();
        for (std::int32_t i = FCount - 1; i >= 1; --i)
        {
            const std::int32_t j = Random.NextInt(i + 1);
            if (j != i)
                std::swap(Slot(i), Slot(j));
        }
    }

    void Delete(std::int32_t Index)
    {
        --FCount;
        for (std::int32_t k = Index; k < FCount; ++k)
            Slot(k) = std::move(Slot(k + 1));
    }

    T Extract(std::int32_t Index)
    {
        T Item = GetItem(Index);
        Delete(Index);
        return Item;
    }

    void Clear()
    {
        FList.clear();
        FList.shrink_to_fit();
        FCapacity = 0;
        FCount = 0;
    }

    void Swap(std::int32_t index1, std::int32_t index2) { std::swap(Slot(index1), Slot(index2)); }

    // Reverses the order of all items.
    void Swap()
    {
        for (std::int32_t k = 0; k < FCount / 2; ++k)
            Swap(k, FCount - 1 - k);
    }

    // Makes Target an item-by-item copy with the same capacity and count.
    void Clone(TBaseList<T>& Target) const
    {
        Target.FList = FList;
        Target.FCapacity = FCapacity;
        Target.FCount = FCount;
    }

    // Resizes the slots to exactly Value (new slots default-initialised); a negative value does
    // nothing; a value below the count cuts the count.
    void SetCapacity(std::int32_t Value)
    {
        if (Value < 0)
            return;
        FList.resize(static_cast<std::size_t>(Value));
        FCapacity = Value;
        if (FCount > Value)
            FCount = Value;
    }

protected:
    T& Slot(std::int32_t Index) { return FList[static_cast<std::size_t>(Index)]; }

    // Growth step of a full list: +4 up to 8, +16 up to 64, then a quarter.
    void Grow()
    {
        std::int32_t Delta;
        if (FCapacity > 64)
            Delta = FCapacity / 4;
        else if (FCapacity > 8)
            Delta = 16;
        else
            Delta = 4;
        SetCapacity(FCapacity + Delta);
    }

    // The smallest multiple of 32 above Index.
    static std::int32_t CapacityFor(std::int32_t Index) { return (Index + 32) / 32 * 32; }

    std::int32_t FCapacity = 0;
    std::int32_t FCount = 0;
    std::vector<T> FList; // FCapacity slots
};

// A list whose order is defined by IsEqual, IsLess and IsGreater of the concrete class. It
// tracks whether its items are known to be ascending (Sorted), and can remember where each item
// stood before the last full sort (ReverseIndex, GetReverse).
template <typename T> class TBaseListSort : public TBaseList<T>
{
    using Base = TBaseList<T>;

public:
    void SetItem(std::int32_t Index, const T& Item) override
    {
        Base::SetItem(Index, Item);
        CheckOrderAt(Index);
    }

    std::int32_t Add(const T& Item) override
    {
        if (!FAllowDuplicates && IndexOf(Item) >= 0)
            return -1;
        const std::int32_t Index = Base::Add(Item);
        if (FSorted && this->FCount > 1 && IsLess(Item, this->GetItem(this->FCount - 2)))
            ClearSorted();
        if (!FAllowDuplicates)
            Sort();
        return Index;
    }

    void Insert(std::int32_t Index, const T& Item) override
    {
        Base::Insert(Index, Item);
        CheckOrderAt(Index);
    }

    void Shuffle() override
    {
        Base::Shuffle();
        ClearSorted();
    }

    virtual bool IsEqual(const T& a, const T& b) const = 0;
    virtual bool IsLess(const T& a, const T& b) const = 0;
    virtual bool IsGreater(const T& a, const T& b) const = 0;

    // Quicksort (not stable). Skipped when already sorted, unless the reverse index is wanted
    // and out of date.
    void Sort()
    {
        const std::int32_t Count = this->FCount;
        if (FSorted && !(FReverseIndex && FReverseList.size() != static_cast<std::size_t>(Count)))
            return;
        if (FReverseIndex)
        {
            FReverseList.resize(static_cast<std::size_t>(Count));
            for (std::int32_t k = 0; k < Count; ++k)
                FReverseList[static_cast<std::size_t>(k)] = k;
        }
        if (Count > 1)
            QuickSort(0, Count - 1);
        FSorted = true;
        FSelectionSorted = Count;
    }

    void SelectionSort() { SelectionSortN(this->FCount); }

    // Puts the N next-smallest items in final order after the SelectionSorted() prefix.
    void SelectionSortN(std::int32_t N)
    {
        const std::int32_t Count = this->FCount;
        for (std::int32_t Round = 0; Round < N && FSelectionSorted < Count; ++Round)
        {
            std::int32_t Smallest = FSelectionSorted;
            for (std::int32_t k = FSelectionSorted + 1; k < Count; ++k)
                if (IsLess(this->GetItem(k), this->GetItem(Smallest)))
                    Smallest = k;
            if (Smallest != FSelectionSorted)
                Exchange(Smallest, FSelectionSorted);
            ++FSelectionSorted;
        }
        if (FSelectionSorted >= Count)
            FSorted = true;
    }

    // Binary search when sorted (any one of equal items), else the first equal item; -1 if none.
    std::int32_t IndexOf(const T& Item) const
    {
        if (FSorted)
        {
            std::int32_t lo = 0;
            std::int32_t hi = this->FCount - 1;
            while (lo <= hi)
            {
                const std::int32_t mid = (lo + hi) / 2;
                if (IsEqual(this->GetItem(mid), Item))
                    return mid;
                if (IsGreater(this->GetItem(mid), Item))
                    hi = mid - 1;
                else
                    lo = mid + 1;
            }
            return -1;
        }
        for (std::int32_t k = 0; k < this->FCount; ++k)
            if (IsEqual(this->GetItem(k), Item))
                return k;
        return -1;
    }

    bool EqualLists(const TBaseListSort<T>& Other) const
    {
        if (Other.Count() != this->FCount)
            return false;
        for (std::int32_t k = 0; k < this->FCount; ++k)
            if (!IsEqual(Other.GetItem(k), this->GetItem(k)))
                return false;
        return true;
    }

    // The greatest item; the earliest of equal greatest ones when unsorted.
    const T& MaxValue() const
    {
        if (FSorted)
            return this->Last();
        std::int32_t Best = 0;
        for (std::int32_t k = 1; k < this->FCount; ++k)
            if (IsGreater(this->GetItem(k), this->GetItem(Best)))
                Best = k;
        return this->GetItem(Best);
    }

    // The smallest item; the earliest of equal smallest ones when unsorted.
    const T& MinValue() const
    {
        if (FSorted)
            return this->First();
        std::int32_t Best = 0;
        for (std::int32_t k = 1; k < this->FCount; ++k)
            if (IsLess(this->GetItem(k), this->GetItem(Best)))
                Best = k;
        return this->GetItem(Best);
    }

    // Sorts, then deletes every item equal to its predecessor; true when any was deleted.
    bool RemoveDuplicates()
    {
        Sort();
        bool Removed = false;
        for (std::int32_t k = this->FCount - 1; k >= 1; --k)
            if (IsEqual(this->GetItem(k), this->GetItem(k - 1)))
            {
                this->Delete(k);
                Removed = true;
            }
        return Removed;
    }

    // Sorts, then true when no two neighbours are equal.
    bool Unique()
    {
        Sort();
        for (std::int32_t k = 1; k < this->FCount; ++k)
            if (IsEqual(this->GetItem(k), this->GetItem(k - 1)))
                return false;
        return true;
    }

    // Where the item now at Index stood before the last full sort; -1 when unknown.
    std::int32_t GetReverse(std::int32_t Index) const
    {
        if (Index < 0 || static_cast<std::size_t>(Index) >= FReverseList.size())
            return -1;
        return FReverseList[static_cast<std::size_t>(Index)];
    }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value) { FSorted = Value; }
    bool ReverseIndex() const { return FReverseIndex; }
    void SetReverseIndex(bool Value) { FReverseIndex = Value; }
    bool AllowDuplicates() const { return FAllowDuplicates; }
    void SetAllowDuplicates(bool Value) { FAllowDuplicates = Value; }
    std::int32_t SelectionSorted() const { return FSelectionSorted; }

protected:
    void ClearSorted()
    {
        FSorted = false;
        FSelectionSorted = 0;
    }

    // Clears Sorted when the item at p is out of order with a neighbour.
    void CheckOrderAt(std::int32_t p)
    {
        if (!FSorted)
            return;
        if ((p > 0 && IsGreater(this->GetItem(p - 1), this->GetItem(p))) ||
            (p < this->FCount - 1 && IsGreater(this->GetItem(p), this->GetItem(p + 1))))
            ClearSorted();
    }

    // Exchanges two items through SetItem, as subclasses may watch stores.
    void Exchange(std::int32_t i, std::int32_t j)
    {
        const T Item = this->GetItem(i);
        SetItem(i, this->GetItem(j));
        SetItem(j, Item);
    }

    // Hoare partition around the middle item.
    void QuickSort(std::int32_t lo, std::int32_t hi)
    {
        std::int32_t i;
        do
        {
            const T Pivot = this->GetItem(lo + (hi - lo) / 2);
            i = lo;
            std::int32_t j = hi;
            do
            {
                while (IsLess(this->GetItem(i), Pivot))
                    ++i;
                while (IsGreater(this->GetItem(j), Pivot))
                    --j;
                if (i <= j)
                {
                    if (i != j)
                    {
                        Exchange(i, j);
                        if (FReverseIndex)
                            std::swap(FReverseList[static_cast<std::size_t>(i)],
                                      FReverseList[static_cast<std::size_t>(j)]);
                    }
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (lo < j)
                QuickSort(lo, j);
            lo = i;
        } while (i < hi);
    }

    TIntegerArray FReverseList;
    bool FSorted = true;
    bool FReverseIndex = false;
    bool FAllowDuplicates = true;
    std::int32_t FSelectionSorted = 0;
};
} // namespace hexmoor
