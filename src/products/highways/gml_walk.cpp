// SPDX-License-Identifier: MIT
// The walk itself, and the GML rules the feature readers share: a property's text, the identifier
// of an xlink:href, the feature operations and the change rule, and gml:posList.
#include "products/highways/gml_walk.h"

#include "network/network_builder.h"

namespace hexmoor
{
// ---- The walk ----

bool WalkDocument(TXmlNodeSource& Source, TFeatureReader& Reader, TWalkState& State)
{
    const bool HonoursOperations = Reader.HonoursOperations();
    TXmlNode Node;
    TXmlNode Next;
    bool HaveNode = false;
    bool HaveNext = Source.First(Next);
    while (HaveNext)
    {
        if (HaveNode)
        {
            if (Node.Depth == 2)
            {
                // A new feature container begins: where a run asked to stop does so.
                ThrowIfCancelled(State.Cancel);
                Reader.Flush();
                if (State.Progress != nullptr &&
                    ++State.FeaturesSinceProgress == TWalkState::ProgressInterval)
                {
                    State.FeaturesSinceProgress = 0;
                    State.Progress->OnFeatures();
                }
            }
            if (HonoursOperations && Next.Value.empty() && Node.Value.empty() && Node.Depth == 2 &&
                Node.Name.starts_with("os:"))
                State.Operation.assign(Node.Name.substr(3));
            if (Node.Value.empty() && !Node.Name.empty())
                Reader.OnElement(Node);
            if (!Next.Value.empty() && Node.Value.empty())
                Reader.OnNode(Node, Next);
            Source.VisitAttributes(Node, Reader);
        }
        if (Reader.StopRequested())
            return false;
        Node = Next;
        HaveNode = true;
        HaveNext = Source.Following(Node, Next);
    }
    if (HaveNode)
    {
        // The document's last node has no successor, so the property rule cannot apply, but a
        // reference on it (the "highway:roadLink" that closes a connecting node, say) must not
        // be lost: it gets the container flush, the operation rule and the attribute rule.
        if (Node.Depth == 2)
        {
            ThrowIfCancelled(State.Cancel);
            Reader.Flush();
        }
        if (HonoursOperations && Node.Value.empty() && Node.Depth == 2 &&
            Node.Name.starts_with("os:"))
            State.Operation.assign(Node.Name.substr(3));
        Source.VisitAttributes(Node, Reader);
        if (Reader.StopRequested())
            return false;
    }
    Reader.Flush();
    return true;
}

// ---- The GML rules the feature readers share ----

std::string_view TextOf(const TXmlNode& Node, const TXmlNode& Next)
{
    if (Node.Value.empty() && !Next.Value.empty())
        return Next.Value;
    return {};
}

std::string_view TakeIdFromHref(std::string_view Value)
{
    if (Value.size() <= 5)
        return {};
    return Value.substr(5, 16);
}

bool IsTrueString(std::string_view Text)
{
    return Text == "true";
}

bool IsFeatureOperation(std::string_view Operation)
{
    return Operation == "featureMember" || Operation == "insert" || Operation == "replace";
}

bool ChangeRuleAdmits(TSupersededIds& Ids, std::string_view Operation, const std::string& Key)
{
    if (Operation == "delete")
    {
        Ids.insert(Key);
        return false;
    }
    const bool Admitted = IsFeatureOperation(Operation) && !Ids.contains(Key);
    if (Operation == "replace")
        Ids.insert(Key);
    return Admitted;
}

void ParsePosList(std::string_view Text, TLinkGeometry& Geometry)
{
    const std::int32_t Dimension = Geometry.Dimension;
    if (Dimension < 2)
        throw EConvertError("srsDimension " + std::to_string(Dimension) +
                            " is not valid: a position needs at least 2 coordinates");
    // Count the tokens first so that the arrays are sized once.
    std::size_t Tokens = 0;
    for (std::size_t I = 0; I < Text.size();)
    {
        while (I < Text.size() && IsWhiteSpace(Text[I]))
            ++I;
        if (I == Text.size())
            break;
        ++Tokens;
        while (I < Text.size() && !IsWhiteSpace(Text[I]))
            ++I;
    }
    const std::size_t PerPoint = static_cast<std::size_t>(Dimension);
    const std::size_t Count = Tokens / PerPoint;
    Geometry.Values = Tokens;
    const bool WithHeights = Dimension == 3;
    if (Geometry.Points.Pnt.size() < Count)
        Geometry.Points.Pnt.resize(Count);
    Geometry.Points.Count = static_cast<std::int32_t>(Count);
    if (WithHeights)
        Geometry.Heights.resize(Count);
    std::size_t Token = 0;
    for (std::size_t I = 0; I < Text.size() && Token < Count * PerPoint;)
    {
        while (I < Text.size() && IsWhiteSpace(Text[I]))
            ++I;
        const std::size_t Start = I;
        while (I < Text.size() && !IsWhiteSpace(Text[I]))
            ++I;
        if (Start == I)
            break;
        const std::string_view Item = Text.substr(Start, I - Start);
        const std::size_t Point = Token / PerPoint;
        switch (Token % PerPoint)
        {
        case 0:
            Geometry.Points.Pnt[Point].x = ParseDecimal(Item);
            break;
        case 1:
            Geometry.Points.Pnt[Point].y = ParseDecimal(Item);
            break;
        case 2:
            if (WithHeights)
                Geometry.Heights[Point] = ParseDecimal(Item);
            break;
        default:
            break;
        }
        ++Token;
    }
}
} // namespace hexmoor
