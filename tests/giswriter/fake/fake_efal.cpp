// SPDX-License-Identifier: MIT
// A stand-in for EFAL that records every call as one line of UTF-8 text, geometry as hex bytes.
// fake_efal_fail(name) makes the function of that name report failure. FAKE_EFAL_NO_PREPARE
// leaves Prepare out.
#include "giswriter/efal_api.h"

#include <cstdio>
#include <string>

// FAKE_EXPORT gives C linkage and default visibility, so tests can find these control functions by
// their plain names. EFAL_EXPORT keeps C++ linkage, so the names are mangled to match the
// declarations in efal_api.h.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define EFAL_EXPORT __attribute__((visibility("default")))

namespace
{
// Holds the call log, one line per call, until fake_efal_reset clears it.
std::string Calls;
// Holds the name of the one function that reports failure; when it is empty, every function
// succeeds.
std::string Failing;
// Each handle-returning call that succeeds takes the next number, starting from 100.
EFAL::EFALHANDLE NextHandle = 100;

// Converts UTF-16 units to UTF-8 using one to three bytes each; a null pointer gives an empty
// string. For example, 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
std::string U8(const char16_t* Text)
{
    std::string Result;
    for (; Text != nullptr && *Text != 0; ++Text)
    {
        const char16_t c = *Text;
        if (c < 0x80)
            Result += static_cast<char>(c);
        else if (c < 0x800)
        {
            Result += static_cast<char>(0xC0 | c >> 6);
            Result += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            Result += static_cast<char>(0xE0 | c >> 12);
            Result += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            Result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return Result;
}

void Record(const std::string& Line)
{
    Calls += Line;
    Calls += '\n';
}

bool Succeeds(const char* Name)
{
    return Failing != Name;
}

// On failure this returns 0 without using up a number, so the next successful call still gets the
// next handle in sequence.
EFAL::EFALHANDLE Handle(const char* Name)
{
    return Succeeds(Name) ? NextHandle++ : 0;
}

std::string Flag(bool Value)
{
    return Value ? "true" : "false";
}
} // namespace

// The returned pointer points into Calls and holds only until the next call is recorded or the log
// is reset.
FAKE_EXPORT const char* fake_efal_calls()
{
    return Calls.c_str();
}

// A null argument means no function fails. Handles restart at 100, so each test's log is
// predictable.
FAKE_EXPORT void fake_efal_reset(const char* FailingFunction)
{
    Calls.clear();
    Failing = FailingFunction != nullptr ? FailingFunction : "";
    NextHandle = 100;
}

namespace EFAL
{
EFAL_EXPORT EFALHANDLE InitializeSession(void*)
{
    Record("InitializeSession");
    return Handle("InitializeSession");
}
EFAL_EXPORT void DestroySession(EFALHANDLE hSession)
{
    Record("DestroySession " + std::to_string(hSession));
}
EFAL_EXPORT EFALHANDLE CreateNativeTableMetadata(EFALHANDLE, const char16_t* tableName,
                                                 const char16_t* tablePath, int charset)
{
    // Only the part after the last '/' is logged. When there is no '/', npos+1 wraps to 0 and the
    // whole path is kept.
    const std::string Path = U8(tablePath);
    Record("CreateNativeTableMetadata " + U8(tableName) + " " +
           Path.substr(Path.find_last_of('/') + 1) + " " + std::to_string(charset));
    return Handle("CreateNativeTableMetadata");
}
EFAL_EXPORT EFALHANDLE CreateNativeXTableMetadata(EFALHANDLE, const char16_t* tableName,
                                                  const char16_t* tablePath, int charset)
{
    const std::string Path = U8(tablePath);
    Record("CreateNativeXTableMetadata " + U8(tableName) + " " +
           Path.substr(Path.find_last_of('/') + 1) + " " + std::to_string(charset));
    return Handle("CreateNativeXTableMetadata");
}
EFAL_EXPORT void SetMetadata(EFALHANDLE, EFALHANDLE, const char16_t* key, const char16_t* value)
{
    Record("SetMetadata " + U8(key) + " " + U8(value));
}
EFAL_EXPORT void AddColumn(EFALHANDLE, EFALHANDLE, const char16_t* columnName, int dataType,
                           bool indexed, unsigned int width, unsigned int decimals,
                           const char16_t* szCsys)
{
    // A null szCsys is logged as empty brackets.
    Record("AddColumn " + U8(columnName) + " " + std::to_string(dataType) + " " + Flag(indexed) +
           " " + std::to_string(width) + " " + std::to_string(decimals) + " [" + U8(szCsys) + "]");
}
EFAL_EXPORT EFALHANDLE CreateTable(EFALHANDLE, EFALHANDLE)
{
    Record("CreateTable");
    return Handle("CreateTable");
}
EFAL_EXPORT void DestroyTableMetadata(EFALHANDLE, EFALHANDLE hTableMetadata)
{
    Record("DestroyTableMetadata " + std::to_string(hTableMetadata));
}
EFAL_EXPORT bool BeginWriteAccess(EFALHANDLE, EFALHANDLE hTable)
{
    Record("BeginWriteAccess " + std::to_string(hTable));
    // Returns false when BeginWriteAccess is the failing name, so the table is opened but writing
    // does not begin.
    return Succeeds("BeginWriteAccess");
}
EFAL_EXPORT void EndAccess(EFALHANDLE, EFALHANDLE hTable)
{
    Record("EndAccess " + std::to_string(hTable));
}
EFAL_EXPORT void CloseTable(EFALHANDLE, EFALHANDLE hTable)
{
    Record("CloseTable " + std::to_string(hTable));
}
EFAL_EXPORT bool CreateVariable(EFALHANDLE, const char16_t* name)
{
    Record("CreateVariable " + U8(name));
    return Succeeds("CreateVariable");
}
EFAL_EXPORT void DropVariable(EFALHANDLE, const char16_t* name)
{
    Record("DropVariable " + U8(name));
}
EFAL_EXPORT bool SetVariableValueString(EFALHANDLE, const char16_t* name, const char16_t* value)
{
    Record("String " + U8(name) + " [" + U8(value) + "]");
    return Succeeds("SetVariableValueString");
}
EFAL_EXPORT bool SetVariableValueInt16(EFALHANDLE, const char16_t* name, short value)
{
    Record("Int16 " + U8(name) + " " + std::to_string(value));
    return Succeeds("SetVariableValueInt16");
}
EFAL_EXPORT bool SetVariableValueInt32(EFALHANDLE, const char16_t* name, int value)
{
    Record("Int32 " + U8(name) + " " + std::to_string(value));
    return Succeeds("SetVariableValueInt32");
}
EFAL_EXPORT bool SetVariableValueInt64(EFALHANDLE, const char16_t* name, long long value)
{
    Record("Int64 " + U8(name) + " " + std::to_string(value));
    return Succeeds("SetVariableValueInt64");
}
EFAL_EXPORT bool SetVariableValueDouble(EFALHANDLE, const char16_t* name, double value)
{
    char Text[64];
    // %.17g prints enough digits to give back the exact double.
    std::snprintf(Text, sizeof Text, "%.17g", value);
    Record("Double " + U8(name) + " " + Text);
    return Succeeds("SetVariableValueDouble");
}
EFAL_EXPORT bool SetVariableValueBoolean(EFALHANDLE, const char16_t* name, bool value)
{
    Record("Boolean " + U8(name) + " " + Flag(value));
    return Succeeds("SetVariableValueBoolean");
}
EFAL_EXPORT bool SetVariableValueDate(EFALHANDLE, const char16_t* name, const EFALDATE& value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", value.year, value.month, value.day);
    Record("Date " + U8(name) + " " + Text);
    return Succeeds("SetVariableValueDate");
}
EFAL_EXPORT bool SetVariableValueTime(EFALHANDLE, const char16_t* name, const EFALTIME& value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%03d", value.hour, value.minute, value.second,
                  value.millisecond);
    Record("Time " + U8(name) + " " + Text);
    return Succeeds("SetVariableValueTime");
}
EFAL_EXPORT bool SetVariableValueDateTime(EFALHANDLE, const char16_t* name,
                                          const EFALDATETIME& value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", value.year, value.month,
                  value.day, value.hour, value.minute, value.second, value.millisecond);
    Record("DateTime " + U8(name) + " " + Text);
    return Succeeds("SetVariableValueDateTime");
}
EFAL_EXPORT void SetVariableValueGeometry(EFALHANDLE, const char16_t* name, unsigned long nbytes,
                                          const char* bytes, const char16_t* szcsys)
{
    std::string Hex;
    // Each byte becomes two lowercase hex digits; the three-byte buffer holds the two digits and
    // the terminator.
    for (unsigned long i = 0; i < nbytes; ++i)
    {
        char Byte[3];
        std::snprintf(Byte, sizeof Byte, "%02x", static_cast<unsigned char>(bytes[i]));
        Hex += Byte;
    }
    Record("Geometry " + U8(name) + " " + std::to_string(nbytes) + " " + Hex + " [" + U8(szcsys) +
           "]");
}
EFAL_EXPORT void SetVariableValueStyle(EFALHANDLE, const char16_t* name, const char16_t* style)
{
    Record("Style " + U8(name) + " [" + U8(style) + "]");
}
#ifndef FAKE_EFAL_NO_PREPARE
// The handle is taken before logging, so the log line shows the statement handle, or 0 when
// Prepare is made to fail. The preprocessor guard lets a build leave this symbol out entirely.
EFAL_EXPORT EFALHANDLE Prepare(EFALHANDLE, const char16_t* statement)
{
    const EFALHANDLE Statement = Handle("Prepare");
    Record("Prepare " + std::to_string(Statement) + " [" + U8(statement) + "]");
    return Statement;
}
#endif
EFAL_EXPORT void DisposeStmt(EFALHANDLE, EFALHANDLE hStmt)
{
    Record("DisposeStmt " + std::to_string(hStmt));
}
// This always reports one inserted row; naming it in fake_efal_reset has no effect.
EFAL_EXPORT long ExecuteInsert(EFALHANDLE, EFALHANDLE hStmt)
{
    Record("ExecuteInsert " + std::to_string(hStmt));
    return 1;
}
} // namespace EFAL
