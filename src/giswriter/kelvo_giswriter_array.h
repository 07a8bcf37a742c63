// SPDX-License-Identifier: MIT
// The array writer, which keeps a layer in memory as typed values and point lists instead of
// writing files.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace hexmoor
{
// One attribute cell of an in-memory record. The alternative follows the field's type:
// gfChar -> std::string, gfInteger/gfSmallInt -> int32, gfInt64 -> int64,
// gfDecimal/gfFloat -> double, gfLogical -> bool, gfDate -> year_month_day,
// gfTime -> milliseconds since midnight, gfDateTime -> milliseconds since 1970-01-01 (no zone).
// std::monostate is an empty value: a decimal that is not a number, or a date or time whose
// text does not have the length of its type.
using TGISValue = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, double,
                               bool, std::chrono::year_month_day, std::chrono::milliseconds,
                               std::chrono::sys_time<std::chrono::milliseconds>>;

struct TRec
{
    std::vector<TGISValue> Attr;         // one per field, in field order
    std::vector<TFloatPointArray> Coord; // one per part; a point record has one part of one point
};

// The layer held in memory by the array writer.
struct TGISArray
{
    TObjectTypes OT = otNone;
    TFloatRect MBR{}; // 1.0E38 / -1.0E38 (single precision) while no coordinate is stored
    std::vector<TFieldInfo> Field; // field i (1-based) at index i - 1
    std::vector<TRec> Rec;         // only the first RecCount entries are in use
    std::int32_t RecCount = 0;

    // Releases every record and field; RecCount becomes 0.
    void Clear();
};

// Keeps the layer in memory (GISarray) instead of writing files; the array stays readable after
// Close until the writer is destroyed.
class TGISWriterArray final : public TGISWriter
{
public:
    TGISWriterArray();
    ~TGISWriterArray() override;
    TGISWriterArray(const TGISWriterArray&) = delete;
    TGISWriterArray& operator=(const TGISWriterArray&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

    // The layer in memory; owned by the writer, never null.
    const TGISArray* GISarray() const { return FArray.get(); }

private:
    TRec& StartRecord();
    void StoreValues(TRec& Record, std::string_view Attrib);
    void WidenMBR(const TFloatPoint& P);

    std::int32_t Fpartsindex = -1; // index of the last part stored for the current record
    std::unique_ptr<TGISArray> FArray;
};
} // namespace hexmoor
