// SPDX-License-Identifier: MIT
// The layout of the "highways" layer for each set of options, and the layer created in British
// National Grid as GDAL reads it.
#include "links_test_support.h"
#include "network/network_layer.h"
#include "test_support/temp_folder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace hexmoor
{
namespace
{
using test::RunCommand;
using test::TLinkRun;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks which fields the network layer declares for each set of options, and that the layer file
// it creates can be read by ogrinfo. Declared puts a layout's fields on a fresh recording writer.
// It cross-checks their number against NetworkFieldCount, and Fields turns the writer's field
// table into comparable name, type, width and decimals tuples. The layout tests set
// TNetworkOptions, call NetworkLayoutFor and compare the result with exact expected lists. The
// last test creates a real MIF layer in a temporary folder, closes it and inspects it with
// ogrinfo.
struct DeclaredField
{
    std::string Name;
    TGISField Type;
    int Width;
    int Decimals;
    // The defaulted equality compares all four members, which ElementsAre and EXPECT_EQ need to
    // match expected fields.
    bool operator==(const DeclaredField&) const = default;
};

// Lets gtest print a mismatched field readably; the type shows as its underlying integer.
std::ostream& operator<<(std::ostream& Out, const DeclaredField& F)
{
    return Out << F.Name << "(" << int(F.Type) << "," << F.Width << "," << F.Decimals << ")";
}

// Starts at entry 1, skipping the first FieldInfo entry, in the same way that Declared subtracts
// one from the size.
std::vector<DeclaredField> Fields(const TGISWriter& Writer)
{
    std::vector<DeclaredField> Result;
    for (std::size_t f = 1; f < Writer.FieldInfo().size(); ++f)
    {
        const TFieldInfo& Info = Writer.FieldInfo()[f];
        Result.push_back({Info.Name, Info.FieldType, Info.Width, Info.decimals});
    }
    return Result;
}

// With Shapefile set, the names come out shortened, e.g. roadClaNum and descriTerm in the tests
// below.
std::vector<DeclaredField> Declared(const TNetworkLayout& Layout, bool Shapefile = false)
{
    test::TRecordingWriter Writer;
    DeclareNetworkFields(Layout, Shapefile, Writer);
    // Keeps the declared fields and the layout's own count in step, so a field added to one but
    // not the other fails here.
    EXPECT_EQ(static_cast<std::int32_t>(Writer.FieldInfo().size()) - 1, NetworkFieldCount(Layout));
    return Fields(Writer);
}

// Default options have hierarchy and slope on, giving 19 fields.
TEST(NetworkLayout, DefaultOptions)
{
    const TNetworkOptions Settings;
    const TNetworkLayout Layout = NetworkLayoutFor(Settings, false, false, {});
    EXPECT_EQ(NetworkFieldCount(Layout), 19);
    EXPECT_THAT(
        Declared(Layout),
        ElementsAre(
            DeclaredField{"ID", gfInteger, 0, 0}, DeclaredField{"TOID", gfChar, 19, 0},
            DeclaredField{"ZlevelFrom", gfDecimal, 2, 0},
            DeclaredField{"ZlevelTo", gfDecimal, 2, 0},
            DeclaredField{"RoadClassification", gfChar, 21, 0},
            DeclaredField{"RouteHierarchy", gfChar, 32, 0},
            DeclaredField{"Hierarchy", gfDecimal, 1, 0}, DeclaredField{"FormOfWay", gfChar, 31, 0},
            DeclaredField{"TrunkRoad", gfLogical, 0, 0},
            DeclaredField{"PrimaryRoute", gfLogical, 0, 0},
            DeclaredField{"roadClassificationNumber", gfChar, 5, 0},
            DeclaredField{"Roadname", gfChar, 96, 0}, DeclaredField{"Attribute2", gfDecimal, 5, 0},
            DeclaredField{"Attribute4", gfDecimal, 5, 0},
            DeclaredField{"AvoidPattern", gfDecimal, 3, 0},
            DeclaredField{"Elevation", gfDecimal, 5, 1},
            DeclaredField{"ElevationOpposite", gfDecimal, 5, 1},
            DeclaredField{"Slope", gfDecimal, 2, 0},
            DeclaredField{"SlopeOpposite", gfDecimal, 2, 0}));
}

TEST(NetworkLayout, FewestFieldsAndDecimalToidWithoutPathsAndLoopSplitting)
{
    TNetworkOptions Settings;
    Settings.paths = false;
    Settings.splitLoops = false;
    Settings.hierarchy = false;
    Settings.slope = false;
    const TNetworkLayout Layout = NetworkLayoutFor(Settings, false, false, {});
    const std::vector<DeclaredField> F = Declared(Layout, true);
    // 14 = the default 19 minus Hierarchy and the four Elevation/Slope fields dropped by slope =
    // false.
    ASSERT_EQ(F.size(), 14u);
    EXPECT_EQ(F[1], (DeclaredField{"TOID", gfDecimal, 16, 0}));
    // Index 9 here because Hierarchy, index 6 by default, is gone.
    EXPECT_EQ(F[9], (DeclaredField{"roadClaNum", gfChar, 5, 0}));
    // Without the Shapefile flag and with either paths or splitLoops on, TOID stays a text field.
    for (const bool Paths : {true, false})
    {
        Settings.paths = Paths;
        Settings.splitLoops = !Paths;
        EXPECT_EQ(Declared(NetworkLayoutFor(Settings, false, false, {}))[1].Type, gfChar);
    }
}

TEST(NetworkLayout, EveryOptionalGroupInOrder)
{
    TNetworkOptions Settings;
    Settings.cycleFacility = true;
    Settings.operationalStates = {"Open", "Prospective"};
    const std::vector<std::string> Speeds{"PeakAM0709MonFri", "Weekend0719"};
    const TNetworkLayout Layout = NetworkLayoutFor(Settings, true, true, Speeds);
    EXPECT_EQ(Layout.DefaultSpeedValues, ",0,0");
    const std::vector<DeclaredField> F = Declared(Layout);
    // 14 base fields + CycleFacility + Hierarchy + the four Elevation/Slope fields + seven vr
    // restriction fields + OperationalState + SpeedLimit + the two speed names = 31.
    ASSERT_EQ(F.size(), 14u + 1 + 1 + 4 + 7 + 1 + 1 + 2);
    std::vector<std::string> Names;
    for (const DeclaredField& Field : F)
        Names.push_back(Field.Name);
    EXPECT_THAT(Names,
                ElementsAre("ID", "TOID", "ZlevelFrom", "ZlevelTo", "RoadClassification",
                            "RouteHierarchy", "Hierarchy", "FormOfWay", "TrunkRoad", "PrimaryRoute",
                            "roadClassificationNumber", "Roadname", "CycleFacility", "Attribute2",
                            "Attribute4", "AvoidPattern", "Elevation", "ElevationOpposite", "Slope",
                            "SlopeOpposite", "vrHeight", "vrWidth", "vrWeight", "vrWeight1",
                            "vrWeight2", "vrWeight3", "vrLength", "OperationalState", "SpeedLimit",
                            "PeakAM0709MonFri", "Weekend0719"));
    // CycleFacility sits after Roadname, before Attribute2, not at the end with the other optional
    // groups.
    EXPECT_EQ(F[12], (DeclaredField{"CycleFacility", gfChar, 47, 0}));
    EXPECT_EQ(F[27], (DeclaredField{"OperationalState", gfChar, 18, 0}));
    EXPECT_EQ(F[28], (DeclaredField{"SpeedLimit", gfSmallInt, 0, 0}));
    // Speed-table fields are decimals of width 4 with 1 decimal, while SpeedLimit is a small
    // integer.
    EXPECT_EQ(F[30], (DeclaredField{"Weekend0719", gfDecimal, 4, 1}));
}

TEST(NetworkLayout, RestrictionFieldWidthsByFormat)
{
    // (width, decimals) of vrHeight .. vrLength.
    const std::array<std::array<std::pair<int, int>, 7>, 2> Expected{{
        {{{4, 2}, {4, 2}, {4, 1}, {4, 1}, {4, 1}, {4, 1}, {5, 2}}},
        {{{3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}},
    }};
    // Formats 0 and 1 are the two restriction formats compared in Expected, row by row.
    for (const int Format : {0, 1})
    {
        TNetworkOptions Settings;
        Settings.restrictionFormat = static_cast<TRestrictionFormat>(Format);
        Settings.slope = false;
        Settings.hierarchy = false;
        const std::vector<DeclaredField> F = Declared(NetworkLayoutFor(Settings, true, false, {}));
        // 21 = 14 fields left once slope and hierarchy are off, plus the 7 restriction fields.
        ASSERT_EQ(F.size(), 21u);
        // The restriction fields follow the 14 base fields, so they are F[14] to F[20].
        for (std::size_t k = 0; k < 7; ++k)
        {
            EXPECT_EQ(F[14 + k].Type, gfDecimal);
            EXPECT_EQ(F[14 + k].Width, Expected[Format][k].first) << F[14 + k].Name;
            EXPECT_EQ(F[14 + k].Decimals, Expected[Format][k].second) << F[14 + k].Name;
        }
    }
}

// With itnStyle on, the same 17 fields come out even though cycle facility, states, restrictions
// and speeds are all requested.
TEST(NetworkLayout, ItnStyleIsFixedWhateverTheOptions)
{
    TNetworkOptions Settings;
    Settings.itnStyle = true;
    Settings.cycleFacility = true;
    Settings.operationalStates = {"Open", "Prospective"};
    const TNetworkLayout Layout = NetworkLayoutFor(Settings, true, true, {"A", "B"});
    const std::vector<DeclaredField> Expected{{"ID", gfInteger, 0, 0},
                                              {"TOID", gfDecimal, 16, 0},
                                              {"TOIDsplit", gfChar, 19, 0},
                                              {"Attribute", gfSmallInt, 0, 0},
                                              {"ZlevelFrom", gfSmallInt, 0, 0},
                                              {"ZlevelTo", gfSmallInt, 0, 0},
                                              {"descriptiveTerm", gfChar, 40, 0},
                                              {"natureOfRoad", gfChar, 40, 0},
                                              {"Version", gfSmallInt, 0, 0},
                                              {"RoadName", gfChar, 96, 0},
                                              {"DftNumber", gfChar, 5, 0},
                                              {"Trunk", gfLogical, 0, 0},
                                              {"Primary", gfLogical, 0, 0},
                                              {"Oneway", gfSmallInt, 0, 0},
                                              {"maxHeight", gfSmallInt, 0, 0},
                                              {"RF_result", gfDecimal, 11, 3},
                                              {"AvoidPattern", gfSmallInt, 0, 0}};
    EXPECT_THAT(Declared(Layout), ElementsAreArray(Expected));
    // The shapefile variant shortens only the long names, so just indices 6 and 7 are checked.
    const std::vector<DeclaredField> Short = Declared(Layout, true);
    EXPECT_EQ(Short[6].Name, "descriTerm");
    EXPECT_EQ(Short[7].Name, "natureRoad");
}

TEST(CreateNetworkLayer, WritesHighwaysInBritishNationalGridThatOgrReads)
{
    const test_support::TTempFolder Scratch("links_layer");
    const std::filesystem::path& Folder = Scratch.Path();
    TLinkRun Run;
    Run.Settings.outputFolder = Folder.string() + "/";
    // Creating the layer must also make it the context's layer, in British National Grid (EPSG
    // 27700).
    std::unique_ptr<TGISWriter> Writer = CreateNetworkLayer(Run.Context, gfMIF, false);
    ASSERT_EQ(Run.Context.Layer, Writer.get());
    EXPECT_EQ(Writer->epsg, 27700);
    // Closing flushes the MIF file so ogrinfo reads a complete layer.
    Writer->Close();
    // Writer is destroyed before Run, so clearing Layer stops the context from pointing at a freed
    // writer.
    Run.Context.Layer = nullptr;
    // Runs ogrinfo read-only (-ro) on all layers (-al), printing only the summary (-so) with the
    // count, spatial reference and field types.
    const std::string Info =
        RunCommand("ogrinfo -ro -al -so " + (Folder / "highways.mif").string());
    EXPECT_THAT(Info, ::testing::HasSubstr("Feature Count: 0"));
    EXPECT_THAT(Info, ::testing::HasSubstr("Ordnance Survey of Great Britain 1936"));
    // "Real (5.0)" is ogrinfo's rendering of Attribute4's decimal width 5, decimals 0, and "Real
    // (5.1)" of Elevation's width 5, decimals 1.
    EXPECT_THAT(Info, ::testing::HasSubstr("Attribute4: Real (5.0)"));
    EXPECT_THAT(Info, ::testing::HasSubstr("Elevation: Real (5.1)"));
}
} // namespace
} // namespace hexmoor
