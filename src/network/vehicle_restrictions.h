// SPDX-License-Identifier: MIT
// Vehicle restrictions (maximum height, width, weights, length) keyed by the road links they
// apply to, and their values in a road link record.
#pragma once

#include "network/network_options.h"
#include "network/toid_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Kind of a restriction by its type as the products name it: "maximum height" 1, "maximum width"
// 2, "maximum total weight" 3, "maximum single axle weight" 4, "maximum double axle weight" 5,
// "maximum triple axle weight" 6, "maximum length" 7, anything else 0.
std::int32_t RestrictionKind(std::string_view Text);

// The restriction tables of one run.
class TVehicleRestrictions
{
public:
    TVehicleRestrictions() = default;
    TVehicleRestrictions(const TVehicleRestrictions&) = delete;
    TVehicleRestrictions& operator=(const TVehicleRestrictions&) = delete;

    // Called when the product holds restrictions at all: the layer gets the restriction fields.
    void SetPresent() { FPresent = true; }
    // restrictionsPresent: the product holds restrictions.
    bool Present() const { return FPresent; }

    // One restriction of Kind (see RestrictionKind) with Measure in the source unit (metres,
    // tonnes) on every road link of RoadLinks: one link for a restriction at a point of a link,
    // the links it names for one at a road node. The smallest value of a kind on a link wins.
    void Add(std::int32_t Kind, std::span<const std::string> RoadLinks, double Measure);
    void Add(std::int32_t Kind, const std::string& RoadLink, double Measure)
    {
        Add(Kind, std::span<const std::string>(&RoadLink, 1), Measure);
    }

    // Records of road link Toid were written (the network builder says so after each link).
    // Returns whether some restriction applies to the link.
    bool NoteWritten(std::string_view Toid);
    // How many restrictions were added.
    std::int32_t RestrictionCount() const
    {
        return static_cast<std::int32_t>(FRestrictionEnds.size());
    }
    // A restriction was left out because a change-only update of another restriction at its
    // place (the link or node they apply to) superseded the place: a product that matches
    // updates by place says so for the report.
    void NoteLeftOutByUpdateAtTheirPlace() { ++FLeftOutByUpdateAtTheirPlace; }
    std::int32_t LeftOutByUpdateAtTheirPlace() const { return FLeftOutByUpdateAtTheirPlace; }
    // The restrictions added none of whose road links has had a record written: a run counts
    // them after the link stages, for its summary.
    std::int32_t RestrictionsWithoutRecord() const;

    // The stored value of Kind (1..7; 0 collects unknown kinds) for Toid in hundredths of the
    // source unit (centimetres, hundredths of a tonne), truncated after removing floating-point
    // error (2.3 m is 230, 2.295 m is 229); empty when the link has none.
    std::optional<std::int32_t> StoredValue(std::int32_t Kind, std::string_view Toid) const;

    // Appends the restriction values of a road link record to Line, each preceded by a comma:
    // normal style ",vrHeight,vrWidth,vrWeight,vrWeight1,vrWeight2,vrWeight3,vrLength" (nothing at
    // all when !Present(), as the fields are then not declared), in the unit of
    // Settings.restrictionFormat; ITN style "," + MaxHeightInches(Toid) (also when !Present()).
    void AppendValues(std::string_view Toid, const TNetworkOptions& Settings,
                      std::string& Line) const;
    // The maximum height in whole inches (centimetres / 2.54, truncated as StoredValue); 0 when
    // none.
    std::int32_t MaxHeightInches(std::string_view Toid) const;

    // The bytes the tables hold, and the road links they hold values for.
    std::size_t MemoryBytes() const;
    std::size_t LinkCount() const { return FLinks.size(); }

private:
    // The values of every kind of one road link, so that a record costs one lookup.
    struct TLinkValues
    {
        std::array<std::int32_t, 8> Values{}; // index = kind
        std::uint8_t Stored = 0;              // bit Kind is set when Values[Kind] holds a value
        bool Written = false;                 // a record of the link was written
    };
    // The values of Toid, or nullptr.
    const TLinkValues* Find(std::string_view Toid) const;

    bool FPresent = false;
    std::int32_t FLeftOutByUpdateAtTheirPlace = 0;
    TToidMap<std::uint32_t, true> FTable; // road link -> index + 1 in FLinks
    std::vector<TLinkValues> FLinks;      // RestrictionValues of every kind, by road link
    // The links of every restriction added, one run after the other (indexes in FLinks), and
    // where each restriction's run ends.
    std::vector<std::uint32_t> FRestrictionLinks;
    std::vector<std::size_t> FRestrictionEnds;
};
} // namespace hexmoor
