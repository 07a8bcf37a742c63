// SPDX-License-Identifier: MIT
// The vehicle restriction table: values kept in hundredths per road link and kind, written in the
// run's restriction format (in ITN style, the height in inches).
#include "network/vehicle_restrictions.h"

#include "support/kelvo_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hexmoor
{
namespace
{
// Kind numbers as RestrictionKind gives them: height is the first entry of its table and length
// the seventh.
constexpr std::int32_t KindHeight = 1;
constexpr std::int32_t KindLength = 7;

// A quotient of decimal values (2.3 * 100, 254 / 2.54) can land a hair below the whole number it
// stands for; this much is added away from zero before truncating, so 2.3 m gives 230 cm while a
// real 2.295 m still gives 229.
constexpr double TruncationTolerance = 1e-6;

// Value truncated towards zero after the tolerance above.
double TruncateDecimal(double Value)
{
    // Negative values move the other way: -2.3 * 100 is about -229.99999999999997, becomes
    // -230.000001 and truncates to -230.
    return std::trunc(Value + std::copysign(TruncationTolerance, Value));
}

// Hundredths of the measure, truncated towards zero; kept inside int32 whatever the file says.
std::int32_t Hundredths(double Measure)
{
    // The lower test is written as "not greater" so that NaN fails it too; NaN then gives 0, and
    // anything at or below the int32 minimum (minus infinity included) is clamped to it. A huge
    // measure such as 1e8 m gives 1e10 hundredths and is clamped to 2147483647.
    const double Value = TruncateDecimal(Measure * 100);
    if (!(Value > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
        return std::isnan(Value) ? 0 : std::numeric_limits<std::int32_t>::min();
    if (Value > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(Value);
}
} // namespace

// Linear search of the seven texts; the kind is the 1-based position of the match. The match is
// exact and case-sensitive, so "Maximum Height" gives 0.
std::int32_t RestrictionKind(std::string_view Text)
{
    static constexpr std::string_view Kinds[] = {"maximum height",
                                                 "maximum width",
                                                 "maximum total weight",
                                                 "maximum single axle weight",
                                                 "maximum double axle weight",
                                                 "maximum triple axle weight",
                                                 "maximum length"};
    for (std::int32_t Kind = 1; Kind <= 7; ++Kind)
        if (Text == Kinds[Kind - 1])
            return Kind;
    return 0;
}

void TVehicleRestrictions::Add(std::int32_t Kind, std::span<const std::string> RoadLinks,
                               double Measure)
{
    // Folding out-of-range kinds into 0 keeps the index inside the eight slots of Values and the
    // shift inside the uint8 mask (1 << 7 is 128).
    if (Kind < 0 || Kind > 7)
        Kind = 0; // unknown kinds are collected apart
    const std::int32_t Value = Hundredths(Measure);
    const auto Bit = static_cast<std::uint8_t>(1U << Kind);
    for (const std::string& RoadLink : RoadLinks)
    {
        // A new link gets the vector's size after emplace_back, its position + 1, which is why
        // every read subtracts 1.
        const auto [Index, Inserted] = FTable.TryEmplace(RoadLink);
        if (Inserted)
        {
            FLinks.emplace_back();
            *Index = static_cast<std::uint32_t>(FLinks.size());
        }
        TLinkValues& Link = FLinks[*Index - 1];
        // The smallest value of a kind wins.
        if ((Link.Stored & Bit) == 0 || Value < Link.Values[static_cast<std::size_t>(Kind)])
            Link.Values[static_cast<std::size_t>(Kind)] = Value;
        Link.Stored |= Bit;
        // Each restriction's links run one after the other in FRestrictionLinks, and
        // FRestrictionEnds keeps the end offset of each run: a restriction on two links and then
        // one on a third give links [a, b, c] and ends [2, 3]. A link named twice in RoadLinks is
        // appended twice.
        FRestrictionLinks.push_back(*Index - 1);
    }
    FRestrictionEnds.push_back(FRestrictionLinks.size());
}

const TVehicleRestrictions::TLinkValues* TVehicleRestrictions::Find(std::string_view Toid) const
{
    // Skips the lookup when no value has been stored.
    if (FLinks.empty())
        return nullptr;
    const std::uint32_t* Index = FTable.Find(Toid);
    return Index == nullptr ? nullptr : &FLinks[*Index - 1];
}

bool TVehicleRestrictions::NoteWritten(std::string_view Toid)
{
    const TLinkValues* Link = Find(Toid);
    if (Link == nullptr)
        return false;
    // Find hands out a const pointer; its offset from the vector's start gives back the index for
    // the write.
    FLinks[static_cast<std::size_t>(Link - FLinks.data())].Written = true;
    return true;
}

std::size_t TVehicleRestrictions::MemoryBytes() const
{
    return FTable.MemoryBytes() + FLinks.capacity() * sizeof(TLinkValues) +
           FRestrictionLinks.capacity() * sizeof(std::uint32_t) +
           FRestrictionEnds.capacity() * sizeof(std::size_t);
}

std::int32_t TVehicleRestrictions::RestrictionsWithoutRecord() const
{
    std::int32_t Count = 0;
    std::size_t Begin = 0;
    // Each end closes the run that began where the previous one ended. A restriction added with no
    // links has an empty run, and none_of is true on it, so it is counted.
    for (const std::size_t End : FRestrictionEnds)
    {
        const auto First = FRestrictionLinks.begin() + static_cast<std::ptrdiff_t>(Begin);
        const auto Last = FRestrictionLinks.begin() + static_cast<std::ptrdiff_t>(End);
        if (std::none_of(First, Last, [this](std::uint32_t Link) { return FLinks[Link].Written; }))
            ++Count;
        Begin = End;
    }
    return Count;
}

std::optional<std::int32_t> TVehicleRestrictions::StoredValue(std::int32_t Kind,
                                                              std::string_view Toid) const
{
    if (Kind < 0 || Kind > 7)
        return std::nullopt;
    const TLinkValues* Link = Find(Toid);
    if (Link == nullptr || (Link->Stored & (1U << Kind)) == 0)
        return std::nullopt;
    return Link->Values[static_cast<std::size_t>(Kind)];
}

void TVehicleRestrictions::AppendValues(std::string_view Toid, const TNetworkOptions& Settings,
                                        std::string& Line) const
{
    // ITN style writes its single field even when no restriction was ever added; it gives 0 then.
    if (Settings.itnStyle)
    {
        Line += ',';
        Line += std::to_string(MaxHeightInches(Toid));
        return;
    }
    if (!FPresent)
        return;
    const TLinkValues* const Link = Find(Toid);
    // Kinds 1 to 7 in field order; slot 0, the unknown kinds, is never written.
    for (std::int32_t Kind = 1; Kind <= 7; ++Kind)
    {
        Line += ',';
        if (Link == nullptr || (Link->Stored & (1U << Kind)) == 0)
        {
            Line += '0';
            continue;
        }
        const std::int32_t Stored = Link->Values[static_cast<std::size_t>(Kind)];
        if (Settings.restrictionFormat == TRestrictionFormat::Metric)
            AppendFloat2Str(Line, Stored / 100.0);
        else
        {
            const bool Metres = Kind == 1 || Kind == 2 || Kind == KindLength;
            // Integer division truncates: 230 cm gives 23 dm, 750 hundredths of a tonne give 15
            // half tonnes.
            Line += std::to_string(Metres ? Stored / 10 : Stored / 50); // dm or half tonnes
        }
    }
}

std::int32_t TVehicleRestrictions::MaxHeightInches(std::string_view Toid) const
{
    const std::optional<std::int32_t> Height = StoredValue(KindHeight, Toid);
    // 230 cm / 2.54 is 90.55, so 90 inches; 254 cm gives 100 even when the quotient lands a hair
    // below it.
    return Height ? static_cast<std::int32_t>(TruncateDecimal(*Height / 2.54)) : 0;
}
} // namespace hexmoor
