// SPDX-License-Identifier: MIT
// The readers of the four link kinds of the Highways GML. Each collects one feature's properties
// during the walk and, when the feature is complete (Flush), hands it to the network builder.
#pragma once

#include "network/link_values.h"
#include "network/network_builder.h"
#include "products/highways/gml_walk.h"
#include "products/highways/link_id_set.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// What the four readers share: the builder, the walk's state and the gml:posList of the
// feature.
class TLinkReaderBase : public TFeatureReader
{
public:
    TLinkReaderBase(TNetworkBuilder& Network, TWalkState& Walk) : FNetwork(Network), FWalk(Walk) {}

protected:
    // Takes gml:posList text (depth 6); true when Node was the posList.
    bool TakePosList(const TXmlNode& Node, const TXmlNode& Next);
    // Takes the feature's gml:id (FeatureElement at depth 3) and the srsDimension of its
    // gml:posList (depth 6).
    void TakeIdOrDimension(const TXmlNode& Node, std::string_view FeatureElement,
                           std::string_view Name, std::string_view Value);
    // Parses the collected posList into the builder's geometry.
    void ParseGeometry();
    // Empties the identifier, the operation and the posList text.
    void ResetCommon();

    TNetworkBuilder& FNetwork;
    TWalkState& FWalk;
    std::string FPosList; // gml:posList text of the feature
};

// highway:RoadLink. Honours change operations; stops the walk once the layer is full.
class TRoadLinkReader final : public TLinkReaderBase
{
public:
    // Taken (optional, for a stage whose files span several themes): the links taken from
    // earlier files; a link the change rule admits again is skipped and counted there.
    TRoadLinkReader(TNetworkBuilder& Network, TWalkState& Walk, TSupersededIds& Superseded,
                    TLinkIdSet* Taken = nullptr)
        : TLinkReaderBase(Network, Walk), FSuperseded(Superseded), FTaken(Taken)
    {
    }
    // ResetRoadLink: before the first road link file and after every flush. Leaves the
    // geometry's dimension alone.
    void Reset();

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }
    bool StopRequested() const override { return FNetwork.LayerIsFull(); }

private:
    TSupersededIds& FSuperseded;
    TLinkIdSet* FTaken;
    TRoadLinkProperties FLink;
};

// highway:PathLink. Without a superseded set (a stage without change-only updates) every path
// feature is written, whatever its container; with one it honours change operations.
class TPathLinkReader final : public TLinkReaderBase
{
public:
    TPathLinkReader(TNetworkBuilder& Network, TWalkState& Walk,
                    TSupersededIds* Superseded = nullptr)
        : TLinkReaderBase(Network, Walk), FSuperseded(Superseded)
    {
    }
    void Reset(); // ResetPathLink

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return FSuperseded != nullptr; }

private:
    TSupersededIds* FSuperseded;
    TPathLinkProperties FLink;
};

// highway:ConnectingLink. Honours change operations when given a superseded set, as path links.
class TConnectingLinkReader final : public TLinkReaderBase
{
public:
    TConnectingLinkReader(TNetworkBuilder& Network, TWalkState& Walk,
                          TSupersededIds* Superseded = nullptr)
        : TLinkReaderBase(Network, Walk), FSuperseded(Superseded)
    {
    }
    // ResetConnectingLink. The connecting node is not reset: a link without
    // highway:connectingNode uses the node of the previous one.
    void Reset();

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return FSuperseded != nullptr; }

private:
    TSupersededIds* FSuperseded;
    std::string FNode; // connecting node TOID
};

// hwtn:FerryLink. Honours change operations; stops the walk once the layer is full.
class TFerryLinkReader final : public TLinkReaderBase
{
public:
    // Taken: as for road links.
    TFerryLinkReader(TNetworkBuilder& Network, TWalkState& Walk, TSupersededIds& Superseded,
                     TLinkIdSet* Taken = nullptr)
        : TLinkReaderBase(Network, Walk), FSuperseded(Superseded), FTaken(Taken)
    {
    }
    void Reset(); // ResetFerryLink

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }
    bool StopRequested() const override { return FNetwork.LayerIsFull(); }

private:
    TSupersededIds& FSuperseded;
    TLinkIdSet* FTaken;
    bool FVehicular = false;
};
} // namespace hexmoor
