// SPDX-License-Identifier: MIT
// "turns.txt": the purge, the naming of split and closed links, a file that names only the records
// the layer holds, and the same on random networks.
#include "links_test_support.h"
#include "network/turn_output.h"
#include "support/kelvo_random.h"
#include "test_support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace hexmoor
{
namespace
{
using test::Document;
using test::PosList;
using test::RoadLink;
using test::TLinkRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TLinkEnd Ends(TFloatPoint First, TFloatPoint Last, std::int32_t Pieces)
{
    return TLinkEnd{TTurnCoord{First, Last}, Pieces};
}

std::vector<std::string> Lines(const std::vector<TStringList>& Translations)
{
    std::vector<std::string> Result;
    for (const TStringList& T : Translations)
    {
        std::string Line;
        for (const std::string& Link : T)
            Line += "[" + Link + "]";
        Result.push_back(Line);
    }
    return Result;
}

TEST(PurgeTurnRestrictions, DropsRestrictionsOverLinksWithoutRecordedEnds)
{
    TLinkEnds LinkEnds{{"A", Ends({0, 0}, {1, 0}, 0)}, {"B", Ends({1, 0}, {2, 0}, 0)}};
    TTurnList List;
    for (TStringList R : {TStringList{"A", "B"}, TStringList{"A", "P"}, TStringList{"P", "B"},
                          TStringList{"B", "A"}})
        List.add1(R);
    PurgeTurnRestrictions(List, LinkEnds);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_THAT(List[0], ElementsAre("A", "B"));
    EXPECT_THAT(List[1], ElementsAre("B", "A"));
}

// Where every piece number the links have stored would be written and no link is closed, the
// naming is the one "turns.txt" has always used.
TEST(TranslateTurnRestriction, LinksSplitAtEveryStoredPoint)
{
    // A (0,0)-(10,0) whole; B (10,0)-(40,0) in two pieces; C (40,0)-(50,0) whole; M
    // (40,0)-(10,0) against the direction of travel in three pieces.
    const TLinkEnds LinkEnds{{"A", Ends({0, 0}, {10, 0}, 0)},
                             {"B", Ends({10, 0}, {40, 0}, 2)},
                             {"C", Ends({40, 0}, {50, 0}, 0)},
                             {"M", Ends({40, 0}, {10, 0}, 3)},
                             {"Z", Ends({90, 0}, {99, 0}, 2)}};
    struct Case
    {
        TStringList R;
        bool Pad;
        std::vector<std::string> Expected;
    };
    const std::vector<Case> Cases{
        {{"A", "B"}, true, {"[A  ][B_1]"}},
        {{"A", "B"}, false, {"[A][B_1]"}},
        {{"B", "C"}, true, {"[B_2][C  ]"}}, // leaves B at its end: last piece
        {{"B", "A"}, true, {"[B_1][A  ]"}}, // leaves B at its start
        {{"C", "B"}, true, {"[C  ][B_2]"}}, // enters B at its end
        {{"A", "B", "C"}, true, {"[A  ][B_1][B_2][C  ]"}},
        {{"C", "M", "A"}, true, {"[C  ][M_1][M_2][M_3][A  ]"}},
        {{"A", "M", "C"}, true, {"[A  ][M_3][M_2][M_1][C  ]"}}, // travelled backwards
        {{"B", "Z"}, true, {"[B_1][Z_2]"}}, // no shared junction: first piece, last piece
    };
    for (const Case& C : Cases)
        for (const bool Prohibition : {true, false})
            EXPECT_THAT(Lines(TranslateTurnRestriction(C.R, LinkEnds, C.Pad, Prohibition)),
                        ::testing::ElementsAreArray(C.Expected))
                << C.R[0] << " " << C.R[1];
}

TEST(TranslateTurnRestriction, ClosedEndLinksNameEveryPieceAtTheJunctionForProhibitions)
{
    // L closes at (10,0), the end of A and the start of C.
    const TLinkEnds LinkEnds{{"A", Ends({0, 0}, {10, 0}, 0)},
                             {"C", Ends({10, 0}, {20, 0}, 0)},
                             {"L", Ends({10, 0}, {10, 0}, 2)},
                             {"K", Ends({10, 0}, {10, 0}, 3)},
                             {"W", Ends({10, 0}, {10, 0}, 0)}};
    EXPECT_THAT(Lines(TranslateTurnRestriction({"A", "L"}, LinkEnds, true, true)),
                ElementsAre("[A  ][L_1]", "[A  ][L_2]"));
    EXPECT_THAT(Lines(TranslateTurnRestriction({"L", "C"}, LinkEnds, true, true)),
                ElementsAre("[L_2][C  ]", "[L_1][C  ]"));
    EXPECT_THAT(Lines(TranslateTurnRestriction({"L", "K"}, LinkEnds, false, true)),
                ElementsAre("[L_2][K_1]", "[L_2][K_3]", "[L_1][K_1]", "[L_1][K_3]"));
    EXPECT_THAT(Lines(TranslateTurnRestriction({"L", "A", "K"}, LinkEnds, false, true)),
                ElementsAre("[L_2][A][K_1]", "[L_2][A][K_3]", "[L_1][A][K_1]", "[L_1][A][K_3]"));
    // A mandatory turn keeps the one line of the general rule.
    EXPECT_THAT(Lines(TranslateTurnRestriction({"A", "L"}, LinkEnds, true, false)),
                ElementsAre("[A  ][L_1]"));
    EXPECT_THAT(Lines(TranslateTurnRestriction({"L", "C"}, LinkEnds, true, false)),
                ElementsAre("[L_2][C  ]"));
    // A closed link written whole is one record.
    EXPECT_THAT(Lines(TranslateTurnRestriction({"A", "W"}, LinkEnds, true, true)),
                ElementsAre("[A  ][W  ]"));
}

std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

// Every identifier that "turns.txt" names is the identifier of a record written in Run.
void ExpectOnlyRecordsOf(const TLinkRun& Run, const std::string& Turns)
{
    std::set<std::string> Written;
    for (std::size_t i = 0; i < Run.Writer.Objects.size(); ++i)
        Written.insert(Run.Writer.Value(i, Run.Settings.itnStyle ? "TOIDsplit" : "TOID"));
    std::istringstream Words(Turns);
    std::string Word;
    while (Words >> Word)
    {
        if (Word != "0" && Word != "3" && Word != "5" && Word != "-1")
        {
            EXPECT_TRUE(Written.contains(Word)) << Word << " is named but not written";
        }
    }
}

// A small network read through the road link reader, its restrictions written to "turns.txt"
// in a temporary folder.
class TurnsFile : public ::testing::Test
{
protected:
    void SetUp() override { Run.Settings.outputFolder = Scratch.Folder(); }

    void ReadRestrictions(const std::vector<std::string>& Features)
    {
        Run.WalkText(Run.TurnReader, Document(Features));
    }
    void ReadRoadLinks(const std::vector<std::string>& Features)
    {
        TRoadLinkReader Roads(Run.Builder, Run.Walk, Run.Superseded);
        Roads.Reset();
        Run.WalkText(Roads, Document(Features));
    }
    std::string WriteAndRead()
    {
        WriteTurns(Run.Context, Run.Turns);
        return ReadFile(Folder / "turns.txt");
    }
    void ExpectOnlyWrittenRecords(const std::string& Turns) { ExpectOnlyRecordsOf(Run, Turns); }

    const test_support::TTempFolder Scratch{"turns"};
    const std::filesystem::path Folder = Scratch.Path();
    TLinkRun Run;
};

TEST_F(TurnsFile, NoSurvivorGivesAnEmptyFile)
{
    Run.Start();
    ReadRestrictions({test::TurnRestriction("5000000000009001", "No Turn",
                                            {"5000000000000001", "4000000000000001"})});
    ReadRoadLinks({RoadLink("4000000000000001", PosList({{0, 0}, {1, 0}}))});
    EXPECT_EQ(WriteAndRead(), "");
    EXPECT_THAT(Run.Log.Lines, ElementsAre("Writing turn restrictions"));
    EXPECT_EQ(Run.Context.TurnLinesWritten, 0);
}

TEST_F(TurnsFile, PathsOffWritesPlainIdentifiersInListOrder)
{
    Run.Settings.paths = false;
    Run.Settings.splitLoops = false;
    Run.Start();
    const std::string A = "4000000000000001", B = "4000000000000002", C = "4000000000000003";
    ReadRestrictions({test::TurnRestriction("5000000000009003", "Mandatory Turn", {A, B, C}),
                      test::TurnRestriction("5000000000009002", "No Turn", {A, B, C}),
                      test::TurnRestriction("5000000000009001", "No Turn", {A, B}),
                      test::TurnRestriction("5000000000009004", "One Way", {A, B})});
    ReadRoadLinks({RoadLink(A, PosList({{0, 0}, {10, 0}})),
                   RoadLink(B, PosList({{10, 0}, {20, 0}})),
                   RoadLink(C, PosList({{20, 0}, {30, 0}}))});
    EXPECT_EQ(WriteAndRead(), "0 " + A + " " + B + " -1\r\n5 " + A + " " + B + " " + C +
                                  " -1\r\n3 " + A + " " + B + " -1\r\n");
    EXPECT_EQ(Run.Context.TurnLinesWritten, 3);
}

// The three ways a restriction used to name records that the layer does not hold, next to a
// restriction whose naming stays as it was.
TEST_F(TurnsFile, NamesOnlyTheRecordsTheLayerHolds)
{
    Run.Start();
    const std::string A = "4000000000000001"; // (0,0)-(20,0), whole
    const std::string B = "4000000000000002"; // (20,0)-(50,0), split at both stored points
    const std::string C = "4000000000000003"; // (50,0)-(60,0), whole
    const std::string D = "4000000000000004"; // (20,0)-(20,20): two points stored, one splits
    const std::string E = "4000000000000005"; // (20,20)-(30,30), whole
    const std::string F = "4000000000000006"; // (0,0)-(0,-20): its one point is its end
    const std::string L = "4000000000000007"; // closed at (60,0): split by the loop rule
    Run.SplitList.add1(B, {30, 0});
    Run.SplitList.add1(B, {40, 0});
    Run.SplitList.add1(D, {20, 0});
    Run.SplitList.add1(D, {20, 10});
    Run.SplitList.add1(F, {0, -20});
    ReadRestrictions({test::TurnRestriction("5000000000009001", "No Turn", {A, B}),
                      test::TurnRestriction("5000000000009002", "No Turn", {D, E}),
                      test::TurnRestriction("5000000000009003", "No Turn", {A, F}),
                      test::TurnRestriction("5000000000009004", "No Turn", {C, L}),
                      test::TurnRestriction("5000000000009005", "No Turn", {L, C}),
                      test::TurnRestriction("5000000000009006", "No Turn", {A, B, C}),
                      test::TurnRestriction("5000000000009007", "Mandatory Turn", {C, L})});
    ReadRoadLinks({RoadLink(A, PosList({{0, 0}, {10, 0}, {20, 0}})),
                   RoadLink(B, PosList({{20, 0}, {30, 0}, {40, 0}, {50, 0}})),
                   RoadLink(C, PosList({{50, 0}, {60, 0}})),
                   RoadLink(D, PosList({{20, 0}, {20, 10}, {20, 20}})),
                   RoadLink(E, PosList({{20, 20}, {30, 30}})),
                   RoadLink(F, PosList({{0, 0}, {0, -10}, {0, -20}})),
                   RoadLink(L, PosList({{60, 0}, {70, 0}, {70, 10}, {60, 0}}))});
    const std::string Turns = WriteAndRead();
    EXPECT_EQ(Turns, "0 " + A + "   " + B +
                         "_1 -1\r\n" // unchanged
                         "0 " +
                         D + "_2 " + E +
                         "   -1\r\n" // was D_3: one stored point splits
                         "0 " +
                         A + "   " + F +
                         "   -1\r\n" // was F_1: written whole
                         "0 " +
                         C + "   " + L +
                         "_1 -1\r\n" // was L bare: loop pieces,
                         "0 " +
                         C + "   " + L +
                         "_2 -1\r\n" // both touch the junction
                         "0 " +
                         L + "_2 " + C +
                         "   -1\r\n" // leaves the loop at its end
                         "0 " +
                         L + "_1 " + C +
                         "   -1\r\n" // ... or at its start
                         "5 " +
                         A + "   " + B + "_1 " + B + "_2 " + B + "_3 " + C +
                         "   -1\r\n"
                         "3 " +
                         C + "   " + L + "_1 -1\r\n");
    ExpectOnlyWrittenRecords(Turns);
}

TEST_F(TurnsFile, LoopPiecesAreNamedAlsoWithoutPaths)
{
    Run.Settings.paths = false;
    Run.Start();
    const std::string C = "4000000000000003", L = "4000000000000007";
    ReadRestrictions({test::TurnRestriction("5000000000009004", "No Turn", {C, L})});
    ReadRoadLinks({RoadLink(C, PosList({{50, 0}, {60, 0}})),
                   RoadLink(L, PosList({{60, 0}, {70, 0}, {70, 10}, {60, 0}}))});
    const std::string Turns = WriteAndRead();
    EXPECT_EQ(Turns, "0 " + C + " " + L + "_1 -1\r\n0 " + C + " " + L + "_2 -1\r\n");
    ExpectOnlyWrittenRecords(Turns);
}

TEST_F(TurnsFile, FileThatCannotBeCreatedIsAnError)
{
    Run.Settings.outputFolder = (Folder / "missing" / "").string();
    Run.Start();
    EXPECT_THROW(WriteTurns(Run.Context, Run.Turns), std::runtime_error);
}

// Reads a random network into Trial: road links between the nodes of a 4 x 4 grid 100 m apart,
// each running right or up through two or three vertices, and up to twelve restrictions over
// walks of 2 to 4 links that touch end to end. With Defects, some links close on themselves and
// split points also lie on link ends, between vertices and beside the links; without, every split
// point lies on an interior vertex.
void ReadRandomNetwork(TRandom& Random, TLinkRun& Trial, bool Defects)
{
    struct Link
    {
        std::string Toid;
        std::vector<TFloatPoint> Points;
    };
    std::vector<Link> Links;
    std::vector<std::string> Features;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const TFloatPoint Node{100.0 * x, 100.0 * y};
            const int Kind = Random.NextInt(4);
            std::vector<TFloatPoint> P{Node};
            if (Kind == 3 && Defects)
                P.insert(P.end(), {{Node.x + 20, Node.y + 5},
                                   {Node.x + 25, Node.y + 25},
                                   {Node.x + 5, Node.y + 20},
                                   Node});
            else if (x < 3 && Kind != 1)
                P.insert(
                    P.end(),
                    {{Node.x + 40, Node.y + 3}, {Node.x + 70, Node.y - 3}, {Node.x + 100, Node.y}});
            else if (y < 3)
                P.insert(P.end(), {{Node.x + 3, Node.y + 50}, {Node.x, Node.y + 100}});
            else
                continue;
            const std::string Toid = std::to_string(4000000000000000 + 100 * x + 10 * y);
            const auto Count = static_cast<std::int32_t>(P.size());
            for (int s = Random.NextInt(4); s > 0; --s)
            {
                if (!Defects)
                {
                    Trial.SplitList.add1(
                        Toid, P[static_cast<std::size_t>(1 + Random.NextInt(Count - 2))]);
                    continue;
                }
                const auto v = static_cast<std::size_t>(Random.NextInt(Count));
                TFloatPoint Split = P[v];
                if (Random.NextInt(4) == 0 && v + 1 < P.size())
                    Split = {(P[v].x + P[v + 1].x) / 2, (P[v].y + P[v + 1].y) / 2};
                if (Random.NextInt(6) == 0)
                    Split.x += 1;
                Trial.SplitList.add1(Toid, Split);
            }
            Links.push_back({Toid, P});
            Features.push_back(RoadLink(Toid, PosList(P)));
        }
    std::vector<std::string> Restrictions;
    for (int r = 0; r < 12; ++r)
    {
        std::vector<const Link*> Chain{
            &Links[static_cast<std::size_t>(Random.NextInt(std::int32_t(Links.size())))]};
        const int Length = 2 + Random.NextInt(3);
        for (int k = 1; k < Length; ++k)
        {
            const Link& Current = *Chain.back();
            std::vector<const Link*> Touching;
            for (const Link& Other : Links)
                for (const TFloatPoint End : {Current.Points.front(), Current.Points.back()})
                    if (&Other != &Current &&
                        (Other.Points.front() == End || Other.Points.back() == End))
                        Touching.push_back(&Other);
            if (Touching.empty())
                break;
            Chain.push_back(
                Touching[static_cast<std::size_t>(Random.NextInt(std::int32_t(Touching.size())))]);
        }
        if (Chain.size() < 2)
            continue;
        std::vector<std::string> Toids;
        for (const Link* L : Chain)
            Toids.push_back(L->Toid);
        const char* Type = Random.NextInt(3) == 0 ? "Mandatory Turn" : "No Turn";
        Restrictions.push_back(
            test::TurnRestriction(std::to_string(5000000000009000 + r), Type, Toids));
    }
    Trial.WalkText(Trial.TurnReader, Document(Restrictions));
    TRoadLinkReader Roads(Trial.Builder, Trial.Walk, Trial.Superseded);
    Roads.Reset();
    Trial.WalkText(Roads, Document(Features));
}

// Closed links and split points that split nothing: every name in "turns.txt" must be a record
// of the layer, with paths on and off and in both layouts.
TEST_F(TurnsFile, RandomNetworksNameOnlyWrittenRecords)
{
    TRandom Random;
    Random.SetSeed(20261212);
    for (int Network = 0; Network < 40; ++Network)
    {
        TLinkRun Trial;
        Trial.Settings.outputFolder = Run.Settings.outputFolder;
        Trial.Settings.paths = Network % 2 == 0;
        Trial.Settings.itnStyle = Network % 3 == 0;
        Trial.Start();
        ReadRandomNetwork(Random, Trial, true);
        WriteTurns(Trial.Context, Trial.Turns);
        const std::string Turns = ReadFile(Folder / "turns.txt");
        ExpectOnlyRecordsOf(Trial, Turns);
        EXPECT_GT(Trial.Context.TurnLinesWritten, 0);
        if (HasFailure())
            FAIL() << "network " << Network << ":\n" << Turns;
    }
}

// The naming of "turns.txt" as it has always been: piece numbers from the count of stored split
// points, the link before or after the junction decided by the recorded ends.
std::string ClassicName(const TLinkRun& Run, const TStringList& R, std::size_t j)
{
    const std::vector<TFloatPoint> Splits = Run.SplitList.PointsOf(R[j]);
    if (Splits.empty())
        return R[j] + "  ";
    const auto Pieces = static_cast<std::int32_t>(Splits.size()) + 1;
    const TTurnCoord& Ends = Run.LinkEnds.At(R[j]).Ends;
    if (j + 1 == R.size())
    {
        const TTurnCoord& Before = Run.LinkEnds.At(R[j - 1]).Ends;
        const bool AtStart = Ends.coord1 == Before.coord1 || Ends.coord1 == Before.coordN;
        return PieceId(R[j], AtStart ? 1 : Pieces);
    }
    const TTurnCoord& Next = Run.LinkEnds.At(R[j + 1]).Ends;
    const bool EndsAtNext = Ends.coordN == Next.coord1 || Ends.coordN == Next.coordN;
    if (j == 0)
        return PieceId(R[j], EndsAtNext ? Pieces : 1);
    std::string Names;
    for (std::int32_t k = 1; k <= Pieces; ++k)
        Names += (k > 1 ? " " : "") + PieceId(R[j], EndsAtNext ? k : Pieces + 1 - k);
    return Names;
}

std::string ClassicTurns(const TLinkRun& Run)
{
    std::string Text;
    const std::pair<const TTurnList*, const char*> Lists[]{{&Run.Turns.NoTurnPairs, "0"},
                                                           {&Run.Turns.NoTurnSequences, "5"},
                                                           {&Run.Turns.MandatoryTurns, "3"}};
    for (const auto& [List, Code] : Lists)
        for (std::int32_t i = 0; i < List->Count(); ++i)
        {
            const TStringList& R = (*List)[i];
            Text += Code;
            const std::size_t Written = std::string_view(Code) == "5" ? R.size() : 2;
            std::string Names;
            for (std::size_t j = 0; j < R.size(); ++j)
                Names += " " + ClassicName(Run, R, j);
            // A middle link expands to several names; only a sequence writes them all.
            std::istringstream Words(Names);
            std::string Word;
            for (std::size_t k = 0; k < (Written == 2 ? 2 : SIZE_MAX) && Words >> Word; ++k)
                Text += " " + Word + (Word.find('_') == std::string::npos ? "  " : "");
            Text += " -1\r\n";
        }
    return Text;
}

// Where every stored split point splits and no link is closed, the file is byte for byte what
// the classic naming gives.
TEST_F(TurnsFile, RandomNetworksWithoutDefectsKeepTheClassicNaming)
{
    TRandom Random;
    Random.SetSeed(1212);
    for (int Network = 0; Network < 40; ++Network)
    {
        TLinkRun Trial;
        Trial.Settings.outputFolder = Run.Settings.outputFolder;
        Trial.Start();
        ReadRandomNetwork(Random, Trial, false);
        WriteTurns(Trial.Context, Trial.Turns);
        EXPECT_EQ(ReadFile(Folder / "turns.txt"), ClassicTurns(Trial)) << "network " << Network;
        EXPECT_GT(Trial.Context.TurnLinesWritten, 0);
    }
}
} // namespace
} // namespace hexmoor
