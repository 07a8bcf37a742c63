// SPDX-License-Identifier: MIT
// The speed files on arbitrary content: the comma-list split and join, the speed line of both
// modes, the field names, and whole files read as average speeds and as speed limits. Bad
// content may only end in an exception (EConvertError or a duplicate identifier).
#include "fuzz_support.h"
#include "products/highways/speed_files.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Text = fuzzing::AsText(Data, Size);

    // Joining and splitting again keeps a list of non-empty items without NUL bytes.
    const std::vector<std::string> Items = hexmoor::SplitCommaList(Text);
    bool Plain = true;
    for (const std::string& Item : Items)
        Plain = Plain && !Item.empty() && Item.find('\0') == std::string::npos;
    if (Plain && hexmoor::SplitCommaList(hexmoor::JoinCommaList(Items)) != Items)
        std::abort();

    for (const bool Average : {true, false})
    {
        try
        {
            hexmoor::ParseSpeedLine(Text, Average);
        }
        catch (const hexmoor::EConvertError&)
        {
        }
    }
    for (const bool Shapefile : {true, false})
        hexmoor::SpeedFieldNames(hexmoor::TAverageSpeeds::Both, Text, Shapefile);

    const std::string Path = fuzzing::Scratch().Write("speeds.csv", Data, Size);
    hexmoor::TSpeedTables Tables;
    for (const hexmoor::TAverageSpeeds Mode :
         {hexmoor::TAverageSpeeds::Average, hexmoor::TAverageSpeeds::Both})
    {
        try
        {
            hexmoor::ReadAverageSpeeds(Tables, Path, Mode, Mode == hexmoor::TAverageSpeeds::Both);
        }
        catch (const std::runtime_error&)
        {
        }
    }
    try
    {
        hexmoor::ReadSpeedLimits(Tables, Path);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
