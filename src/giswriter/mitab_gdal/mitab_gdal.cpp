// SPDX-License-Identifier: MIT
// The mitab C API (mitab_api.h) on top of GDAL's "MapInfo File" driver, built as a module that
// hexmoor loads at run time, so that hexmoor itself runs without GDAL.
//
// How the mitab calls map to GDAL:
//   mitab_c_create     GDALCreate of the .tab; the layer is created lazily (first field or
//                      feature) because the character set arrives after the dataset. The
//                      files go through the module's page cache (buffered_vsi_files.h)
//   projection         OSRImportFromMICoordSys -> the layer's spatial reference
//   north..west        layer creation option BOUNDS=xmin,ymin,xmax,ymax (omitted when all 0)
//   set_charset        layer creation option ENCODING (CPLRecode name); 8-bit texts coming in
//                      are recoded from it to UTF-8, GDAL recodes them back when writing.
//                      "UTF-8" is refused where the driver cannot declare a table UTF-8 (GDAL
//                      3.6 knows no such MapInfo charset and would write it as "Neutral")
//   pen/brush/symbol   OGR style string of the feature (PEN, BRUSH, SYMBOL with mapinfo ids)
//   set_points         parts collected per feature, turned into an OGR geometry on write
//   add_field          the driver (GDAL 3.6) creates no SmallInt or Logical columns: SmallInt
//                      becomes Integer, Logical a Char(1) of "T"/"F" (what GDAL reads a Logical
//                      as); Decimal columns get at least 2 characters more than decimals
#include "giswriter/mitab_api.h"
#include "giswriter/mitab_gdal/buffered_vsi_files.h"

#include <algorithm>
#include <cerrno>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <memory>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <string>
#include <string_view>
#include <vector>

#define MITAB_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr const char* DriverName = "MapInfo File";

thread_local std::string LastError;

// Silences GDAL's own error printing for the duration of one call; failures are reported through
// return values and mitab_c_getlasterrormsg. A file that failed during the call leaves its system
// error in errno when the call returns, where the writer takes the reason of a failed write from.
class TQuietErrors
{
public:
    TQuietErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
        mitab_gdal::ResetFileFailure();
    }
    ~TQuietErrors()
    {
        CPLPopErrorHandler();
        if (const int Error = mitab_gdal::FileFailure().SystemError; Error != 0)
            errno = Error;
    }
    TQuietErrors(const TQuietErrors&) = delete;
    TQuietErrors& operator=(const TQuietErrors&) = delete;
};

// Prefix and why: the file that failed, else GDAL's message (with the real paths in it).
void SetLastError(std::string_view Prefix)
{
    LastError = Prefix;
    if (const std::string& Failure = mitab_gdal::FileFailure().Message; !Failure.empty())
    {
        LastError.append(": ").append(Failure);
        return;
    }
    const char* Message = CPLGetLastErrorMsg();
    if (Message != nullptr && *Message != '\0')
        LastError.append(": ").append(mitab_gdal::WithoutBufferPrefix(Message));
}

// Whether a file failed during this call, though GDAL may have gone on (it ignores a failed
// close, for one).
bool FileFailed()
{
    return !mitab_gdal::FileFailure().Message.empty();
}

// MapInfo character set name -> CPLRecode encoding name.
const char* EncodingOf(std::string_view Charset)
{
    struct TEntry
    {
        std::string_view Charset;
        const char* Encoding;
    };
    static constexpr TEntry Table[] = {{"WindowsLatin1", "CP1252"},
                                       {"WindowsLatin2", "CP1250"},
                                       {"WindowsArabic", "CP1256"},
                                       {"WindowsCyrillic", "CP1251"},
                                       {"WindowsGreek", "CP1253"},
                                       {"WindowsHebrew", "CP1255"},
                                       {"WindowsTurkish", "CP1254"},
                                       {"WindowsTradChinese", "CP950"},
                                       {"WindowsSimpChinese", "CP936"},
                                       {"WindowsJapanese", "CP932"},
                                       {"WindowsKorean", "CP949"},
                                       {"WindowsThai", "CP874"},
                                       {"WindowsBalticRim", "CP1257"},
                                       {"WindowsVietnamese", "CP1258"},
                                       {"CodePage437", "CP437"},
                                       {"CodePage850", "CP850"},
                                       {"CodePage852", "CP852"},
                                       {"CodePage857", "CP857"},
                                       {"CodePage860", "CP860"},
                                       {"CodePage861", "CP861"},
                                       {"CodePage863", "CP863"},
                                       {"CodePage865", "CP865"},
                                       {"CodePage855", "CP855"},
                                       {"CodePage864", "CP864"},
                                       {"CodePage869", "CP869"},
                                       {"ISO8859_1", "ISO-8859-1"},
                                       {"ISO8859_2", "ISO-8859-2"},
                                       {"ISO8859_3", "ISO-8859-3"},
                                       {"ISO8859_4", "ISO-8859-4"},
                                       {"ISO8859_5", "ISO-8859-5"},
                                       {"ISO8859_6", "ISO-8859-6"},
                                       {"ISO8859_7", "ISO-8859-7"},
                                       {"ISO8859_8", "ISO-8859-8"},
                                       {"ISO8859_9", "ISO-8859-9"},
                                       {"UTF-8", "UTF-8"}};
    for (const TEntry& Entry : Table)
        if (Entry.Charset == Charset)
            return Entry.Encoding;
    return nullptr;
}

