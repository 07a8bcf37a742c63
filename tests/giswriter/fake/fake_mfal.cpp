// SPDX-License-Identifier: MIT
// A stand-in for MFAL that records every call as one line of text. Records are decoded at the
// byte offsets MFAL reads them from (not through the writer's structure declarations), so the
// lines show what the library would see. FAKE_MFAL_INIT_RESULT sets what ordinal 133 returns.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_MFAL_INIT_RESULT
#define FAKE_MFAL_INIT_RESULT 1
#endif

namespace
{
std::string Calls;
int InitialisedWith = 0;
bool FailCreate = false;

void Record(const std::string& Line)
{
    Calls += Line;
    Calls += '\n';
}

template <typename T> T At(const void* Base, std::size_t Offset)
{
    T Value;
    std::memcpy(&Value, static_cast<const char*>(Base) + Offset, sizeof Value);
    return Value;
}

std::string Number(double Value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.17g", Value);
    return Text;
}

// Points as "x y,x y".
std::string Points(const void* Data, std::int32_t Count)
{
    std::string Text;
    for (std::int32_t i = 0; i < Count; ++i)
    {
        if (i > 0)
            Text += ',';
        Text += Number(At<double>(Data, 16 * static_cast<std::size_t>(i))) + " " +
                Number(At<double>(Data, 16 * static_cast<std::size_t>(i) + 8));
    }
    return Text;
}

// MI_CPEN at Offset: width int16 @0, pat @4, style @8, color @12.
std::string Pen(const void* Object, std::size_t Offset)
{
    char Text[96];
    std::snprintf(Text, sizeof Text, "pen(%d,%d,%d,%06x)", At<std::int16_t>(Object, Offset),
                  At<std::int32_t>(Object, Offset + 4), At<std::int32_t>(Object, Offset + 8),
                  At<std::int32_t>(Object, Offset + 12));
    return Text;
}

// An array of MI_POLY (16 bytes: points @0, holes @4, pointer @8).
std::string Polys(const void* Data, std::int32_t Count)
{
    std::string Text;
    for (std::int32_t i = 0; i < Count; ++i)
    {
        const std::size_t Offset = 16 * static_cast<std::size_t>(i);
        Text +=
            " [" + Points(At<const void*>(Data, Offset + 8), At<std::int32_t>(Data, Offset)) + "]";
    }
    return Text;
}

// MI_OBJ: objtype @0, the union @8.
std::string Object(const void* O)
{
    const int Type = At<std::uint8_t>(O, 0);
    std::string Text = std::to_string(Type);
    switch (Type)
    {
    case 201: // MI_POINT: pnt @8, symbol code int16 @24, color @28, pointsize int16 @32
    {
        char Symbol[80];
        std::snprintf(Symbol, sizeof Symbol, " symbol(%d,%06x,%d)", At<std::int16_t>(O, 24),
                      At<std::int32_t>(O, 28), At<std::int16_t>(O, 32));
        return Text + " " + Points(static_cast<const char*>(O) + 8, 1) + Symbol;
    }
    case 202: // MI_LINE: lbeg @8, lend @24, pen @40
        return Text + " " + Points(static_cast<const char*>(O) + 8, 2) + " " + Pen(O, 40);
    case 204: // MI_PLINE: points @8, bSmooth @12, pen @16, data @32
        return Text + " smooth " + std::to_string(At<std::uint32_t>(O, 12)) + " " + Pen(O, 16) +
               " " + Points(At<const void*>(O, 32), At<std::int32_t>(O, 8));
    case 210: // MI_MULTIPLINE: plines @8, bSmooth @12, pen @16, centroid @32, data @48
        return Text + " smooth " + std::to_string(At<std::uint32_t>(O, 12)) + " " + Pen(O, 16) +
               Polys(At<const void*>(O, 48), At<std::int32_t>(O, 8));
    case 205: // MI_REGION: regions @8, pen @12, brush @28 (pat, fore, back, transparent @40),
              // centroid @48, data @64
    {
        char Brush[96];
        std::snprintf(Brush, sizeof Brush, " brush(%d,%06x,%06x,%d)", At<std::int32_t>(O, 28),
                      At<std::int32_t>(O, 32), At<std::int32_t>(O, 36), At<std::uint8_t>(O, 40));
        return Text + " " + Pen(O, 12) + Brush +
               Polys(At<const void*>(O, 64), At<std::int32_t>(O, 8));
    }
    default:
        return Text;
    }
}
} // namespace

FAKE_EXPORT const char* fake_mfal_calls()
{
    return Calls.c_str();
}

FAKE_EXPORT void fake_mfal_reset(int FailTableCreation)
{
    Calls.clear();
    FailCreate = FailTableCreation != 0;
}

FAKE_EXPORT int fake_mfal_initialised_with()
{
    return InitialisedWith;
}

FAKE_EXPORT std::int32_t MFAL_ORDINAL_133(std::int32_t Value)
{
    InitialisedWith = Value;
    return FAKE_MFAL_INIT_RESULT;
}

FAKE_EXPORT void MFAL_ORDINAL_150(const char* CoordSys, unsigned char* Parsed)
{
    Record(std::string("150 parse [") + CoordSys + "]");
    std::snprintf(reinterpret_cast<char*>(Parsed), 64, "parsed");
}

FAKE_EXPORT void MFAL_ORDINAL_139(std::int32_t Charset)
{
    Record("139 charset " + std::to_string(Charset));
}

// MI_ATTRDEF: 38 bytes each: name @0 (32), fieldtype @32, width @33, decPlaces @34, bIndexed @36.
FAKE_EXPORT std::int64_t MFAL_ORDINAL_106(const char* FileName, const unsigned char* Fields,
                                          std::int32_t NumFields, const unsigned char* CoordSys,
                                          std::int32_t Flags)
{
    const std::string Name = FileName;
    std::string Line = "106 create " + Name.substr(Name.find_last_of('/') + 1) + " " +
                       reinterpret_cast<const char*>(CoordSys) + " " + std::to_string(Flags);
    for (std::int32_t i = 0; i < NumFields; ++i)
    {
        const unsigned char* F = Fields + 38 * i;
        char Field[96];
        std::snprintf(Field, sizeof Field, " %.32s:%d:%d:%d:%d", reinterpret_cast<const char*>(F),
                      F[32], F[33], F[34], At<std::int16_t>(F, 36));
        Line += Field;
    }
    Record(Line);
    return FailCreate ? 0 : 42;
}

FAKE_EXPORT void MFAL_ORDINAL_134(std::int64_t Table, const char* Values, const void* Object)
{
    Record("134 insert " + std::to_string(Table) + " {" + Values + "} " + ::Object(Object));
}

FAKE_EXPORT void MFAL_ORDINAL_102(std::int64_t Table)
{
    Record("102 close " + std::to_string(Table));
}
