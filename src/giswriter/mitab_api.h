// SPDX-License-Identifier: MIT
// The mitab C API as the TAB writer calls it: the entry points of the mitab 1.7 library that a
// loadable module exports with C linkage (see mitab_gdal/ for the one built on GDAL).
//
// Texts are 8-bit strings in the table's character set (the one named by mitab_c_set_charset;
// field names and values alike). Colours are 0xRRGGBB. Handles are opaque; 0 means failure.
#pragma once

#include <cstdint>

extern "C"
{
    using mitab_handle = void*;  // an open dataset
    using mitab_feature = void*; // a feature being built

    // Feature classes of mitab_c_create_feature.
    enum : int
    {
        TABFC_NoGeom = 0,
        TABFC_Point = 1,
        TABFC_Polyline = 5,
        TABFC_Region = 7
    };

    // Field types of mitab_c_add_field.
    enum : int
    {
        TABFT_Char = 1,
        TABFT_Integer = 2,
        TABFT_SmallInt = 3,
        TABFT_Decimal = 4,
        TABFT_Float = 5,
        TABFT_Date = 6,
        TABFT_Logical = 7,
        TABFT_Time = 8,
        TABFT_DateTime = 9
    };

    // The library version the writer accepts: 1.7.0.
    inline constexpr int MITAB_ACCEPTED_VERSION = 1007000;

    // Version as major * 1000000 + minor * 1000 + release; anything else than the accepted version
    // marks the library as present but unusable.
    using mitab_c_getlibversion_t = int (*)();
    // Last error text of the calling thread; empty when there was none. mitab_c_close clears it
    // first, so after it the text says whether the table was finished. Optional entry point.
    using mitab_c_getlasterrormsg_t = const char* (*)();
    // Creates FileName (mif_or_tab: "tab") with the MapInfo CoordSys clause (no "Bounds") and the
    // bounds north/south/east/west; all four 0 let the library choose. 0 on failure.
    using mitab_c_create_t = mitab_handle (*)(const char* FileName, const char* mif_or_tab,
                                              const char* mif_projection, double north,
                                              double south, double east, double west);
    // MapInfo character set name of every later text ("WindowsLatin1", "ISO8859_1"...).
    using mitab_c_set_charset_t = int (*)(mitab_handle Dataset, const char* charset);
    // Returns the 0-based field number, -1 on failure.
    using mitab_c_add_field_t = int (*)(mitab_handle Dataset, const char* field_name,
                                        int field_type, int width, int precision, int indexed,
                                        int unique);
    using mitab_c_create_feature_t = mitab_feature (*)(mitab_handle Dataset, int feature_type);
    // Value as text: numbers with ".", dates YYYYMMDD, times hhmmssfff, date-times
    // YYYYMMDDhhmmssfff, logicals "T" or "F".
    using mitab_c_set_field_t = void (*)(mitab_feature Feature, int field_index, const char* value);
    // width 1..7 pixels, 11.. points as 10 + 10 * points; pattern 1..118.
    using mitab_c_set_pen_t = void (*)(mitab_feature Feature, int width, int pattern, int color);
    using mitab_c_set_brush_t = void (*)(mitab_feature Feature, int fg_color, int bg_color,
                                         int pattern, int transparent);
    using mitab_c_set_symbol_t = void (*)(mitab_feature Feature, int symbol_no, int symbol_size,
                                          int symbol_color);
    // Part numbers count from 0. On regions a negative part -n is ring n and the outer ring of a
    // further polygon; a positive part is a further ring (hole) of the current polygon.
    using mitab_c_set_points_t = void (*)(mitab_feature Feature, int part, int vertex_count,
                                          const double* x, const double* y);
    // 1 on success, 0 on failure.
    using mitab_c_write_feature_t = int (*)(mitab_handle Dataset, mitab_feature Feature);
    using mitab_c_destroy_feature_t = void (*)(mitab_feature Feature);
    using mitab_c_close_t = void (*)(mitab_handle Dataset);
}
