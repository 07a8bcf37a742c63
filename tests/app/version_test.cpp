// SPDX-License-Identifier: MIT
#include "app/version.h"

#include <gtest/gtest.h>

TEST(ProgramVersion, IsOneThirteen)
{
    EXPECT_EQ(hexmoor::ProgramVersion(), "1.13");
}
