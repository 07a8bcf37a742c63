// SPDX-License-Identifier: MIT
// The names of feature types and drop reasons, the text counts, and the connectivity of the written
// records (ends joined by point and level).
#include "network/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace hexmoor
{
// The enum value is used as the index, so the order of Names must follow the order of
// TFeatureType.
std::string_view FeatureTypeName(TFeatureType Type)
{
    static constexpr std::array<std::string_view, FeatureTypeCount> Names{
        "Road link", "Path link", "Connecting link", "Ferry link"};
    return Names[static_cast<std::size_t>(Type)];
}

// As with FeatureTypeName, the order of Names must follow the order of TDropReason.
std::string_view DropReasonName(TDropReason Reason)
{
    static constexpr std::array<std::string_view, DropReasonCount> Names{
        "operational state", "form of way (track)", "change-only update", "duplicate link"};
    return Names[static_cast<std::size_t>(Reason)];
}

std::int64_t TFeatureCounts::DroppedTotal() const
{
    // Starting from std::int64_t{0} makes the sum 64-bit.
    return std::accumulate(Dropped.begin(), Dropped.end(), std::int64_t{0});
}

// A linear search over the distinct texts. A text already counted only increments its count. A new
// text is appended with count 1, which keeps the items in first-met order.
void TTextCounts::Add(std::string_view Text)
{
    for (auto& [Name, Count] : FItems)
        if (Name == Text)
        {
            ++Count;
            return;
        }
    FItems.emplace_back(std::string(Text), 1);
}

namespace
{
// A record end as one integer: x and y in centimetres (28 bits each, enough for 2 600 km) and
// the grade separation level (8 bits).
std::uint64_t EndKey(const TFloatPoint& P, std::int32_t Level)
{
    constexpr std::uint64_t Mask28 = (std::uint64_t{1} << 28) - 1;
    const auto Centimetres = [](double Metres)
    { return static_cast<std::uint64_t>(std::llround(Metres * 100.0)) & Mask28; };
    // Bit layout: x in bits 36–63, y in bits 8–35, level in bits 0–7. For example, x = 123456.78 m
    // becomes 12345678 cm, well under the 28-bit limit of 268435455 cm. A level of -1 is masked to
    // 0xFF.
    return (Centimetres(P.x) << 36) | (Centimetres(P.y) << 8) |
           (static_cast<std::uint64_t>(Level) & 0xFF);
}

// The point of an end key, in metres.
TFloatPoint EndPoint(std::uint64_t Key)
{
    constexpr std::uint64_t Mask28 = (std::uint64_t{1} << 28) - 1;
    // This reverses EndKey for the point only. The level is dropped, and the coordinates come back
    // rounded to the centimetre.
    return {static_cast<double>(Key >> 36) / 100.0,
            static_cast<double>((Key >> 8) & Mask28) / 100.0};
}
} // namespace

void TConnectivity::AddRecord(const TFloatPoint& From, std::int32_t LevelFrom,
                              const TFloatPoint& To, std::int32_t LevelTo, std::string_view Link)
{
    // Keys are pushed in from/to pairs, and Result relies on record r's ends sitting at 2r and
    // 2r+1.
    FKeys.push_back(EndKey(From, LevelFrom));
    FKeys.push_back(EndKey(To, LevelTo));
    FLinks.append(Link);
    // FLinkEnds holds cumulative end offsets, so record r's link is FLinks[FLinkEnds[r-1],
    // FLinkEnds[r]), with 0 as the start for r = 0.
    FLinkEnds.push_back(static_cast<std::uint32_t>(FLinks.size()));
}

TConnectivityResult TConnectivity::Result() const
{
    TConnectivityResult Result;
    Result.Records = static_cast<std::int64_t>(FKeys.size() / 2);
    // Returning early on no records leaves every count at zero. It also keeps max_element below
    // from being applied to an empty Roots.
    if (FKeys.empty())
        return Result;
    std::vector<std::uint64_t> Sorted(FKeys);
    std::sort(Sorted.begin(), Sorted.end());
    // After sort and unique, each distinct end's number is its index in Sorted, and Number finds
    // it with lower_bound.
    Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
    Result.Ends = static_cast<std::int64_t>(Sorted.size());
    const auto Number = [&Sorted](std::uint64_t Key)
    {
        return static_cast<std::uint32_t>(std::lower_bound(Sorted.begin(), Sorted.end(), Key) -
                                          Sorted.begin());
    };
    std::vector<std::uint32_t> Parent(Sorted.size());
    std::iota(Parent.begin(), Parent.end(), 0u);
    std::vector<std::uint32_t> Degree(Sorted.size(), 0);
    // The union below attaches the larger root to the smaller one, so a root is always the
    // smallest end number in its part.
    const auto Find = [&Parent](std::uint32_t X)
    {
        while (Parent[X] != X)
        {
            Parent[X] = Parent[Parent[X]]; // path halving
            X = Parent[X];
        }
        return X;
    };
    // FromEnd keeps each record's from-end so its part can still be found after all unions.
    std::vector<std::uint32_t> FromEnd(FKeys.size() / 2);
    for (std::size_t r = 0; r < FromEnd.size(); ++r)
    {
        const std::uint32_t A = Number(FKeys[2 * r]), B = Number(FKeys[2 * r + 1]);
        FromEnd[r] = A;
        ++Degree[A];
        // A record whose two ends share one key adds 2 to that end's degree, so it does not count
        // as dangling.
        ++Degree[B];
        const std::uint32_t RootA = Find(A), RootB = Find(B);
        if (RootA != RootB)
            Parent[std::max(RootA, RootB)] = std::min(RootA, RootB);
    }
    // Records per part, counted at the part's root.
    std::vector<std::int64_t> Size(Sorted.size(), 0);
    // Every record is counted once, at the root of its from-end.
    for (const std::uint32_t End : FromEnd)
        ++Size[Find(End)];
    std::vector<std::int64_t> Parts;
    for (const std::int64_t Records : Size)
        if (Records > 0)
            Parts.push_back(Records);
    Result.Parts = static_cast<std::int64_t>(Parts.size());
    // Only the ten largest part sizes are sorted (descending) and kept; Parts still counts them
    // all.
    const std::size_t Kept = std::min<std::size_t>(Parts.size(), 10);
    std::partial_sort(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(Kept), Parts.end(),
                      std::greater<>());
    Result.Largest.assign(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(Kept));
    // A dangling end is reached by exactly one record end.
    Result.DanglingEnds = std::count(Degree.begin(), Degree.end(), 1u);

    // The largest part (the first written among equals), the others with their first links, and
    // the dangling ends of the largest.
    std::vector<std::int64_t> PartOfRoot(Sorted.size(), -1);
    std::vector<std::uint32_t> Roots; // in the order their first record was written
    // Roots are numbered in the order their first record was written. PartOfRoot maps a root to
    // that number.
    for (std::size_t r = 0; r < FromEnd.size(); ++r)
        if (const std::uint32_t Root = Find(FromEnd[r]); PartOfRoot[Root] < 0)
        {
            PartOfRoot[Root] = static_cast<std::int64_t>(Roots.size());
            Roots.push_back(Root);
        }
    // max_element returns the first of several equal maxima, so the earliest-written part wins a
    // tie.
    const std::uint32_t LargestRoot =
        *std::max_element(Roots.begin(), Roots.end(),
                          [&Size](std::uint32_t A, std::uint32_t B) { return Size[A] < Size[B]; });
    std::vector<TConnectedPart> Others(Roots.size());
    for (std::size_t r = 0; r < FromEnd.size(); ++r)
    {
        const std::uint32_t Root = Find(FromEnd[r]);
        TConnectedPart& Part = Others[static_cast<std::size_t>(PartOfRoot[Root])];
        // At is the from-end of the part's first written record.
        if (Part.Records++ == 0)
            Part.At = EndPoint(FKeys[2 * r]);
        if (Part.FirstLinks.size() < PartLinksNamed && r < FLinkEnds.size())
        {
            // Up to PartLinksNamed distinct, non-empty links are collected per part, taken in
            // written order.
            const std::uint32_t Begin = r == 0 ? 0 : FLinkEnds[r - 1];
            const std::string Link = FLinks.substr(Begin, FLinkEnds[r] - Begin);
            if (!Link.empty() && std::find(Part.FirstLinks.begin(), Part.FirstLinks.end(), Link) ==
                                     Part.FirstLinks.end())
                Part.FirstLinks.push_back(Link);
        }
    }
    // The largest part is removed first. stable_sort then keeps written order among parts of equal
    // size.
    Others.erase(Others.begin() + PartOfRoot[LargestRoot]);
    std::stable_sort(Others.begin(), Others.end(),
                     [](const TConnectedPart& A, const TConnectedPart& B)
                     { return A.Records > B.Records; });
    Result.OtherParts = std::move(Others);
    // Sorted ascends by key, and x occupies the top bits, so these ends come out west to east,
    // then south to north.
    for (std::size_t e = 0; e < Sorted.size(); ++e) // sorted by easting first
        if (Degree[e] == 1 && Find(static_cast<std::uint32_t>(e)) == LargestRoot)
            Result.LargestPartDanglingEnds.push_back(EndPoint(Sorted[e]));
    return Result;
}
} // namespace hexmoor
