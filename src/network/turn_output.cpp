// SPDX-License-Identifier: MIT
// Writing "turns.txt": the purge, the naming of links by the records that carry them, and the marks
// of the restrictions on the sketch.
#include "network/turn_output.h"

#include "network/network_sketch.h"
#include "support/kelvo_textfilewriter.h"

namespace hexmoor
{
void PurgeTurnRestrictions(TTurnList& List, const TLinkEnds& LinkEnds,
                           std::vector<TPurgedTurn>* Purged, std::string_view Kind)
{
    for (std::int32_t i = List.Count() - 1; i >= 0; --i)
        for (const std::string& Link : List[i])
            if (!LinkEnds.Contains(Link))
            {
                if (Purged != nullptr)
                {
                    TPurgedTurn& Turn = Purged->emplace_back();
                    Turn.Kind = Kind;
                    for (const std::string& Named : List[i])
                        Turn.Links += (Turn.Links.empty() ? "" : " ") + Named;
                    Turn.MissingLink = Link;
                }
                List.Delete(i);
                break;
            }
}

namespace
{
// The record identifier of piece Piece of Link (0: the link written whole).
std::string RecordName(const std::string& Link, std::int32_t Piece, bool PadWhole)
{
    if (Piece == 0)
        return PadWhole ? Link + "  " : Link;
    return PieceId(Link, Piece);
}

bool IsClosed(const TLinkEnd& Link)
{
    return Link.Ends.coord1 == Link.Ends.coordN;
}

// The pieces of an end link of a restriction that touch its junction with the neighbour. Rule is
// the piece the general rule picks (1 or the last piece); a closed link written in more than one
// piece touches the junction at its start and its end alike, so for a prohibition both its first
// and its last piece are named. Touches: the link's end at Rule lies on the junction.
std::vector<std::string> EndLinkNames(const std::string& Link, const TLinkEnd& Ends,
                                      std::int32_t Rule, bool Touches, bool PadWhole,
                                      bool Prohibition)
{
    const std::int32_t Pieces = Ends.PieceCount;
    if (Pieces == 0)
        return {RecordName(Link, 0, PadWhole)};
    std::vector<std::string> Names{RecordName(Link, Rule, PadWhole)};
    if (Prohibition && Touches && Pieces > 1 && IsClosed(Ends))
        Names.push_back(RecordName(Link, Rule == 1 ? Pieces : 1, PadWhole));
    return Names;
}
} // namespace

std::vector<TStringList> TranslateTurnRestriction(const TStringList& R, const TLinkEnds& LinkEnds,
                                                  bool PadWhole, bool Prohibition)
{
    const std::size_t n = R.size();
    if (n < 2)
        return {R};
    const auto EndsOf = [&LinkEnds](const std::string& Link) -> const TLinkEnd&
    { return LinkEnds.At(Link); };

    // First link: the turn leaves it through its last piece when its last vertex touches the next
    // link, otherwise through its first piece.
    const TLinkEnd& First = EndsOf(R[0]);
    const TTurnCoord& Second = EndsOf(R[1]).Ends;
    const bool LeavesAtEnd =
        First.Ends.coordN == Second.coord1 || First.Ends.coordN == Second.coordN;
    const std::vector<std::string> FirstNames = EndLinkNames(
        R[0], First, LeavesAtEnd ? First.PieceCount : 1, LeavesAtEnd, PadWhole, Prohibition);

    // Middle links: every piece in the order of travel (ascending when the link's last vertex
    // touches the next link).
    TStringList Middle;
    for (std::size_t j = 1; j + 1 < n; ++j)
    {
        const TLinkEnd& Current = EndsOf(R[j]);
        const TTurnCoord& Next = EndsOf(R[j + 1]).Ends;
        const std::int32_t Pieces = Current.PieceCount;
        if (Pieces == 0)
        {
            Middle.push_back(RecordName(R[j], 0, PadWhole));
            continue;
        }
        const bool Ascending =
            Current.Ends.coordN == Next.coord1 || Current.Ends.coordN == Next.coordN;
        for (std::int32_t k = 1; k <= Pieces; ++k)
            Middle.push_back(RecordName(R[j], Ascending ? k : Pieces + 1 - k, PadWhole));
    }

    // Last link: the turn enters it through its first piece when its first vertex touches the
    // link before it, otherwise through its last piece.
    const TLinkEnd& Last = EndsOf(R[n - 1]);
    const TTurnCoord& BeforeLast = EndsOf(R[n - 2]).Ends;
    const bool EntersAtStart =
        Last.Ends.coord1 == BeforeLast.coord1 || Last.Ends.coord1 == BeforeLast.coordN;
    const std::vector<std::string> LastNames = EndLinkNames(
        R[n - 1], Last, EntersAtStart ? 1 : Last.PieceCount, EntersAtStart, PadWhole, Prohibition);

    std::vector<TStringList> Result;
    for (const std::string& FirstName : FirstNames)
        for (const std::string& LastName : LastNames)
        {
            TStringList& T = Result.emplace_back();
            T.reserve(Middle.size() + 2);
            T.push_back(FirstName);
            T.insert(T.end(), Middle.begin(), Middle.end());
            T.push_back(LastName);
        }
    return Result;
}

namespace
{
enum TTurnLineKind : std::uint8_t
{
    tlPair = 0,      // "0 A B -1"
    tlSequence = 5,  // "5 A B C ... -1"
    tlMandatory = 3, // "3 A B -1"
};

void WriteList(const TTurnList& List, TTurnLineKind Kind, const TLinkEnds& LinkEnds, bool PadWhole,
               TTextFileWriter& File, TTurnLineSink* Lines, std::int32_t& LinesWritten)
{
    std::string Line;
    for (std::int32_t i = 0; i < List.Count(); ++i)
        for (const TStringList& T :
             TranslateTurnRestriction(List[i], LinkEnds, PadWhole, Kind != tlMandatory))
        {
            Line = std::to_string(Kind);
            Line.push_back(' ');
            if (Kind == tlSequence)
                for (const std::string& Link : T)
                {
                    Line.append(Link);
                    Line.push_back(' ');
                }
            else
            {
                Line.append(T[0]);
                Line.push_back(' ');
                Line.append(T[1]);
                Line.push_back(' ');
            }
            Line.append("-1");
            File.writeln(Line);
            if (Lines != nullptr)
            {
                Lines->TurnLine(
                    Kind, std::span<const std::string>(T).first(Kind == tlSequence ? T.size() : 2));
                if (Kind == tlMandatory)
                    Lines->MandatoryTurnRecords(T);
                Lines->TurnQualifiers(List.Qualifiers(i));
            }
            ++LinesWritten;
        }
}
} // namespace

namespace
{
const TLinkEnd* EndsOf(const TLinkEnds& LinkEnds, const std::string& Link)
{
    return LinkEnds.Find(Link);
}

// Where links A and B meet: the end of A that is an end of B (A's last vertex when none is).
TFloatPoint Junction(const TTurnCoord& A, const TTurnCoord& B)
{
    return A.coord1 == B.coord1 || A.coord1 == B.coordN ? A.coord1 : A.coordN;
}

// The marks of the restrictions of List (before the purge): where the first two links of each
// written one meet, and for one that names a link without ends, the end of a written neighbour
// of that link which faces it (the end away from the neighbour's other neighbour).
void MarkTurns(const TTurnList& List, const TLinkEnds& LinkEnds, TNetworkSketch& Sketch)
{
    for (std::int32_t i = 0; i < List.Count(); ++i)
    {
        const TStringList& R = List[i];
        const std::size_t n = R.size();
        std::size_t Missing = n;
        for (std::size_t k = 0; k < n && Missing == n; ++k)
            if (EndsOf(LinkEnds, R[k]) == nullptr)
                Missing = k;
        if (Missing == n)
        {
            if (n >= 2)
                Sketch.AddMarker(
                    TSketchMarkerKind::TurnRestriction,
                    Junction(EndsOf(LinkEnds, R[0])->Ends, EndsOf(LinkEnds, R[1])->Ends));
            continue;
        }
        // A written neighbour before the missing link faces it with its far end, one after it
        // with its near end.
        for (const std::size_t k : {Missing - 1, Missing + 1})
        {
            if (k >= n) // Missing - 1 wrapped round, or past the last link
                continue;
            const TLinkEnd* Neighbour = EndsOf(LinkEnds, R[k]);
            if (Neighbour == nullptr)
                continue;
            const std::size_t Other = k < Missing ? k - 1 : k + 1;
            const TLinkEnd* Beyond = Other < n ? EndsOf(LinkEnds, R[Other]) : nullptr;
            TFloatPoint At = k < Missing ? Neighbour->Ends.coordN : Neighbour->Ends.coord1;
            if (Beyond != nullptr)
            {
                const TFloatPoint Shared = Junction(Neighbour->Ends, Beyond->Ends);
                At = Shared == Neighbour->Ends.coord1 ? Neighbour->Ends.coordN
                                                      : Neighbour->Ends.coord1;
            }
            Sketch.AddMarker(TSketchMarkerKind::Dropped, At);
            break;
        }
    }
}
} // namespace

void WriteTurns(TNetworkContext& Context, TTurnRestrictionData& Turns, TTurnLineSink* Lines)
{
    Context.Log.AppendLogLine("Writing turn restrictions");
    TRunStatistics& Statistics = Context.Statistics;
    std::int64_t Read = 0;
    for (const TTurnList* List :
         {&Turns.NoTurnPairs, &Turns.NoTurnSequences, &Turns.MandatoryTurns})
    {
        Read += List->Count();
        if (Context.Sketch != nullptr)
            MarkTurns(*List, Context.LinkEnds, *Context.Sketch);
    }
    Statistics.TurnRestrictionsRead = Read;
    Statistics.PurgedTurns.clear();
    PurgeTurnRestrictions(Turns.NoTurnPairs, Context.LinkEnds, &Statistics.PurgedTurns, "No turn");
    PurgeTurnRestrictions(Turns.NoTurnSequences, Context.LinkEnds, &Statistics.PurgedTurns,
                          "No turn");
    PurgeTurnRestrictions(Turns.MandatoryTurns, Context.LinkEnds, &Statistics.PurgedTurns,
                          "Mandatory turn");
    Statistics.TurnRestrictionsWritten =
        Turns.NoTurnPairs.Count() + Turns.NoTurnSequences.Count() + Turns.MandatoryTurns.Count();

    // Identifiers of links written whole are padded to the length of a one-digit piece suffix
    // when path links are converted (the only case in which connecting links split road links).
    const bool PadWhole = Context.Settings.paths;
    Context.TurnLinesWritten = 0;
    TTextFileWriter File(Context.Settings.outputFolder + "turns.txt", 0, false);
    WriteList(Turns.NoTurnPairs, tlPair, Context.LinkEnds, PadWhole, File, Lines,
              Context.TurnLinesWritten);
    WriteList(Turns.NoTurnSequences, tlSequence, Context.LinkEnds, PadWhole, File, Lines,
              Context.TurnLinesWritten);
    WriteList(Turns.MandatoryTurns, tlMandatory, Context.LinkEnds, PadWhole, File, Lines,
              Context.TurnLinesWritten);
    File.Close();
}
} // namespace hexmoor
