// SPDX-License-Identifier: MIT
// Section merging and great-circle densification, seen through the array writer.
#include "giswriter/formats_test_util.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_array.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numbers>

namespace hexmoor
{
namespace
{
using namespace formats_test;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The array writer keeps every part it is given, so it shows what merging hands on.
std::unique_ptr<TGISWriterArray> StartLines(bool Optimize, double GreatCircleDist = 0)
{
    auto Writer = GetGISObjectAs<TGISWriterArray>(gfArray);
    Writer->SetOptimizePLinesSections(Optimize);
    Writer->GreatCircleDist = GreatCircleDist;
    Writer->StartHeader(1, otPline);
    Writer->AddField("ID", gfInteger, 5, 0);
    return Writer;
}

void AddObject(TGISWriter& Writer, int Id, std::vector<TFloatPointArrayEx> Parts)
{
    Writer.AddObject(static_cast<std::int32_t>(Parts.size()), false, std::to_string(Id));
    for (TFloatPointArrayEx& Part : Parts)
        Writer.AddSection(0, Part);
}

const TRec& RecordOf(const TGISWriterArray& Writer, int Index)
{
    return Writer.GISarray()->Rec.at(static_cast<std::size_t>(Index));
}

const TFloatPoint A{0, 0}, B{1, 0}, C{1, 1}, D{5, 5}, E{6, 5}, F{7, 7};

// One row per object: its sections in arrival order and the parts that reach the format.
TEST(SectionMerging, JoinsSectionsThatStartWhereThePreviousEnds)
{
    struct Row
    {
        const char* What;
        std::vector<TFloatPointArrayEx> Sections;
        std::vector<TFloatPointArray> Parts;
    };
    const Row Rows[] = {
        {"A-B, B-C, D-E", {Section({A, B}), Section({B, C}), Section({D, E})}, {{A, B, C}, {D, E}}},
        {"B-C, A-B: only forward joins", {Section({B, C}), Section({A, B})}, {{B, C}, {A, B}}},
        {"all join", {Section({A, B}), Section({B, C, D}), Section({D, E})}, {{A, B, C, D, E}}},
        {"none join",
         {Section({A, B}), Section({C, D}), Section({E, F})},
         {{A, B}, {C, D}, {E, F}}},
        {"D-E, E-F after a gap",
         {Section({A, B}), Section({D, E}), Section({E, F})},
         {{A, B}, {D, E, F}}},
    };
    auto Writer = StartLines(true);
    int Id = 0;
    for (const Row& R : Rows)
    {
        AddObject(*Writer, ++Id, R.Sections);
        const TRec& Record = RecordOf(*Writer, Id - 1);
        EXPECT_EQ(Record.Coord, R.Parts) << R.What;
        EXPECT_EQ(std::get<std::int32_t>(Record.Attr.at(0)), Id) << R.What;
    }
    EXPECT_EQ(Writer->GISarray()->RecCount, Id);
}

// The buffer is reused from object to object and grows when a later object has more parts.
TEST(SectionMerging, BufferIsReusedAndGrowsForLargerObjects)
{
    auto Writer = StartLines(true);
    AddObject(*Writer, 1, {Section({A, B}), Section({C, D})});
    AddObject(*Writer, 2, {Section({A, B}), Section({C, D}), Section({E, F}), Section({F, A})});
    AddObject(*Writer, 3, {Section({D, E}), Section({E, F})});
    EXPECT_EQ(RecordOf(*Writer, 0).Coord, (std::vector<TFloatPointArray>{{A, B}, {C, D}}));
    EXPECT_EQ(RecordOf(*Writer, 1).Coord,
              (std::vector<TFloatPointArray>{{A, B}, {C, D}, {E, F, A}}));
    EXPECT_EQ(RecordOf(*Writer, 2).Coord, (std::vector<TFloatPointArray>{{D, E, F}}));
}

TEST(SectionMerging, OffOrSinglePartOrOtherKindsAreWrittenAsGiven)
{
    auto Off = StartLines(false);
    AddObject(*Off, 1, {Section({A, B}), Section({B, C})});
    EXPECT_EQ(RecordOf(*Off, 0).Coord.size(), 2u);

    auto Regions = GetGISObjectAs<TGISWriterArray>(gfArray);
    Regions->SetOptimizePLinesSections(true);
    Regions->StartHeader(1, otRegion);
    Regions->AddField("ID", gfInteger, 5, 0);
    TFloatPointArrayEx First = Square(0, 0, 1);
    TFloatPointArrayEx Second = Section({{0, 0}, {0, -1}, {-1, -1}, {0, 0}}); // starts at its end
    Regions->AddObject(2, false, "1");
    Regions->AddSection(0, First);
    Regions->AddSection(1, Second);
    EXPECT_EQ(RecordOf(*Regions, 0).Coord.size(), 2u);
}

// Nothing is written until the last announced section arrives; an incomplete object is
// never written.
TEST(SectionMerging, ObjectIsWrittenWithItsLastSection)
{
    auto Writer = StartLines(true);
    Writer->AddObject(3, false, "1");
    TFloatPointArrayEx First = Section({A, B});
    TFloatPointArrayEx Second = Section({B, C});
    Writer->AddSection(0, First);
    Writer->AddSection(1, Second);
    EXPECT_EQ(Writer->GISarray()->RecCount, 0);
    TFloatPointArrayEx Third = Section({D, E});
    Writer->AddSection(2, Third);
    EXPECT_EQ(Writer->GISarray()->RecCount, 1);
}

TEST(SectionMerging, EmptySectionIsRefusedBeforeAnythingIsWritten)
{
    auto Writer = StartLines(true);
    Writer->AddObject(2, false, "1");
    TFloatPointArrayEx Empty;
    EXPECT_THAT(
        [&] { Writer->AddSection(0, Empty); },
        ThrowsMessage<EGISWriterError>(StrEq("WriteSection requires that Segments.count>0")));
    EXPECT_EQ(Writer->GISarray()->RecCount, 0);
}

TEST(SectionMerging, PropertyChangesOnlyBetweenObjects)
{
    auto Writer = StartLines(true);
    AddObject(*Writer, 1, {Section({A, B}), Section({B, C})});
    Writer->SetOptimizePLinesSections(false); // between objects
    Writer->SetOptimizePLinesSections(true);
    Writer->AddObject(3, false, "2");
    TFloatPointArrayEx First = Section({A, B});
    Writer->AddSection(0, First);
    Writer->SetOptimizePLinesSections(true); // the same value is always allowed
    EXPECT_THAT([&] { Writer->SetOptimizePLinesSections(false); },
                ThrowsMessage<EGISWriterError>(
                    StrEq("Can not change the OptimizePLinesSections property during processing "
                          "sections.")));
}

// 0,0 to 10,0 is about 1113 km: 11 points at 100 km, dividing the equator into 12 pieces.
TEST(GreatCircleDensification, InsertsElevenPointsOnTheEquator)
{
    auto Writer = StartLines(false, 100);
    Writer->AddLine(0, 0, 10, 0, "1");
    const TFloatPointArray& Points = RecordOf(*Writer, 0).Coord.at(0);
    ASSERT_EQ(Points.size(), 13u);
    for (std::size_t k = 0; k < Points.size(); ++k)
    {
        EXPECT_NEAR(Points[k].x, 10.0 * static_cast<double>(k) / 12, 1e-9) << k;
        EXPECT_NEAR(Points[k].y, 0, 1e-9) << k;
    }
    EXPECT_EQ(Points.front(), (TFloatPoint{0, 0}));
    EXPECT_EQ(Points.back(), (TFloatPoint{10, 0}));
}

// Central angle by the spherical law of cosines, independent of the writer's haversine.
double Angle(const TFloatPoint& P, const TFloatPoint& Q)
{
    constexpr double Rad = std::numbers::pi / 180;
    const double Cosine = std::sin(P.y * Rad) * std::sin(Q.y * Rad) +
                          std::cos(P.y * Rad) * std::cos(Q.y * Rad) * std::cos((Q.x - P.x) * Rad);
    return std::acos(std::clamp(Cosine, -1.0, 1.0));
}

// Every piece is shorter than the step, the original points stay in order, and each new point
// lies on the great circle of its segment (its angles to both ends add up to the segment's).
TEST(GreatCircleDensification, PiecesAreShorterThanTheStepAlongTheCircle)
{
    auto Writer = StartLines(false, 250);
    TFloatPointArrayEx Route = Section({{-0.1, 51.5}, {-73.9, 40.7}, {-74, 40.7}, {139.7, 35.7}});
    Writer->AddObject(1, false, "1");
    Writer->AddSection(0, Route);
    const TFloatPointArray& Points = RecordOf(*Writer, 0).Coord.at(0);
    ASSERT_GT(Points.size(), 4u);
    ASSERT_EQ(Points.front(), Route.Pnt.front());
    std::size_t Next = 1; // the next original point expected
    for (std::size_t i = 1; i < Points.size(); ++i)
    {
        EXPECT_LT(Angle(Points[i - 1], Points[i]) * 6378.13, 250) << i;
        if (Next < Route.Pnt.size() && Points[i] == Route.Pnt[Next])
        {
            ++Next;
            continue;
        }
        ASSERT_LT(Next, Route.Pnt.size()) << i;
        const TFloatPoint& From = Route.Pnt[Next - 1];
        const TFloatPoint& To = Route.Pnt[Next];
        EXPECT_NEAR(Angle(From, Points[i]) + Angle(Points[i], To), Angle(From, To), 1e-9) << i;
    }
    EXPECT_EQ(Next, Route.Pnt.size()); // all four original points, in order
}

TEST(GreatCircleDensification, ZeroStepLeavesSectionsUnchanged)
{
    auto Writer = StartLines(false, 0);
    Writer->AddLine(0, 0, 10, 0, "1");
    EXPECT_EQ(RecordOf(*Writer, 0).Coord.at(0), (TFloatPointArray{{0, 0}, {10, 0}}));
}

TEST(GreatCircleDensification, AppliesToMergedParts)
{
    auto Writer = StartLines(true, 100);
    AddObject(*Writer, 1, {Section({{0, 0}, {5, 0}}), Section({{5, 0}, {10, 0}})});
    const TRec& Record = RecordOf(*Writer, 0);
    ASSERT_EQ(Record.Coord.size(), 1u);
    EXPECT_EQ(Record.Coord[0].size(), 13u); // 0..5 and 5..10 each get 5 points: 3 + 10
}
} // namespace
} // namespace hexmoor