// Whether the driver declares a table created with ENCODING=UTF-8 as UTF-8, so that readers
// recode its texts: tried once on a table in memory. A driver that cannot falls back to the
// "Neutral" character set, whose layer does not report its strings as UTF-8.
bool DriverWritesUTF8Tables()
{
    static const bool Writes = []
    {
        TQuietErrors Quiet;
        GDALDriverH Driver = GDALGetDriverByName(DriverName);
        if (Driver == nullptr)
            return false;
        const char* Path = "/vsimem/hexmoor_mitab_utf8_probe/probe.tab";
        GDALDatasetH Dataset = GDALCreate(Driver, Path, 0, 0, 0, GDT_Unknown, nullptr);
        if (Dataset == nullptr)
            return false;
        char** Options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
        OGRLayerH Layer = GDALDatasetCreateLayer(Dataset, "probe", nullptr, wkbUnknown, Options);
        CSLDestroy(Options);
        const bool Result = Layer != nullptr && OGR_L_TestCapability(Layer, OLCStringsAsUTF8) != 0;
        GDALClose(Dataset);
        VSIRmdirRecursive("/vsimem/hexmoor_mitab_utf8_probe");
        return Result;
    }();
    return Writes;
}

struct TDataset
{
    GDALDatasetH Dataset = nullptr;
    OGRLayerH Layer = nullptr;
    std::string LayerName;
    std::string Projection;
    double North = 0, South = 0, East = 0, West = 0;
    std::string Encoding;            // empty: texts are taken as they come (no recoding)
    bool EncodingKeepsAscii = false; // see KeepsAscii
    std::vector<int> FieldTypes;
};

struct TPart
{
    int Number = 0;
    std::vector<double> X, Y;
};

struct TFeature
{
    TDataset* Owner = nullptr;
    OGRFeatureH Feature = nullptr;
    int Class = TABFC_NoGeom;
    std::vector<TPart> Parts;
};

// Whether the code page writes the ASCII characters as themselves, so that a text of ASCII
// characters is the same text in UTF-8. CP864 does not (its 0x25 is the Arabic percent sign);
// the multi-byte East Asian code pages are left to the recoding too.
bool KeepsAscii(std::string_view Encoding)
{
    return Encoding.starts_with("ISO-8859-") ||
           (Encoding.starts_with("CP") && Encoding != "CP864" && Encoding != "CP932" &&
            Encoding != "CP936" && Encoding != "CP949" && Encoding != "CP950");
}

