// SPDX-License-Identifier: MIT
// MapInfo's MFAL library as the MFAL TAB writer calls it: the records it reads from memory and
// the entry points it exports by ordinal. Ordinal N is resolved as the symbol "MFAL_ORDINAL_N".
// Texts are 8-bit strings; colours 0xRRGGBB.
#pragma once

#include <cstdint>
#include <string>

namespace hexmoor
{
#pragma pack(push, 1)
// Field declaration, 38 bytes.
struct MI_ATTRDEF
{
    char name[32];          // code page 1252, zero-filled
    std::uint8_t fieldtype; // 1 char, 2 decimal, 3 integer, 4 smallint, 5 date, 6 logical,
                            // 8 float, 37 time, 38 date-time, 39 int64
    std::uint8_t width;
    std::uint8_t decPlaces;
    std::uint8_t filler1;
    std::int16_t bIndexed;
};
#pragma pack(pop)
static_assert(sizeof(MI_ATTRDEF) == 38);

struct DPNT
{
    double x;
    double y;
};

struct MI_CPEN // 16 bytes
{
    std::int16_t width;
    std::int32_t pat; // at offset 4
    std::int32_t style;
    std::int32_t color;
};
static_assert(sizeof(MI_CPEN) == 16);

struct MI_SYMBOL // 12 bytes
{
    std::int16_t code;
    std::int32_t color; // at offset 4
    std::int16_t pointsize;
};
static_assert(sizeof(MI_SYMBOL) == 12);

struct MI_XBRUSH // 16 bytes
{
    std::int32_t pat;
    std::int32_t forecolor;
    std::int32_t backcolor;
    std::uint8_t transparent;
};
static_assert(sizeof(MI_XBRUSH) == 16);

struct MI_POLY // 16 bytes
{
    std::int32_t points;
    std::int32_t noOfHOles;
    DPNT* pPnts;
};
static_assert(sizeof(MI_POLY) == 16);

struct MI_LINE
{
    DPNT lbeg;
    DPNT lend;
    MI_CPEN pen;
};

struct MI_PLINE
{
    std::int32_t points;
    std::uint32_t bSmooth;
    MI_CPEN pen;
    DPNT* data;
};

struct MI_MULTIPLINE
{
    std::int32_t plines;
    std::uint32_t bSmooth;
    MI_CPEN pen;
    DPNT centroid;
    MI_POLY* data;
};

struct MI_POINT
{
    DPNT pnt;
    MI_SYMBOL symbol;
};

struct MI_REGION
{
    std::int32_t regions;
    MI_CPEN pen;     // at offset 4
    MI_XBRUSH brush; // at offset 20
    std::int32_t padding;
    DPNT centroid; // at offset 40
    MI_POLY* data; // at offset 56
};
static_assert(sizeof(MI_REGION) == 64);

// Object types of MI_OBJ.objtype.
inline constexpr std::uint8_t MI_OBJ_NONE = 0;
inline constexpr std::uint8_t MI_OBJ_POINT = 201;
inline constexpr std::uint8_t MI_OBJ_LINE = 202;
inline constexpr std::uint8_t MI_OBJ_PLINE = 204;
inline constexpr std::uint8_t MI_OBJ_REGION = 205;
inline constexpr std::uint8_t MI_OBJ_MULTIPLINE = 210;

// One object, 216 bytes: the type, then the member of the union that the type names.
struct MI_OBJ
{
    std::uint8_t objtype;
    bool hasNoOfHolesSet;
    union
    {
        MI_LINE line;
        MI_PLINE pline;
        MI_MULTIPLINE multipline;
        MI_POINT point;
        MI_REGION region;
        unsigned char reserved[208]; // the library's other object kinds
    };                               // at offset 8
};
static_assert(sizeof(MI_OBJ) == 216);

// A coordinate system as ordinal 150 parses it; opaque to the writer.
struct MI_COORDSYS
{
    unsigned char bytes[1024];
};

// Value given to ordinal 133 once after loading.
inline constexpr std::int32_t MFALInitialisationValue = 1500;

extern "C"
{
    using MFAL_Initialise_t = std::int32_t (*)(std::int32_t Value); // 133: non-zero = usable
    using MFAL_ParseCoordSys_t = void (*)(const char* CoordSys, MI_COORDSYS* Parsed); // 150
    using MFAL_SetCharset_t = void (*)(std::int32_t CharsetNumber);                   // 139
    // 106: table id, 0 on failure. Flags: 5.
    using MFAL_CreateTable_t = std::int64_t (*)(const char* FileName, const MI_ATTRDEF* Fields,
                                                std::int32_t NumFields, const MI_COORDSYS* CoordSys,
                                                std::int32_t Flags);
    // 134: Values are TAB-separated, in the table's code page.
    using MFAL_InsertFeature_t = void (*)(std::int64_t TableId, const char* Values,
                                          const MI_OBJ* Object);
    using MFAL_CloseTable_t = void (*)(std::int64_t TableId); // 102
}

inline constexpr int MFALOrdinalInitialise = 133;
inline constexpr int MFALOrdinalParseCoordSys = 150;
inline constexpr int MFALOrdinalSetCharset = 139;
inline constexpr int MFALOrdinalCreateTable = 106;
inline constexpr int MFALOrdinalInsertFeature = 134;
inline constexpr int MFALOrdinalCloseTable = 102;

inline std::string MFALOrdinalSymbol(int Ordinal)
{
    return "MFAL_ORDINAL_" + std::to_string(Ordinal);
}

struct TMFALLibrary
{
    MFAL_Initialise_t Initialise = nullptr;
    MFAL_ParseCoordSys_t ParseCoordSys = nullptr;
    MFAL_SetCharset_t SetCharset = nullptr;
    MFAL_CreateTable_t CreateTable = nullptr;
    MFAL_InsertFeature_t InsertFeature = nullptr;
    MFAL_CloseTable_t CloseTable = nullptr;
};
} // namespace hexmoor
