// SPDX-License-Identifier: MIT
// The restriction and connecting node readers: the elements and attributes each takes, and what its
// Flush hands to the network's tables.
#include "products/highways/restriction_readers.h"

#include <algorithm>
#include <span>

namespace hexmoor
{
// ---- Vehicle restrictions: "tn:measure" (4) text, "tn:restrictionType" (4) xlink:title,
// "net:element" and "ram:linkReference" (6) xlink:href

void TVehicleRestrictionReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (Node.Depth == 4 && Node.Name == "tn:measure")
        Measure = ParseDecimal(TextOf(Node, Next));
}

void TVehicleRestrictionReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                            std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "ram:RestrictionForVehicles" && Name == "gml:id")
        FId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 6 && Node.Name == "net:element" && Name == "xlink:href")
        Key = TakeIdFromHref(Value); // with several references the last one wins
    else if (Node.Depth == 6 && Node.Name == "ram:linkReference" && Name == "xlink:href")
    {
        const std::string_view Link = TakeIdFromHref(Value);
        if (Link.empty())
            return; // a reference naming no link adds none
        if (FLinkCount == FLinks.size())
            FLinks.emplace_back();
        FLinks[FLinkCount++] = Link;
    }
    else if (Node.Depth == 4 && Node.Name == "tn:restrictionType" && Name == "xlink:title")
        Kind = RestrictionKind(Value);
}

void TVehicleRestrictionReader::Flush()
{
    const bool Update = FWalk.Operation == "replace" || FWalk.Operation == "delete";
    const bool KeySuperseded = !Key.empty() && FSuperseded.contains(Key);
    const bool Admitted = !Key.empty() && ChangeRuleAdmits(FSuperseded, FWalk.Operation, Key);
    if (!Key.empty() && Update)
        FUpdatedIds[Key].push_back(FId);
    else if (KeySuperseded && !Admitted && IsFeatureOperation(FWalk.Operation))
    {
        const std::vector<std::string>& Ids = FUpdatedIds[Key];
        if (std::find(Ids.begin(), Ids.end(), FId) == Ids.end())
            FRestrictions.NoteLeftOutByUpdateAtTheirPlace();
    }
    if (Admitted)
    {
        // A node reference applies to the links it names; a point reference to its link.
        if (FLinkCount > 0)
            FRestrictions.Add(Kind, std::span<const std::string>(FLinks.data(), FLinkCount),
                              Measure);
        else
            FRestrictions.Add(Kind, Key, Measure);
    }
    Key.clear();
    FId.clear();
    FLinkCount = 0;
}

// ---- Connecting nodes: "highway:ConnectingNode" (3) gml:id, "highway:roadLink" (4) xlink:href

void TConnectingNodeReader::Reset()
{
    FWalk.CurrentId.clear();
    FWalk.Operation.clear();
    FRoadLink.clear();
}

void TConnectingNodeReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                        std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "highway:ConnectingNode" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 4 && Node.Name == "highway:roadLink" && Name == "xlink:href")
        FRoadLink = TakeIdFromHref(Value);
}

void TConnectingNodeReader::Flush()
{
    if (!FWalk.CurrentId.empty() &&
        (FSuperseded == nullptr ||
         ChangeRuleAdmits(*FSuperseded, FWalk.Operation, FWalk.CurrentId)))
        FTurns.AddConnectingNode(FWalk.CurrentId, FRoadLink);
    Reset();
}

// ---- Turn restrictions: "ram:TurnRestriction" (3) gml:id, "ram:restriction" (4) text,
// "net:element" (6) xlink:href appended to the link sequence; under "ram:exemption" and
// "ram:inclusion" (4) each "ram:vehicle" text; under "ram:timeInterval" (4) each
// "ram:DayPropertyType" one interval: its day words (any text but the times) and its
// "ram:startTime"-"ram:endTime" ranges. The date range is not kept.

void TTurnRestrictionReader::EndDayPeriod()
{
    if (FInDayPeriod && !(FDays.empty() && FTimes.empty()))
    {
        std::string Text = FDays + (FDays.empty() || FTimes.empty() ? "" : " ") + FTimes;
        const std::string Hours = OpeningHoursOf(Text);
        FQualifiers.TimeIntervals.push_back(Hours.empty() ? std::move(Text) : Hours);
    }
    FInDayPeriod = false;
    FDays.clear();
    FTimes.clear();
}

void TTurnRestrictionReader::OnElement(const TXmlNode& Node)
{
    if (Node.Depth <= 4)
        EndDayPeriod();
    if (Node.Depth == 4)
        FSection.assign(Node.Name);
    else if (Node.Depth > 4 && FSection == "ram:timeInterval" && Node.Name == "ram:DayPropertyType")
    {
        EndDayPeriod(); // the one before it
        FInDayPeriod = true;
    }
}

void TTurnRestrictionReader::OnNode(const TXmlNode& Node, const TXmlNode& Next)
{
    if (Node.Depth == 4 && Node.Name == "ram:restriction")
        FType.assign(TextOf(Node, Next));
    else if (Node.Depth > 4 && Node.Name == "ram:vehicle" && FSection == "ram:exemption")
        FQualifiers.Exemptions.emplace_back(TextOf(Node, Next));
    else if (Node.Depth > 4 && Node.Name == "ram:vehicle" && FSection == "ram:inclusion")
        FQualifiers.Inclusions.emplace_back(TextOf(Node, Next));
    else if (Node.Depth > 4 && FSection == "ram:timeInterval" && FInDayPeriod)
    {
        if (Node.Name == "ram:startTime")
            FTimes += (FTimes.empty() ? "" : ",") + std::string(TextOf(Node, Next));
        else if (Node.Name == "ram:endTime")
            FTimes += "-" + std::string(TextOf(Node, Next));
        else if (const std::string_view Text = TextOf(Node, Next); !Text.empty())
            FDays += (FDays.empty() ? "" : " ") + std::string(Text);
    }
}

void TTurnRestrictionReader::OnAttribute(const TXmlNode& Node, std::string_view Name,
                                         std::string_view Value)
{
    if (Node.Depth == 3 && Node.Name == "ram:TurnRestriction" && Name == "gml:id")
        FWalk.CurrentId = TakeIdFromGmlId(Value);
    else if (Node.Depth == 6 && Node.Name == "net:element" && Name == "xlink:href")
        FSequence.emplace_back(TakeIdFromHref(Value));
}

void TTurnRestrictionReader::Flush()
{
    // A "One Way" restriction is ignored completely, not even subject to the change rule.
    if (!FWalk.CurrentId.empty() && FType != "One Way" &&
        ChangeRuleAdmits(FSuperseded, FWalk.Operation, FWalk.CurrentId))
    {
        EndDayPeriod();
        FTurns.AddTurnRestriction(FType, FSequence, FQualifiers);
    }
    // The identifier is emptied in every case: a "One Way" restriction left behind would
    // otherwise be flushed again at the next container, under that container's operation.
    FWalk.CurrentId.clear();
    FSequence.clear();
    FType.clear();
    FQualifiers = {};
    FSection.clear();
    FInDayPeriod = false;
    FDays.clear();
    FTimes.clear();
}
} // namespace hexmoor
