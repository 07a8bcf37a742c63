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
std::string_view FeatureTypeName(TFeatureType Type)
{
    static constexpr std::array<std::string_view, FeatureTypeCount> Names{
        "Road link", "Path link", "Connecting link", "Ferry link"};
    return Names[static_cast<std::size_t>(Type)];
}

std::string_view DropReasonName(TDropReason Reason)
{
    static constexpr std::array<std::string_view, DropReasonCount> Names{
        "operational state", "form of way (track)", "change-only update", "duplicate link"};
    return Names[static_cast<std::size_t>(Reason)];
}

std::int64_t TFeatureCounts::DroppedTotal() const
{
    return std::accumulate(Dropped.begin(), Dropped.end(), std::int64_t{0});
}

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
    return (Centimetres(P.x) << 36) | (Centimetres(P.y) << 8) |
           (static_cast<std::uint64_t>(Level) & 0xFF);
}
} // namespace

void TConnectivity::AddRecord(const TFloatPoint& From, std::int32_t LevelFrom,
                              const TFloatPoint& To, std::int32_t LevelTo)
{
    FKeys.push_back(EndKey(From, LevelFrom));
    FKeys.push_back(EndKey(To, LevelTo));
}

TConnectivityResult TConnectivity::Result() const
{
    TConnectivityResult Result;
    Result.Records = static_cast<std::int64_t>(FKeys.size() / 2);
    if (FKeys.empty())
        return Result;
    std::vector<std::uint64_t> Sorted(FKeys);
    std::sort(Sorted.begin(), Sorted.end());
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
    const auto Find = [&Parent](std::uint32_t X)
    {
        while (Parent[X] != X)
        {
            Parent[X] = Parent[Parent[X]]; // path halving
            X = Parent[X];
        }
        return X;
    };
    std::vector<std::uint32_t> FromEnd(FKeys.size() / 2);
    for (std::size_t r = 0; r < FromEnd.size(); ++r)
    {
        const std::uint32_t A = Number(FKeys[2 * r]), B = Number(FKeys[2 * r + 1]);
        FromEnd[r] = A;
        ++Degree[A];
        ++Degree[B];
        const std::uint32_t RootA = Find(A), RootB = Find(B);
        if (RootA != RootB)
            Parent[std::max(RootA, RootB)] = std::min(RootA, RootB);
    }
    // Records per part, counted at the part's root.
    std::vector<std::int64_t> Size(Sorted.size(), 0);
    for (const std::uint32_t End : FromEnd)
        ++Size[Find(End)];
    std::vector<std::int64_t> Parts;
    for (const std::int64_t Records : Size)
        if (Records > 0)
            Parts.push_back(Records);
    Result.Parts = static_cast<std::int64_t>(Parts.size());
    const std::size_t Kept = std::min<std::size_t>(Parts.size(), 10);
    std::partial_sort(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(Kept), Parts.end(),
                      std::greater<>());
    Result.Largest.assign(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(Kept));
    Result.DanglingEnds = std::count(Degree.begin(), Degree.end(), 1u);
    return Result;
}
} // namespace hexmoor
