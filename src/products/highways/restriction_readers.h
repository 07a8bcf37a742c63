// SPDX-License-Identifier: MIT
// The readers of the Highways restriction and connecting node files: they walk the GML features
// and hand each one to the network's restriction tables.
#pragma once

#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"
#include "products/highways/gml_walk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hexmoor
{
// The reader of Highways restriction files (ram:RestrictionForVehicles; honours operations).
// A restriction references either a point of a road link (net:element names the link) or a road
// node (net:element names the node, ram:linkReference each road link it applies to; at a
// grade-separated node only the links at the restricted level, such as the road under a low
// bridge). The change rule is keyed on net:element in both forms. Reset() clears the current key
// and links; the run calls it before every file.
class TVehicleRestrictionReader final : public TFeatureReader
{
public:
    TVehicleRestrictionReader(TVehicleRestrictions& Restrictions, TWalkState& Walk,
                              TSupersededIds& Superseded)
        : FRestrictions(Restrictions), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void Reset()
    {
        Key.clear();
        FId.clear();
        FLinkCount = 0;
    }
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
    // The restriction's own identifier, and those of the restrictions each superseded key was
    // replaced or deleted by: the change rule matches updates by the link or node, so an update
    // of one restriction also leaves out the older ones at its place, which are counted.
    std::string FId;
    std::unordered_map<std::string, std::vector<std::string>> FUpdatedIds;
    // The ram:linkReference TOIDs of the feature: the first FLinkCount entries (the strings are
    // reused from feature to feature, so collecting them allocates nothing once warm).
    std::vector<std::string> FLinks;
    std::size_t FLinkCount = 0;
};
// The reader of Highways connecting node files. Without a superseded set (no change-only
// updates) every node is taken, whatever its container; with one it honours operations. Reset()
// runs before the first file and after every flush: it empties the node, the road link and the
// operation.
class TConnectingNodeReader final : public TFeatureReader
{
public:
    TConnectingNodeReader(TTurnRestrictionData& Turns, TWalkState& Walk,
                          TSupersededIds* Superseded = nullptr)
        : FTurns(Turns), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void Reset();
    void OnNode(const TXmlNode&, const TXmlNode&) override {}
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return FSuperseded != nullptr; }

private:
    TTurnRestrictionData& FTurns;
    TWalkState& FWalk;
    TSupersededIds* FSuperseded;
    std::string FRoadLink;
};

// The reader of Highways turn restriction files (honours operations). It has no reset: its
// values start empty and every flush empties the link sequence, the restriction type and the
// qualifiers (ram:exemption and ram:inclusion vehicle types, ram:timeInterval day periods).
class TTurnRestrictionReader final : public TFeatureReader
{
public:
    TTurnRestrictionReader(TTurnRestrictionData& Turns, TWalkState& Walk,
                           TSupersededIds& Superseded)
        : FTurns(Turns), FWalk(Walk), FSuperseded(Superseded)
    {
    }
    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnElement(const TXmlNode& Node) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }

private:
    TTurnRestrictionData& FTurns;
    TWalkState& FWalk;
    TSupersededIds& FSuperseded;
    std::string FType;     // ram:restriction text
    TStringList FSequence; // net:element references in document order
    TTurnQualifiers FQualifiers;
    std::string FSection;      // the depth-4 element the walk is in
    std::string FDays, FTimes; // of the day period being read
    bool FInDayPeriod = false;
    void EndDayPeriod();
};
} // namespace hexmoor