std::string ToUTF8(const TDataset& Data, const char* Text)
{
    if (Text == nullptr)
        return {};
    if (Data.Encoding.empty() || Data.Encoding == "UTF-8")
        return Text;
    // Most values are ASCII (numbers, codes, most names): CPLRecode would open a converter and
    // clear a 32 KB buffer for each of them.
    const std::string_view View(Text);
    if (Data.EncodingKeepsAscii &&
        std::all_of(View.begin(), View.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(View);
    char* Recoded = CPLRecode(Text, Data.Encoding.c_str(), CPL_ENC_UTF8);
    std::string Result = Recoded != nullptr ? Recoded : Text;
    CPLFree(Recoded);
    return Result;
}

// A CoordSys clause without "CoordSys", blanks and letter case, for comparing clauses.
std::string Canonical(std::string_view Clause)
{
    std::string Text;
    for (const char c : Clause)
        if (c != ' ' && c != '\t')
            Text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (Text.rfind("coordsys", 0) == 0)
        Text.erase(0, 8);
    return Text;
}

bool WritesBackAs(OGRSpatialReferenceH SRS, const std::string& Wanted)
{
    char* Clause = nullptr;
    const bool Same = OSRExportToMICoordSys(SRS, &Clause) == OGRERR_NONE && Clause != nullptr &&
                      Canonical(Clause) == Wanted;
    CPLFree(Clause);
    return Same;
}

// The spatial reference of a CoordSys clause, chosen so that the driver writes the same clause
// back: the imported reference can lose its datum number on the way (OSGB 1936 comes back as
// WGS 84), the matching registered reference (EPSG:27700 for it) keeps it.
OGRSpatialReferenceH SpatialReferenceOf(const std::string& Clause)
{
    OGRSpatialReferenceH SRS = OSRNewSpatialReference(nullptr);
    if (OSRImportFromMICoordSys(SRS, Clause.c_str()) != OGRERR_NONE)
    {
        OSRDestroySpatialReference(SRS);
        return nullptr;
    }
    const std::string Wanted = Canonical(Clause);
    if (WritesBackAs(SRS, Wanted))
        return SRS;
    int Count = 0;
    int* Confidence = nullptr;
    OGRSpatialReferenceH* Matches = OSRFindMatches(SRS, nullptr, &Count, &Confidence);
    for (int i = 0; i < Count; ++i)
        if (WritesBackAs(Matches[i], Wanted))
        {
            OSRDestroySpatialReference(SRS);
            SRS = OSRClone(Matches[i]);
            break;
        }
    OSRFreeSRSArray(Matches);
    CPLFree(Confidence);
    return SRS;
}

bool EnsureLayer(TDataset& Data)
{
    if (Data.Layer != nullptr)
        return true;
    OGRSpatialReferenceH SRS = nullptr;
    if (!Data.Projection.empty())
    {
        SRS = SpatialReferenceOf(Data.Projection);
        if (SRS == nullptr)
        {
            SetLastError("cannot interpret the coordinate system \"" + Data.Projection + "\"");
            return false;
        }
    }
    char** Options = nullptr;
    if (Data.North != 0 || Data.South != 0 || Data.East != 0 || Data.West != 0)
    {
        const std::string Bounds =
            std::string(CPLSPrintf("%.17g", Data.West)) + "," + CPLSPrintf("%.17g", Data.South) +
            "," + CPLSPrintf("%.17g", Data.East) + "," + CPLSPrintf("%.17g", Data.North);
        Options = CSLSetNameValue(Options, "BOUNDS", Bounds.c_str());
    }
    if (!Data.Encoding.empty())
        Options = CSLSetNameValue(Options, "ENCODING", Data.Encoding.c_str());
    Data.Layer =
        GDALDatasetCreateLayer(Data.Dataset, Data.LayerName.c_str(), SRS, wkbUnknown, Options);
    CSLDestroy(Options);
    if (SRS != nullptr)
        OSRDestroySpatialReference(SRS);
    if (Data.Layer == nullptr)
        SetLastError("cannot create the layer");
    return Data.Layer != nullptr;
}

// Digits Start..Start+Count of Text as a number; 0 when they are missing or not digits.
int Digits(std::string_view Text, std::size_t Start, std::size_t Count)
{
    int Value = 0;
    for (std::size_t i = Start; i < Start + Count; ++i)
    {
        if (i >= Text.size() || Text[i] < '0' || Text[i] > '9')
            return 0;
        Value = Value * 10 + (Text[i] - '0');
    }
    return Value;
}

std::string Colour(int Color)
{
    return CPLSPrintf("#%06x", static_cast<unsigned>(Color) & 0xFFFFFFu);
}

void AppendStyle(TFeature& Feature, const std::string& Part)
{
    const char* Current = OGR_F_GetStyleString(Feature.Feature);
    std::string Style = Current != nullptr ? Current : "";
    if (!Style.empty())
        Style += ';';
    Style += Part;
    OGR_F_SetStyleString(Feature.Feature, Style.c_str());
}

OGRGeometryH LineOf(const TPart& Part)
{
    OGRGeometryH Line = OGR_G_CreateGeometry(wkbLineString);
    OGR_G_SetPointCount(Line, static_cast<int>(Part.X.size()));
    for (std::size_t i = 0; i < Part.X.size(); ++i)
        OGR_G_SetPoint_2D(Line, static_cast<int>(i), Part.X[i], Part.Y[i]);
    return Line;
}

OGRGeometryH RingOf(const TPart& Part)
{
    OGRGeometryH Ring = OGR_G_CreateGeometry(wkbLinearRing);
    for (std::size_t i = 0; i < Part.X.size(); ++i)
        OGR_G_AddPoint_2D(Ring, Part.X[i], Part.Y[i]);
    return Ring;
}

// The collected parts as one OGR geometry; nullptr when there are none.
OGRGeometryH GeometryOf(const TFeature& Feature)
{
    if (Feature.Parts.empty())
        return nullptr;
    switch (Feature.Class)
    {
    case TABFC_Point:
    {
        const TPart& Part = Feature.Parts.front();
        if (Part.X.empty())
            return nullptr;
        OGRGeometryH Point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(Point, 0, Part.X[0], Part.Y[0]);
        return Point;
    }
    case TABFC_Polyline:
    {
        if (Feature.Parts.size() == 1)
            return LineOf(Feature.Parts.front());
        OGRGeometryH Lines = OGR_G_CreateGeometry(wkbMultiLineString);
        for (const TPart& Part : Feature.Parts)
            OGR_G_AddGeometryDirectly(Lines, LineOf(Part));
        return Lines;
    }
    case TABFC_Region:
    {
        // Part 0 and every negative part open a polygon; positive parts are its holes.
        std::vector<OGRGeometryH> Polygons;
        for (const TPart& Part : Feature.Parts)
        {
            if (Polygons.empty() || Part.Number < 0)
                Polygons.push_back(OGR_G_CreateGeometry(wkbPolygon));
            OGR_G_AddGeometryDirectly(Polygons.back(), RingOf(Part));
        }
        if (Polygons.size() == 1)
            return Polygons.front();
        OGRGeometryH Multi = OGR_G_CreateGeometry(wkbMultiPolygon);
        for (OGRGeometryH Polygon : Polygons)
            OGR_G_AddGeometryDirectly(Multi, Polygon);
        return Multi;
    }
    default:
        return nullptr;
    }
}
} // namespace

MITAB_EXPORT int mitab_c_getlibversion()
{
    // Usable only when GDAL carries its MapInfo driver.
    GDALAllRegister();
    return GDALGetDriverByName(DriverName) != nullptr ? MITAB_ACCEPTED_VERSION : 0;
}

MITAB_EXPORT const char* mitab_c_getlasterrormsg()
{
    return LastError.c_str();
}

MITAB_EXPORT mitab_handle mitab_c_create(const char* FileName, const char* mif_or_tab,
                                         const char* mif_projection, double north, double south,
                                         double east, double west)
{
    TQuietErrors Quiet;
    LastError.clear();
    GDALAllRegister();
    GDALDriverH Driver = GDALGetDriverByName(DriverName);
    if (Driver == nullptr || FileName == nullptr)
    {
        LastError = "GDAL has no MapInfo driver";
        return nullptr;
    }
    char** Options = nullptr;
    const bool Mif = mif_or_tab != nullptr && EQUAL(mif_or_tab, "mif");
    Options = CSLSetNameValue(Options, "FORMAT", Mif ? "MIF" : "TAB");
    // The driver writes MIF as a stream of text; TAB in small blocks back and forth, which the
    // page cache takes off the system.
    const std::string Path = Mif ? std::string(FileName) : mitab_gdal::BufferedPath(FileName);
    GDALDatasetH Dataset = GDALCreate(Driver, Path.c_str(), 0, 0, 0, GDT_Unknown, Options);
    CSLDestroy(Options);
    if (Dataset == nullptr)
    {
        SetLastError(std::string("cannot create \"") + FileName + "\"");
        return nullptr;
    }
    auto* Data = new TDataset;
    Data->Dataset = Dataset;
    Data->LayerName = CPLGetBasename(FileName);
    Data->Projection = mif_projection != nullptr ? mif_projection : "";
    Data->North = north;
    Data->South = south;
    Data->East = east;
    Data->West = west;
    return Data;
}

MITAB_EXPORT int mitab_c_set_charset(mitab_handle Dataset, const char* charset)
{
    auto* Data = static_cast<TDataset*>(Dataset);
    if (Data == nullptr || Data->Layer != nullptr || charset == nullptr)
        return 0; // the layer already exists: its character set is fixed
    const char* Encoding = EncodingOf(charset);
    if (Encoding == nullptr)
    {
        LastError = std::string("unknown character set \"") + charset + "\"";
        return 0;
    }
    if (std::string_view(Encoding) == "UTF-8" && !DriverWritesUTF8Tables())
    {
        LastError = std::string("the MapInfo driver of GDAL ") + GDALVersionInfo("RELEASE_NAME") +
                    " cannot write tables in UTF-8 (it would declare them \"Neutral\")";
        return 0;
    }
    Data->Encoding = Encoding;
    Data->EncodingKeepsAscii = KeepsAscii(Data->Encoding);
    return 1;
}

MITAB_EXPORT int mitab_c_add_field(mitab_handle Dataset, const char* field_name, int field_type,
                                   int width, int precision, int /*indexed*/, int /*unique*/)
{
    TQuietErrors Quiet;
    auto* Data = static_cast<TDataset*>(Dataset);
    if (Data == nullptr || !EnsureLayer(*Data))
        return -1;
    OGRFieldType Type = OFTString;
    switch (field_type)
    {
    case TABFT_Char:
        Type = OFTString;
        break;
    case TABFT_Integer:
        Type = OFTInteger;
        width = 0;
        break;
    case TABFT_SmallInt:
        Type = OFTInteger; // the driver creates no SmallInt columns; Integer holds every value
        width = 0;
        break;
    case TABFT_Decimal:
        // The driver keeps two characters for sign and point and would otherwise cut the
        // decimals (Decimal(1,0) became an unwritable Decimal(1,-1)); a wider column holds every
        // value of the narrower one.
        Type = OFTReal;
        width = std::max(width, precision + 2);
        break;
    case TABFT_Float:
        Type = OFTReal;
        width = 0;
        precision = 0;
        break;
    case TABFT_Date:
        Type = OFTDate;
        break;
    case TABFT_Logical:
        // The driver creates no Logical columns; a Char(1) of "T" or "F" is what it reads a
        // Logical column as, so readers see the same column either way.
        Type = OFTString;
        width = 1;
        precision = 0;
        break;
    case TABFT_Time:
        Type = OFTTime;
        break;
    case TABFT_DateTime:
        Type = OFTDateTime;
        break;
    default:
        LastError = "unknown field type " + std::to_string(field_type);
        return -1;
    }
    const std::string Name = ToUTF8(*Data, field_name);
    OGRFieldDefnH Field = OGR_Fld_Create(Name.c_str(), Type);
    OGR_Fld_SetWidth(Field, width);
    OGR_Fld_SetPrecision(Field, precision);
    const OGRErr Result = OGR_L_CreateField(Data->Layer, Field, TRUE);
    OGR_Fld_Destroy(Field);
    if (Result != OGRERR_NONE)
    {
        SetLastError("cannot add the field \"" + Name + "\"");
        return -1;
    }
    Data->FieldTypes.push_back(field_type);
    return static_cast<int>(Data->FieldTypes.size()) - 1;
}

MITAB_EXPORT mitab_feature mitab_c_create_feature(mitab_handle Dataset, int feature_type)
{
    TQuietErrors Quiet;
    auto* Data = static_cast<TDataset*>(Dataset);
    if (Data == nullptr || !EnsureLayer(*Data))
        return nullptr;
    if (feature_type != TABFC_NoGeom && feature_type != TABFC_Point &&
        feature_type != TABFC_Polyline && feature_type != TABFC_Region)
    {
        LastError = "unsupported feature class " + std::to_string(feature_type);
        return nullptr;
    }
    auto* Feature = new TFeature;
    Feature->Owner = Data;
    Feature->Feature = OGR_F_Create(OGR_L_GetLayerDefn(Data->Layer));
    Feature->Class = feature_type;
    return Feature;
}

MITAB_EXPORT void mitab_c_set_field(mitab_feature Handle, int field_index, const char* value)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr || value == nullptr || field_index < 0 ||
        field_index >= static_cast<int>(Feature->Owner->FieldTypes.size()))
        return;
    const std::string Text = ToUTF8(*Feature->Owner, value);
    OGRFeatureH F = Feature->Feature;
    switch (Feature->Owner->FieldTypes[static_cast<std::size_t>(field_index)])
    {
    case TABFT_Logical:
        OGR_F_SetFieldString(F, field_index, !Text.empty() && Text[0] == 'T' ? "T" : "F");
        return;
    case TABFT_Date:
        if (Text.size() >= 8)
            OGR_F_SetFieldDateTimeEx(F, field_index, Digits(Text, 0, 4), Digits(Text, 4, 2),
                                     Digits(Text, 6, 2), 0, 0, 0.0f, 0);
        return;
    case TABFT_Time:
        if (Text.size() >= 6)
            OGR_F_SetFieldDateTimeEx(
                F, field_index, 0, 0, 0, Digits(Text, 0, 2), Digits(Text, 2, 2),
                static_cast<float>(Digits(Text, 4, 2) + Digits(Text, 6, 3) / 1000.0), 0);
        return;
    case TABFT_DateTime:
        if (Text.size() >= 14)
            OGR_F_SetFieldDateTimeEx(
                F, field_index, Digits(Text, 0, 4), Digits(Text, 4, 2), Digits(Text, 6, 2),
                Digits(Text, 8, 2), Digits(Text, 10, 2),
                static_cast<float>(Digits(Text, 12, 2) + Digits(Text, 14, 3) / 1000.0), 0);
        return;
    default:
        if (!Text.empty())
            OGR_F_SetFieldString(F, field_index, Text.c_str());
        return;
    }
}

