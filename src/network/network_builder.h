// SPDX-License-Identifier: MIT
// The links of the network as a product reader hands them over, whatever the product: each call
// gets one link's identifier and properties, with its vertices (and heights) already in
// Geometry(), and writes the link's records to the "highways" layer: one record per link, or one
// per piece where a road link is split at connecting links or a link closes on itself. Every
// record takes the next RecordCounter value as its ID.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/link_values.h"
#include "network/network_context.h"
#include "network/network_model.h"
#include "network/network_sketch.h"
#include "support/kelvo_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// The vertices of the link a reader is about to hand over; one per run, overwritten for every
// link.
struct TLinkGeometry
{
    TFloatPointArrayEx Points;  // Pnt resized to the point count, Count set
    TDoubleArray Heights;       // one height per point, filled only when Dimension is 3
    std::int32_t Dimension = 2; // coordinates per position in the source; a reader that reads it
                                // per feature keeps the last one read (never reset between links)
    std::size_t Values = 0;     // coordinate values the source gave, whole positions or not
};

class TNetworkBuilder
{
public:
    explicit TNetworkBuilder(TNetworkContext& Context) : FContext(Context) {}
    TNetworkBuilder(const TNetworkBuilder&) = delete;
    TNetworkBuilder& operator=(const TNetworkBuilder&) = delete;

    const TNetworkOptions& Options() const { return FContext.Settings; }
    // The vertices of the link about to be added; a reader fills it before each call.
    TLinkGeometry& Geometry() { return FContext.Geometry; }

    // Whether a road link with these properties is written: its operational state is selected,
    // and it is no track unless tracks are kept. A reader may skip reading the geometry of a link
    // that is not.
    bool KeepsRoadLink(const TRoadLinkProperties& Link) const;
    // A road link; nothing happens unless KeepsRoadLink. Split at the connecting links registered
    // for it and, with splitLoops, in the middle when it closes on itself.
    void AddRoadLink(const std::string& Toid, const TRoadLinkProperties& Link);
    // A path link; split in the middle when it closes on itself (splitLoops).
    void AddPathLink(const std::string& Toid, const TPathLinkProperties& Link);
    // A connecting link to ConnectingNode: written whole, and its second vertex becomes a split
    // point of the road link the node lies on. Throws EConvertError when no connecting node of
    // that name was read.
    void AddConnectingLink(const std::string& Toid, const std::string& ConnectingNode);
    // A ferry link, vehicular or for foot passengers only.
    void AddFerryLink(const std::string& Toid, bool Vehicular);

    // A feature the reader met and does not hand over, for the run's statistics. At (optional):
    // where it lies, marked in the sketch as dropped.
    void NoteDropped(TFeatureType Type, TDropReason Reason, const TFloatPoint* At = nullptr);
    void NoteDropped(TFeatureType Type, TDropReason Reason, std::int64_t Count)
    {
        FContext.Statistics.Of(Type).Dropped[static_cast<std::size_t>(Reason)] += Count;
    }
    // Why KeepsRoadLink refuses Link: its operational state, else its form of way.
    TDropReason RoadLinkDropReason(const TRoadLinkProperties& Link) const;
    // Whether the run keeps a sketch, so a dropped feature's place is worth finding.
    bool KeepsSketch() const { return FContext.Sketch != nullptr; }

    // The osid of link Toid, for an output that writes it (NGD links, once added).
    void NoteOsid(std::string_view Toid, std::string_view Osid)
    {
        if (FContext.Identities != nullptr)
            FContext.Identities->LinkOsid(Toid, Osid);
    }

    // The layer reached the size limit of its format: no further link may be added. Asked after
    // every node of a walk, so inline.
    bool LayerIsFull() const { return FContext.Layer != nullptr && FContext.Layer->FileIsFull(); }

private:
    // Throws EConvertError naming the link ("Road", "Path", ... link TOID) when Geometry() has
    // fewer than two vertices.
    void CheckGeometry(std::string_view Kind, const std::string& Toid) const;
    bool StateSelected(const TRoadLinkProperties& Link) const;
    // Computes the slope of vertices First..Last (segments First..Last-1) into FSlope.
    void ComputePieceSlope(std::int32_t First, std::int32_t Last);
    std::int32_t NextRecordId() { return ++FContext.RecordCounter; }
    // Writes FLine with the vertices First..Last of the current geometry as one object of link
    // Toid; notes the link when the layer's code page could not hold one of its texts. Levels:
    // the grade separation of the record's two ends, for the connectivity of the network.
    void WriteRecord(const std::string& Toid, std::int32_t First, std::int32_t Last,
                     std::int32_t LevelFrom = 0, std::int32_t LevelTo = 0);
    void SketchAs(TSketchKind Kind)
    {
        FSketchKind = Kind;
        FSketchOneWay = FSketchReversed = false;
    }
    void NoteReplaced(const std::string& Toid, std::int64_t Characters);
    void WritePathPiece(const std::string& Toid, const TPathLinkProperties& Link,
                        std::int32_t First, std::int32_t Last, std::int32_t Piece,
                        std::int32_t LevelFrom, std::int32_t LevelTo);

    TNetworkContext& FContext;
    TSlopeValues FSlope;       // of the piece being written
    std::string FLine;         // value line, reused
    TFloatPointArrayEx FPiece; // vertices of a piece, reused
    TFloatPointList FSplit;    // split vertices of the road link being added
    TPieceList FPieces;
    // How the records of the link being added appear in a sketch.
    TSketchKind FSketchKind = TSketchKind::NotClassified;
    bool FSketchOneWay = false;
    bool FSketchReversed = false;
    std::string FRoadLink; // the road link of a connecting link's node, reused
};
} // namespace hexmoor
