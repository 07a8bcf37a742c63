// SPDX-License-Identifier: MIT
// The dBase reader and the speed limit shapefile's table on arbitrary bytes: every field of every
// record is read, then the table is read as speed limits. Bad content may only end in an
// exception naming the file (EDbfError, EConvertError, a duplicate identifier).
#include "fuzz_support.h"
#include "products/highways/speed_files.h"
#include "support/kelvo_dbfreader.h"

#include <cstdlib>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Path = fuzzing::Scratch().Write("limits.dbf", Data, Size);
    const auto NamesTheFile = [&Path](const std::exception& Error)
    {
        if (std::string(Error.what()).rfind(Path, 0) != 0)
            std::abort();
    };
    try
    {
        hexmoor::TDbfReader Table(Path);
        std::size_t Bytes = 0;
        while (Table.Next())
            for (std::int32_t Field = 0; Field < Table.FieldCount(); ++Field)
                Bytes += Table.Value(Field).size();
        if (Bytes > Size)
            std::abort(); // values are views into the records read
    }
    catch (const hexmoor::EDbfError& Error)
    {
        NamesTheFile(Error);
    }
    try
    {
        hexmoor::TSpeedTables Tables;
        if (hexmoor::HoldsSpeedLimits(Path))
            hexmoor::ReadSpeedLimitTable(Tables, Path);
    }
    catch (const std::runtime_error& Error)
    {
        NamesTheFile(Error);
    }
    return 0;
}
