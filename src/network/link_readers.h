// SPDX-License-Identifier: MIT
#pragma once

// The readers of the four link kinds. Each collects one feature's properties during the walk and,
// when the feature is complete (Flush), writes its records to the "highways" layer: one record per
// link, or one per piece where a road link is split at connecting links or a link closes on
// itself. Every record takes the next RecordCounter value as its ID.

#include "network/gml_walk.h"
#include "network/link_values.h"
#include "network/network_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// What the four readers share: the context, the gml:posList of the feature and the buffers of
// the records they write.
class TLinkReaderBase : public TFeatureReader
{
public:
    explicit TLinkReaderBase(TNetworkContext& Context) : FContext(Context) {}

protected:
    // Takes gml:posList text (depth 6); true when Node was the posList.
    bool TakePosList(const TXmlNode& Node, const TXmlNode& Next);
    // Takes the feature's gml:id (FeatureElement at depth 3) and the srsDimension of its
    // gml:posList (depth 6).
    void TakeIdOrDimension(const TXmlNode& Node, std::string_view FeatureElement,
                           std::string_view Name, std::string_view Value);
    // Parses the collected posList into the context's geometry. Throws EConvertError naming the
    // link ("Road", "Path", ... link TOID) when it has fewer than two vertices.
    void ParseGeometry(std::string_view Kind);
    bool Is3D() const;
    // Computes the slope of vertices First..Last (segments First..Last-1) into FSlope.
    void ComputePieceSlope(std::int32_t First, std::int32_t Last);
    // Next record ID (increments the run's RecordCounter).
    std::int32_t NextRecordId() { return ++FContext.RecordCounter; }
    // Writes FLine with the vertices First..Last of the current geometry as one object.
    void WriteRecord(std::int32_t First, std::int32_t Last);
    // Empties the identifier, the operation, the posList text and the slope values.
    void ResetCommon();
    // The layer reached the size limit of its format: no further record may be sent.
    bool LayerIsFull() const;

    TNetworkContext& FContext;
    std::string FPosList;      // gml:posList text of the feature
    TSlopeValues FSlope;       // of the piece being written
    std::string FLine;         // value line, reused
    TFloatPointArrayEx FPiece; // vertices of a piece, reused
};

// highway:RoadLink. Honours change operations; stops the walk once the layer is full.
class TRoadLinkReader final : public TLinkReaderBase
{
public:
    explicit TRoadLinkReader(TNetworkContext& Context) : TLinkReaderBase(Context) {}
    // ResetRoadLink: before the first road link file and after every flush. Leaves the
    // geometry's dimension alone.
    void Reset();

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }
    bool StopRequested() const override;

private:
    void Process();
    bool StateSelected() const;

    TRoadLinkProperties FLink;
    TFloatPointList FSplit; // split vertices of the link being flushed
    TPieceList FPieces;
};

// highway:PathLink. No change operations: every path feature is written.
class TPathLinkReader final : public TLinkReaderBase
{
public:
    explicit TPathLinkReader(TNetworkContext& Context) : TLinkReaderBase(Context) {}
    void Reset(); // ResetPathLink

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;

private:
    void WritePiece(std::int32_t First, std::int32_t Last, std::int32_t Piece);

    TPathLinkProperties FLink;
};

// highway:ConnectingLink. Writes the link whole and registers its second vertex as a split
// point of the road link that its connecting node lies on. No change operations.
class TConnectingLinkReader final : public TLinkReaderBase
{
public:
    explicit TConnectingLinkReader(TNetworkContext& Context) : TLinkReaderBase(Context) {}
    // ResetConnectingLink. The connecting node is not reset: a link without
    // highway:connectingNode uses the node of the previous one.
    void Reset();

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;

private:
    std::string FNode; // connecting node TOID
};

// hwtn:FerryLink. Honours change operations; stops the walk once the layer is full.
class TFerryLinkReader final : public TLinkReaderBase
{
public:
    explicit TFerryLinkReader(TNetworkContext& Context) : TLinkReaderBase(Context) {}
    void Reset(); // ResetFerryLink

    void OnNode(const TXmlNode& Node, const TXmlNode& Next) override;
    void OnAttribute(const TXmlNode& Node, std::string_view Name, std::string_view Value) override;
    void Flush() override;
    bool HonoursOperations() const override { return true; }
    bool StopRequested() const override;

private:
    bool FVehicular = false;
};
} // namespace hexmoor
