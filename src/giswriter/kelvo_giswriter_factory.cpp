// SPDX-License-Identifier: MIT
// The writer factory: the only TGISFormat-to-class map.
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/kelvo_giswriter_array.h"
#include "giswriter/kelvo_giswriter_csv.h"
#include "giswriter/kelvo_giswriter_dbf.h"
#include "giswriter/kelvo_giswriter_geojson.h"
#include "giswriter/kelvo_giswriter_gml2.h"
#include "giswriter/kelvo_giswriter_gpkg.h"
#include "giswriter/kelvo_giswriter_gpx.h"
#include "giswriter/kelvo_giswriter_kml.h"
#include "giswriter/kelvo_giswriter_mif.h"
#include "giswriter/kelvo_giswriter_shp.h"
#include "giswriter/kelvo_giswriter_tab.h"
#include "giswriter/kelvo_giswriter_tab_efal.h"
#include "giswriter/kelvo_giswriter_tab_mfal.h"

namespace hexmoor
{
namespace
{
// The writer handed out for a TAB format whose library is missing.
std::unique_ptr<TGISWriter> MifInstead(TGISFormat& Made)
{
    Made = gfMIF;
    return std::make_unique<TGISWriterMIF>();
}

// The writer of Inp, or the MIF/MID writer when Inp's back-end is missing (a TAB format without
// its library), so a request for a format never fails; null when Inp is no format. Made is the
// format of the writer returned.
std::unique_ptr<TGISWriter> MakeWriter(TGISFormat Inp, TGISFormat& Made)
{
    Made = Inp;
    switch (Inp)
    {
    case gfMIF:
        return std::make_unique<TGISWriterMIF>();
    case gfDBF:
        return std::make_unique<TGISWriterDBF>();
    case gfSHP:
        return std::make_unique<TGISWriterSHP>();
    case gfCSV:
        return std::make_unique<TGISWriterCSV>();
    case gfArray:
        return std::make_unique<TGISWriterArray>();
    case gfMITAB:
        if (TGISWriter::MITAB_supported())
            return std::make_unique<TGISWriterMITAB>();
        return MifInstead(Made);
    case gfGML2:
        return std::make_unique<TGISWriterGML2>();
    case gfKML2:
        return std::make_unique<TGISWriterKML2>();
    case gfGeoJSON:
        return std::make_unique<TGISWriterGeoJSON>();
    case gfMFAL:
        if (TGISWriter::MFAL_supported())
            return std::make_unique<TGISWriterMFAL>();
        return MifInstead(Made);
    case gfMIF8:
        return std::make_unique<TGISWriterMIF8>();
    case gfEFAL:
        if (TGISWriter::EFAL_supported())
            return std::make_unique<TGISWriterEFAL>();
        return MifInstead(Made);
    case gfEFALx:
        if (TGISWriter::EFAL_supported())
            return std::make_unique<TGISWriterEFALx>();
        return MifInstead(Made);
    case gfGPX:
        return std::make_unique<TGISWriterGPX>();
    case gfGPKG:
        return std::make_unique<TGISWriterGPKG>();
    }
    return nullptr;
}
} // namespace

std::unique_ptr<TGISWriter> TGISWriter::GetGISObject(TGISFormat Inp)
{
    TGISFormat Made = gfMIF;
    std::unique_ptr<TGISWriter> Writer = MakeWriter(Inp, Made);
    if (!Writer)
        throw EGISWriterError("No writer makes the output format " +
                              std::to_string(static_cast<int>(Inp)));
    Writer->FFormat = Made;
    return Writer;
}
} // namespace hexmoor
