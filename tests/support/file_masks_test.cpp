// SPDX-License-Identifier: MIT
// The name masks that pick files among a folder's entries.
#include "support/file_masks.h"

#include <gtest/gtest.h>
#include <string_view>

using namespace hexmoor;

TEST(MatchesMask, StarsQuestionMarksAndLetterCase)
{
    struct Row
    {
        std::string_view Name;
        std::string_view Mask;
        bool Matches;
    };
    const Row Rows[] = {
        {"X_Roads_RoadLink_FULL_001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"x_roads_roadlink_full_001.GML.GZ", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"X_Roads_RoadLink_FULL_01.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"X_Roads_RoadLink_FULL_0001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"_Roads_RoadLink_FULL_001.gml.gz", "*_Roads_RoadLink_FULL_???.gml.gz", true},
        {"X_Roads_RoadLink_FULL_001.gml", "*_Roads_RoadLink_FULL_???.gml.gz", false},
        {"A_Rrami_RoadLink_COU_Delete_001.gml.gz", "*_Rrami_RoadLink_COU_???.gml.gz", false},
        {"A_Rrami_RoadLink_COU_Delete_001.gml.gz", "*_Rrami_RoadLink_COU_Delete_???.gml.gz", true},
        {"COU12", "COU*", true},
        {"cou", "COU*", true},
        {"CO", "COU*", false},
        {"aXbXc", "*X*X*", true},
        {"", "*", true},
        {"", "?", false},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(MatchesMask(R.Name, R.Mask), R.Matches) << R.Name << " ~ " << R.Mask;
}
