// SPDX-License-Identifier: MIT
// Vehicle restrictions (maximum height, width, weights, length) keyed by the road link they are
// attached to, and their values in a road link record.
#pragma once

#include "network/gml_walk.h"
#include "network/network_options.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hexmoor
{
// Kind of a restriction by the xlink:title of "tn:restrictionType": "maximum height" 1,
// "maximum width" 2, "maximum total weight" 3, "maximum single axle weight" 4, "maximum double
// axle weight" 5, "maximum triple axle weight" 6, "maximum length" 7, anything else 0.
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

    // A restriction of Kind (see RestrictionKind) with Measure in the source unit (metres,
    // tonnes) on road link RoadLink. The smallest value of a kind on a link wins.
    void Add(std::int32_t Kind, const std::string& RoadLink, double Measure);

    // The stored value of Kind (1..7; 0 collects unknown kinds) for Toid in hundredths of the
    // source unit (centimetres, hundredths of a tonne); empty when the link has none.
    std::optional<std::int32_t> StoredValue(std::int32_t Kind, const std::string& Toid) const;

    // Appends the restriction values of a road link record to Line, each preceded by a comma:
    // normal style ",vrHeight,vrWidth,vrWeight,vrWeight1,vrWeight2,vrWeight3,vrLength" (nothing at
    // all when !Present(), as the fields are then not declared), in the unit of
    // Settings.restrictionFormat; ITN style "," + MaxHeightInches(Toid) (also when !Present()).
    void AppendValues(const std::string& Toid, const TNetworkOptions& Settings,
                      std::string& Line) const;
    // The maximum height in whole inches (centimetres / 2.54, truncated); 0 when none.
    std::int32_t MaxHeightInches(const std::string& Toid) const;

private:
    // The values of every kind of one road link, so that a record costs one lookup.
    struct TLinkValues
    {
        std::array<std::int32_t, 8> Values{}; // index = kind
        std::uint8_t Stored = 0;              // bit Kind is set when Values[Kind] holds a value
    };
    using TTable =
        std::unordered_map<std::string, TLinkValues, TCaseInsensitiveHash, TCaseInsensitiveEqual>;

    bool FPresent = false;
    TTable FTable; // RestrictionValues of every kind, by road link
};

// The reader of Highways restriction files (ram:RestrictionForVehicles; honours operations).
// Reset() clears the current key; the run calls it before every file.
class TVehicleRestrictionReader final : public TFeatureReader
{
public:
    TVehicleRestrictionReader(TVehicleRestrictions& Restrictions, TWalkState& Walk,
                              TSupersededIds& Superseded)
        : FRestrictions(Restrictions), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void Reset() { Key.clear(); }
    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }

    std::string Key;       // road link TOID from net:element; cleared after every feature
    double Measure = 0;    // keeps its value until a later feature sets it
    std::int32_t Kind = 0; // idem

private:
    TVehicleRestrictions& FRestrictions;
    TWalkState& FWalk;
    TSupersededIds& FSuperseded;
};
} // namespace hexmoor