MITAB_EXPORT void mitab_c_set_pen(mitab_feature Handle, int width, int pattern, int color)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr)
        return;
    // MapInfo widths 1..7 are pixels; 11 and above are tenths of a point plus 10.
    const std::string Width = width > 10 ? std::string(CPLSPrintf("%gpt", (width - 10) / 10.0))
                                         : std::string(CPLSPrintf("%dpx", width));
    AppendStyle(*Feature, "PEN(w:" + Width + ",c:" + Colour(color) + ",id:\"mapinfo-pen-" +
                              std::to_string(pattern) + ",ogr-pen-0\")");
}

MITAB_EXPORT void mitab_c_set_brush(mitab_feature Handle, int fg_color, int bg_color, int pattern,
                                    int transparent)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr)
        return;
    std::string Brush = "BRUSH(fc:" + Colour(fg_color);
    if (transparent == 0)
        Brush += ",bc:" + Colour(bg_color);
    Brush += ",id:\"mapinfo-brush-" + std::to_string(pattern) + ",ogr-brush-1\")";
    AppendStyle(*Feature, Brush);
}

MITAB_EXPORT void mitab_c_set_symbol(mitab_feature Handle, int symbol_no, int symbol_size,
                                     int symbol_color)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr)
        return;
    AppendStyle(*Feature, "SYMBOL(id:\"mapinfo-sym-" + std::to_string(symbol_no) +
                              ",ogr-sym-0\",c:" + Colour(symbol_color) +
                              ",s:" + std::to_string(symbol_size) + "pt)");
}

