// SPDX-License-Identifier: MIT
// The CSV form of the NGD sample, made from samples/ by tools/make_ngd_data.py once per test
// program.
#pragma once

#include "test_support/temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace fixtures
{
// The folder of the CSV tables (without a trailing separator).
inline const std::string& NgdCsvSamples()
{
    static test_support::TTempFolder Folder("ngd_csv");
    static const std::string Path = [&]
    {
        const std::string Command = "python3 '" + std::string(HEXMOOR_SOURCE_DIR) +
                                    "/tools/make_ngd_data.py' '" + HEXMOOR_SOURCE_DIR +
                                    "/samples' '" + (Folder / "supply") + "' --csv > /dev/null";
        EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
        return Folder / "supply";
    }();
    return Path;
}
} // namespace fixtures
