// SPDX-License-Identifier: MIT
// The table readers' parsers on arbitrary content: the bytes as well-known text, as a GeoPackage
// geometry blob (also behind a valid header, to reach the WKB at once), and as a whole CSV file
// read row by row with every value and geometry. Bad content may only end in EGeometryError or
// ETableError, and a parsed geometry must be consistent.
#include "fuzz_support.h"
#include "support/table_reader.h"
#include "support/table_reader_internal.h"

#include <cstdlib>
#include <string>

namespace
{
using hexmoor::TTableGeometry;

void Check(const TTableGeometry& Geometry)
{
    const std::size_t Points = Geometry.X.size();
    bool Good = Geometry.Y.size() == Points && Geometry.Z.size() == (Geometry.HasZ ? Points : 0);
    switch (Geometry.Kind)
    {
    case TTableGeometry::tgNone:
    case TTableGeometry::tgOther:
        Good = Good && Points == 0 && Geometry.PartStarts.empty() &&
               (Geometry.Kind == TTableGeometry::tgNone) == Geometry.OtherType.empty();
        break;
    case TTableGeometry::tgPoint:
    case TTableGeometry::tgLineString:
        Good = Good && Points > 0 && Geometry.PartStarts.size() == 1 &&
               Geometry.PartStarts[0] == 0 &&
               (Geometry.Kind != TTableGeometry::tgPoint || Points == 1);
        break;
    case TTableGeometry::tgMultiLineString:
        Good = Good && !Geometry.PartStarts.empty() && Geometry.PartStarts[0] == 0;
        for (std::size_t I = 1; Good && I < Geometry.PartStarts.size(); ++I)
            Good = Geometry.PartStarts[I] > Geometry.PartStarts[I - 1] &&
                   Geometry.PartStarts[I] < Points;
        break;
    }
    if (!Good)
        std::abort();
}

template <typename TParse> void Parse(TParse&& Call, TTableGeometry& Geometry)
{
    try
    {
        Call();
        Check(Geometry);
    }
    catch (const hexmoor::EGeometryError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Text = fuzzing::AsText(Data, Size);
    TTableGeometry Geometry;
    Parse([&] { hexmoor::ParseWkt(Text, Geometry); }, Geometry);
    Parse([&] { hexmoor::ParseGeoPackageGeometry(Text, Geometry); }, Geometry);
    // "GP", version 1, little-endian without envelope, srs_id 0.
    const std::string Blob = std::string("GP\0\x01\0\0\0\0", 8) + std::string(Text);
    Parse([&] { hexmoor::ParseGeoPackageGeometry(Blob, Geometry); }, Geometry);

    const std::string Path = fuzzing::Scratch().Write("table.csv", Data, Size);
    try
    {
        const auto Table = hexmoor::OpenCsvTable(Path, "table");
        while (Table->Next())
        {
            for (int Column = 0; Column < static_cast<int>(Table->Columns().size()); ++Column)
                if (Table->IsNull(Column) && !Table->Text(Column).empty())
                    std::abort();
            try
            {
                Check(Table->Geometry());
            }
            catch (const hexmoor::ETableError&)
            {
            }
        }
        if (Table->BytesRead() != Table->SizeHint())
            std::abort();
    }
    catch (const hexmoor::ETableError&)
    {
    }
    return 0;
}