MITAB_EXPORT void mitab_c_set_points(mitab_feature Handle, int part, int vertex_count,
                                     const double* x, const double* y)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr || vertex_count <= 0 || x == nullptr || y == nullptr)
        return;
    TPart& Part = Feature->Parts.emplace_back();
    Part.Number = part;
    Part.X.assign(x, x + vertex_count);
    Part.Y.assign(y, y + vertex_count);
}

MITAB_EXPORT int mitab_c_write_feature(mitab_handle Dataset, mitab_feature Handle)
{
    TQuietErrors Quiet;
    auto* Data = static_cast<TDataset*>(Dataset);
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Data == nullptr || Feature == nullptr || Data->Layer == nullptr)
        return 0;
    if (OGRGeometryH Geometry = GeometryOf(*Feature))
        OGR_F_SetGeometryDirectly(Feature->Feature, Geometry);
    if (OGR_L_CreateFeature(Data->Layer, Feature->Feature) != OGRERR_NONE || FileFailed())
    {
        SetLastError("cannot write a feature");
        return 0;
    }
    return 1;
}

MITAB_EXPORT void mitab_c_destroy_feature(mitab_feature Handle)
{
    auto* Feature = static_cast<TFeature*>(Handle);
    if (Feature == nullptr)
        return;
    OGR_F_Destroy(Feature->Feature);
    delete Feature;
}

MITAB_EXPORT void mitab_c_close(mitab_handle Dataset)
{
    TQuietErrors Quiet;
    LastError.clear();
    auto* Data = static_cast<TDataset*>(Dataset);
    if (Data == nullptr)
        return;
    // A table without fields or features still gets its layer, so the files are complete.
    EnsureLayer(*Data);
    GDALClose(Data->Dataset); // writes what the driver still holds
    if (LastError.empty() && (CPLGetLastErrorType() >= CE_Failure || FileFailed()))
        SetLastError("cannot finish the table");
    delete Data;
}
