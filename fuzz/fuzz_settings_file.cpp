// SPDX-License-Identifier: MIT
// The window's settings file on arbitrary content: reading never fails, and after writing two
// values into the file reading gives exactly those values back, whatever else the file holds.
#include "fuzz_support.h"
#include "settings_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Path = fuzzing::Scratch().Write("hexmoor.ini", Data, Size);
    hexmoor::ReadSettingsFile(Path);
    const hexmoor::TStoredSettings Chosen{static_cast<int>(Size % 5) - 1, 0};
    hexmoor::WriteSettingsFile(Path, Chosen);
    const hexmoor::TStoredSettings Read = hexmoor::ReadSettingsFile(Path);
    if (Read.outputFormat != Chosen.outputFormat ||
        Read.restrictionFormat != Chosen.restrictionFormat)
        std::abort();
    return 0;
}
