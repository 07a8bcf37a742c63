// SPDX-License-Identifier: MIT
// The program's version as the build sets it.
#include "app/version.h"

#include <gtest/gtest.h>

TEST(ProgramVersion, IsOneThirteen)
{
    EXPECT_EQ(hexmoor::ProgramVersion(), "1.13");
}
