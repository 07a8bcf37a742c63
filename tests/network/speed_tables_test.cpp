// SPDX-License-Identifier: MIT
// The speed tables as data: what a product adds comes back in every record.
#include "network/speed_tables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;

// Speed texts are kept as numbers where they are written back to the same bytes, and as text
// otherwise; either way a record gets exactly the text that was added.
TEST(TSpeedTables, EveryTextComesBackByteForByte)
{
    const std::vector<std::string> Averages = {
        ", 0.0, 1.2,12.3,123.4,3276.7,-0.5",   // numbers: blanks pad to four characters
        ",-1.5,-12.5,-3276.7, 9.9, 0.1, 0.0",  // negative values
        ",3276.8, 0.0, 0.0, 0.0, 0.0, 0.0",    // beyond 16 bits: text
        ",-0.0, 0.0, 0.0, 0.0, 0.0, 0.0",      // a negative zero is no number to write back
        ",01.0, 0.0, 0.0, 0.0, 0.0, 0.0",      // a leading zero
        ",1.0, 0.0, 0.0, 0.0, 0.0, 0.0",       // padding of another width
        ",  1.0, 0.0, 0.0, 0.0, 0.0, 0.0",     // idem
        ", 1.0, 0.0, 0.0, 0.0, 0.0",           // one value short
        ", 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0", // one too many
        ",inf, 0.0, 0.0, 0.0, 0.0, 0.0",
        ",Both,\" 1.0\",\" 2.0\"", // both directions of the Highways file
        "",
    };
    const std::vector<std::string> Limits = {"0",   "30", "32767",    "999999999", "1000000000",
                                             "030", "-5", "40,extra", "",          " 30"};
    TSpeedTables Tables;
    Tables.BeginAverageSpeeds({"A", "B", "C", "D", "E", "F"});
    Tables.BeginSpeedLimits();
    const auto Toid = [](std::size_t I) { return "40000000000000" + std::to_string(10 + I); };
    for (std::size_t I = 0; I < Averages.size(); ++I)
        ASSERT_TRUE(Tables.AddAverageSpeeds(Toid(I), Averages[I]));
    for (std::size_t I = 0; I < Limits.size(); ++I)
        ASSERT_TRUE(Tables.AddSpeedLimit(Toid(I), Limits[I]));
    EXPECT_FALSE(Tables.AddAverageSpeeds(Toid(0), ", 1.0, 0.0, 0.0, 0.0, 0.0, 0.0"));
    EXPECT_FALSE(Tables.AddSpeedLimit(Toid(0), "20"));
    for (std::size_t I = 0; I < Averages.size(); ++I)
    {
        std::string Line;
        Tables.AppendAverageSpeeds(Toid(I), Line);
        EXPECT_EQ(Line, Averages[I]) << I;
    }
    for (std::size_t I = 0; I < Limits.size(); ++I)
    {
        std::string Line;
        Tables.AppendSpeedLimit(Toid(I), Line);
        EXPECT_EQ(Line, "," + Limits[I]) << I;
    }
    // A link with a speed limit only has the default speeds, and the other way round.
    ASSERT_TRUE(Tables.AddSpeedLimit(Toid(20), "20"));
    std::string Line;
    Tables.AppendAverageSpeeds(Toid(20), Line);
    Tables.AppendSpeedLimit(Toid(Averages.size() - 1), Line);
    Tables.AppendSpeedLimit("not a TOID", Line);
    EXPECT_EQ(Line, ",0,0,0,0,0,0,0,0");
}
