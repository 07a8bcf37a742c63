// SPDX-License-Identifier: MIT
// Reads a dBase table, the attribute table (.dbf) of a shapefile, one record at a time.
#pragma once

#include "support/kelvo_io.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A file that is not a readable dBase table; the message names the file (and the record).
class EDbfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The header is checked when the table is opened (field descriptors that fit the header, fields
// that fit the record); the records are read in blocks through one buffer, so reading a table
// allocates nothing per record. Values are the field's bytes as stored (no code page is applied):
// the caller decides what a field may hold.
class TDbfReader
{
public:
    // Opens FileName and reads its header. Throws EFOpenError when the file cannot be opened,
    // EDbfError when its header is not a dBase table's.
    explicit TDbfReader(const std::string& FileName);
    TDbfReader(const TDbfReader&) = delete;
    TDbfReader& operator=(const TDbfReader&) = delete;
    ~TDbfReader();

    const std::string& FileName() const { return FFileName; }
    std::int32_t FieldCount() const { return static_cast<std::int32_t>(FFields.size()); }
    // The name of field Index as stored (up to 11 characters).
    std::string_view FieldName(std::int32_t Index) const;
    // The index of the field named Name, ASCII letter case ignored; -1 when there is none.
    std::int32_t FieldIndex(std::string_view Name) const;
    // The records the header counts, deleted ones included.
    std::uint32_t RecordCount() const { return FRecordCount; }

    // Moves to the next record that is not marked deleted; false after the last one. Throws
    // EDbfError naming the record when the file ends before the records the header counts.
    bool Next();
    // The number of the current record in the file, from 1 (deleted records are counted).
    std::uint32_t RecordNumber() const { return FRecordNumber; }
    // Field Index of the current record without the blanks (and NULs) that pad it.
    std::string_view Value(std::int32_t Index) const;

private:
    struct TField
    {
        std::string Name;
        std::uint32_t Offset; // from the start of the record (after the deletion flag)
        std::uint32_t Length;
    };
    [[noreturn]] void Fail(const std::string& What) const;

    std::string FFileName;
    std::unique_ptr<TKvFileStream> FStream;
    std::vector<TField> FFields;
    std::uint32_t FRecordCount = 0;
    std::uint32_t FRecordLength = 0;
    std::vector<char> FBlock;        // records read ahead, whole ones only
    std::size_t FBlockRecords = 0;   // records in FBlock
    std::size_t FBlockIndex = 0;     // the next record of FBlock
    const char* FRecord = nullptr;   // the current record
    std::uint32_t FRecordNumber = 0; // of the current record; the count of records read so far
};
} // namespace hexmoor
