// SPDX-License-Identifier: MIT
// MapInfo's EFAL library as the EFAL TAB writers call it: functions of namespace EFAL with C++
// linkage, resolved by their decorated (mangled) names. Texts are UTF-16. Declared here for the
// pointer types only; hexmoor never links them.
#pragma once

#include <cstdint>

namespace EFAL
{
using EFALHANDLE = unsigned long long; // 0 = failure
// Calendar date passed by reference to SetVariableValueDate; the fields are plain ints with no
// range of their own.
struct EFALDATE
{
    int year, month, day;
};
// Clock time for SetVariableValueTime, down to milliseconds.
struct EFALTIME
{
    int hour, minute, second, millisecond;
};
// Date and time in one value for SetVariableValueDateTime: the fields of EFALDATE followed by
// those of EFALTIME.
struct EFALDATETIME
{
    int year, month, day, hour, minute, second, millisecond;
};

// Returns the session handle that every other function here takes as its first argument.
EFALHANDLE InitializeSession(void* resourceStringCallback);
void DestroySession(EFALHANDLE hSession);
// Returns a metadata handle that SetMetadata, AddColumn, CreateTable and DestroyTableMetadata take
// as hTableMetadata.
EFALHANDLE CreateNativeTableMetadata(EFALHANDLE hSession, const char16_t* tableName,
                                     const char16_t* tablePath, int charset);
// Same parameters and result as CreateNativeTableMetadata.
EFALHANDLE CreateNativeXTableMetadata(EFALHANDLE hSession, const char16_t* tableName,
                                      const char16_t* tablePath, int charset);
void SetMetadata(EFALHANDLE hSession, EFALHANDLE hTableMetadata, const char16_t* key,
                 const char16_t* value);
// Adds one column per call: a name, an int type code, an index flag, width, decimals and a
// coordinate system text.
void AddColumn(EFALHANDLE hSession, EFALHANDLE hTableMetadata, const char16_t* columnName,
               int dataType, bool indexed, unsigned int width, unsigned int decimals,
               const char16_t* szCsys);
// Returns the table handle that BeginWriteAccess, EndAccess and CloseTable take as hTable.
EFALHANDLE CreateTable(EFALHANDLE hSession, EFALHANDLE hTableMetadata);
void DestroyTableMetadata(EFALHANDLE hSession, EFALHANDLE hTableMetadata);
bool BeginWriteAccess(EFALHANDLE hSession, EFALHANDLE hTable);
void EndAccess(EFALHANDLE hSession, EFALHANDLE hTable);
void CloseTable(EFALHANDLE hSession, EFALHANDLE hTable);
// Variables are named by UTF-16 text; the typed setters from String to DateTime return bool, while
// the Geometry and Style setters return nothing.
bool CreateVariable(EFALHANDLE hSession, const char16_t* name);
void DropVariable(EFALHANDLE hSession, const char16_t* name);
bool SetVariableValueString(EFALHANDLE hSession, const char16_t* name, const char16_t* value);
bool SetVariableValueInt16(EFALHANDLE hSession, const char16_t* name, short value);
bool SetVariableValueInt32(EFALHANDLE hSession, const char16_t* name, int value);
bool SetVariableValueInt64(EFALHANDLE hSession, const char16_t* name, long long value);
bool SetVariableValueDouble(EFALHANDLE hSession, const char16_t* name, double value);
bool SetVariableValueBoolean(EFALHANDLE hSession, const char16_t* name, bool value);
bool SetVariableValueDate(EFALHANDLE hSession, const char16_t* name, const EFALDATE& value);
bool SetVariableValueTime(EFALHANDLE hSession, const char16_t* name, const EFALTIME& value);
bool SetVariableValueDateTime(EFALHANDLE hSession, const char16_t* name, const EFALDATETIME& value);
// Bytes: a GeoPackage binary geometry of nbytes bytes in the coordinate system szcsys.
void SetVariableValueGeometry(EFALHANDLE hSession, const char16_t* name, unsigned long nbytes,
                              const char* bytes, const char16_t* szcsys);
// The style is passed as UTF-16 text, like every other text here.
void SetVariableValueStyle(EFALHANDLE hSession, const char16_t* name, const char16_t* style);
// Returns a statement handle for ExecuteInsert and DisposeStmt.
EFALHANDLE Prepare(EFALHANDLE hSession, const char16_t* statement);
void DisposeStmt(EFALHANDLE hSession, EFALHANDLE hStmt);
long ExecuteInsert(EFALHANDLE hSession, EFALHANDLE hStmt);
} // namespace EFAL

namespace hexmoor
{
// Entry points of a loaded EFAL, each named as in namespace EFAL.
struct TEFALLibrary
{
// Each entry becomes a member with the exact pointer type of the EFAL function of the same name,
// null until resolved, so a name in the list without a declaration above fails to compile.
#define HEXMOOR_EFAL_ENTRY(Name) decltype(&EFAL::Name) Name = nullptr;
// X-macro listing all 27 entry points; unlike HEXMOOR_EFAL_ENTRY it stays defined after the
// struct, so other code can expand it with its own X.
#define HEXMOOR_EFAL_ENTRIES(X)                                                                    \
    X(InitializeSession)                                                                           \
    X(DestroySession)                                                                              \
    X(CreateNativeTableMetadata)                                                                   \
    X(CreateNativeXTableMetadata)                                                                  \
    X(SetMetadata)                                                                                 \
    X(AddColumn)                                                                                   \
    X(CreateTable)                                                                                 \
    X(DestroyTableMetadata)                                                                        \
    X(BeginWriteAccess)                                                                            \
    X(EndAccess)                                                                                   \
    X(CloseTable)                                                                                  \
    X(CreateVariable)                                                                              \
    X(DropVariable)                                                                                \
    X(SetVariableValueString)                                                                      \
    X(SetVariableValueInt16)                                                                       \
    X(SetVariableValueInt32)                                                                       \
    X(SetVariableValueInt64)                                                                       \
    X(SetVariableValueDouble)                                                                      \
    X(SetVariableValueBoolean)                                                                     \
    X(SetVariableValueDate)                                                                        \
    X(SetVariableValueTime)                                                                        \
    X(SetVariableValueDateTime)                                                                    \
    X(SetVariableValueGeometry)                                                                    \
    X(SetVariableValueStyle)                                                                       \
    X(Prepare)                                                                                     \
    X(DisposeStmt)                                                                                 \
    X(ExecuteInsert)
    // Expands to one nullptr-initialized pointer member per listed name, in list order.
    HEXMOOR_EFAL_ENTRIES(HEXMOOR_EFAL_ENTRY)
#undef HEXMOOR_EFAL_ENTRY
};
} // namespace hexmoor
