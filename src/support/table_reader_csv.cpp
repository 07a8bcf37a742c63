// SPDX-License-Identifier: MIT
// A CSV table (RFC 4180) with WKT geometry, streamed through one large read buffer. The fields of
// the current record are unquoted into one reused text; nothing is allocated per row once the
// buffers have grown to the longest record.
#include "support/kelvo_io.h"
#include "support/table_reader.h"
#include "support/table_reader_internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace hexmoor
{
namespace
{
// ---- Well-known text ------------------------------------------------------------------------

// Types that are recognised but not read: the reader names them.
constexpr std::array<std::string_view, 12> OtherWktTypes{
    "POLYGON",        "MULTIPOINT",        "MULTIPOLYGON", "GEOMETRYCOLLECTION",
    "CIRCULARSTRING", "COMPOUNDCURVE",     "CURVEPOLYGON", "MULTICURVE",
    "MULTISURFACE",   "POLYHEDRALSURFACE", "TIN",          "TRIANGLE"};

// Space, tab, CR and LF all separate WKT tokens, so a geometry may span several lines.
bool IsSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// Only ASCII letters form a word, so a word stops at "(" or at a digit, as in "POINT(1 2)".
bool IsLetter(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

char UpperAscii(char C)
{
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// Reads one WKT text in a single pass: FPos walks FText left to right, and each helper skips
// leading space before it looks at its token. Points go straight into FGeometry, so a throw leaves
// partial points there; a caller that catches the error clears them, as Geometry() below does.
class TWktParser
{
public:
    TWktParser(std::string_view Text, TTableGeometry& Geometry) : FText(Text), FGeometry(Geometry)
    {
    }

    // Parse accepts an optional "SRID=...;" prefix whose value is skipped, then the type word, a
    // dimension tag and the body. Nothing but space may follow the geometry.
    void Parse()
    {
        FGeometry.Clear();
        SkipSpace();
        // The prefix is compared ignoring case, so "srid=7;POINT(1 2)" goes on at "POINT".
        if (FText.size() - FPos >= 5 && UpperWord(FText.substr(FPos, 5)) == "SRID=")
        {
            const std::size_t End = FText.find(';', FPos);
            if (End == std::string_view::npos)
                Fail("\"SRID=\" without \";\"");
            FPos = End + 1;
            SkipSpace();
        }
        // The type word is upper-cased, so "linestring" and "LineString" both match.
        std::string Type = UpperWord(Word());
        if (Type.empty())
            Fail("expected a geometry type");
        // The dimensions as a separate word ("POINT Z") or glued on ("POINTZ").
        std::string Tag;
        // A type that is not known as a whole may carry a glued-on tag: "POINTZ" becomes POINT
        // with tag Z, and "LINESTRINGZM" becomes LINESTRING with ZM. The remainder must itself be
        // a known type, so "FOOZ" still fails as unknown.
        if (!IsKnownType(Type))
        {
            for (const std::string_view Suffix : {"ZM", "Z", "M"})
                if (Type.size() > Suffix.size() && Type.ends_with(Suffix) &&
                    IsKnownType(Type.substr(0, Type.size() - Suffix.size())))
                {
                    Tag = Suffix;
                    Type.resize(Type.size() - Suffix.size());
                    break;
                }
            if (Tag.empty())
                Fail("unknown geometry type \"" + Type + "\"");
        }
        // Recognised types other than the three that are read, such as "POLYGON ((...))", return
        // as tgOther, and their body is never checked.
        if (Type != "POINT" && Type != "LINESTRING" && Type != "MULTILINESTRING")
        {
            FGeometry.Kind = TTableGeometry::tgOther;
            FGeometry.OtherType = Type;
            return;
        }
        // The start is kept so that an unexpected word is reported at its own position.
        const std::size_t WordStart = FPos;
        std::string Next = UpperWord(Word());
        // A separate tag is taken only when none was glued on, so "POINTZ Z (1 2 3)" fails with
        // unexpected word "Z".
        if (Tag.empty() && (Next == "Z" || Next == "M" || Next == "ZM"))
        {
            Tag = Next;
            Next = UpperWord(Word());
        }
        // EMPTY leaves the geometry cleared (tgNone), as in "LINESTRING EMPTY Z"-free forms like
        // "LINESTRING EMPTY".
        if (Next == "EMPTY")
        {
            End();
            return;
        }
        // Any other letters here are an error. A body starts with "(", which is no letter, so Next
        // is empty in the normal case.
        if (!Next.empty())
        {
            FPos = WordStart;
            SkipSpace();
            Fail("unexpected word \"" + Next + "\"");
        }
        // An explicit tag fixes the count of numbers per point in advance, and M values are read
        // but dropped. For example, "LINESTRING M (1 2 3, 4 5 6)" means 3 numbers per point and no
        // Z.
        if (!Tag.empty())
        {
            FHasM = Tag.find('M') != std::string::npos;
            FCoordinates = 2 + (Tag.find('Z') != std::string::npos ? 1 : 0) + (FHasM ? 1 : 0);
            FGeometry.HasZ = Tag.find('Z') != std::string::npos;
        }
        if (Type == "POINT")
        {
            // A POINT's numbers sit directly inside one pair of parentheses, while a LINESTRING's
            // list comes through Points().
            Expect('(');
            Point();
            Expect(')');
            FGeometry.Kind = TTableGeometry::tgPoint;
            FGeometry.PartStarts.push_back(0);
        }
        else if (Type == "LINESTRING")
        {
            Points();
            FGeometry.Kind = TTableGeometry::tgLineString;
            FGeometry.PartStarts.push_back(0);
        }
        else
        {
            // Each part is either "EMPTY" or a parenthesised point list, and the index of its
            // first point goes into PartStarts before its points are appended. For example,
            // "MULTILINESTRING ((0 0, 1 1), EMPTY, (2 2, 3 3))" gives PartStarts 0, 2.
            Expect('(');
            do
            {
                SkipSpace();
                const std::size_t PartStart = FPos;
                const std::string Empty = UpperWord(Word());
                // continue in a do-while jumps to the condition, so a comma after EMPTY still
                // leads on to the next part.
                if (Empty == "EMPTY")
                    continue;
                if (!Empty.empty())
                {
                    FPos = PartStart;
                    Fail("expected \"(\"");
                }
                FGeometry.PartStarts.push_back(static_cast<std::uint32_t>(FGeometry.X.size()));
                Points();
            } while (Accept(','));
            Expect(')');
            FGeometry.Kind = TTableGeometry::tgMultiLineString;
            // When every part was EMPTY there are no points, and the result is tgNone like any
            // other empty geometry.
            if (FGeometry.X.empty())
                FGeometry.Clear();
        }
        End();
    }

private:
    static bool IsKnownType(std::string_view Type)
    {
        return Type == "POINT" || Type == "LINESTRING" || Type == "MULTILINESTRING" ||
               std::ranges::find(OtherWktTypes, Type) != OtherWktTypes.end();
    }

    static std::string UpperWord(std::string_view Word)
    {
        std::string Upper(Word);
        for (char& C : Upper)
            C = UpperAscii(C);
        return Upper;
    }

    // The message gives the 1-based character position and at most the first 60 characters of the
    // text, followed by "..." when the text was cut.
    [[noreturn]] void Fail(const std::string& What) const
    {
        constexpr std::size_t Shown = 60;
        std::string Excerpt(FText.substr(0, Shown));
        if (FText.size() > Shown)
            Excerpt += "...";
        throw EGeometryError("bad WKT: " + What + " at character " + std::to_string(FPos + 1) +
                             " of \"" + Excerpt + "\"");
    }

    void SkipSpace()
    {
        while (FPos < FText.size() && IsSpace(FText[FPos]))
            ++FPos;
    }

    std::string_view Word()
    {
        SkipSpace();
        const std::size_t Start = FPos;
        while (FPos < FText.size() && IsLetter(FText[FPos]))
            ++FPos;
        return FText.substr(Start, FPos - Start);
    }

    bool Accept(char C)
    {
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == C)
        {
            ++FPos;
            return true;
        }
        return false;
    }

    void Expect(char C)
    {
        if (!Accept(C))
            Fail(std::string("expected \"") + C + "\"");
    }

    void End()
    {
        SkipSpace();
        if (FPos != FText.size())
            Fail("unexpected text after the geometry");
    }

    // from_chars does not accept a leading "+", so it is stepped over here. The finiteness check
    // rejects the infinity and NaN spellings that from_chars reads. The number must be followed by
    // space, ",", ")" or the end, so "1.5x" fails instead of being read as 1.5.
    double Number()
    {
        SkipSpace();
        const char* First = FText.data() + FPos;
        const char* Last = FText.data() + FText.size();
        if (First != Last && *First == '+')
            ++First;
        double Value = 0;
        const auto Result = std::from_chars(First, Last, Value);
        if (Result.ec != std::errc() || !std::isfinite(Value) ||
            (Result.ptr != Last && !IsSpace(*Result.ptr) && *Result.ptr != ',' &&
             *Result.ptr != ')'))
            Fail("expected a number");
        FPos = static_cast<std::size_t>(Result.ptr - FText.data());
        return Value;
    }

    // One point: 2 to 4 numbers. Without a dimension tag the first point sets the dimensions
    // (3 numbers: Z; 4: Z and M) and every other point must have as many.
    void Point()
    {
        std::array<double, 4> Values{};
        std::size_t Count = 0;
        for (;;)
        {
            SkipSpace();
            // A point ends at ",", ")" or the end of the text. So "POINT ()" reaches the check
            // below with Count 0 and fails.
            if (FPos == FText.size() || FText[FPos] == ',' || FText[FPos] == ')')
                break;
            if (Count == Values.size())
                Fail("more than 4 coordinates in a point");
            Values[Count++] = Number();
        }
        if (FCoordinates == 0)
        {
            if (Count < 2)
                Fail("a point with " + std::to_string(Count) + " coordinates");
            FCoordinates = Count;
            FGeometry.HasZ = Count >= 3;
            FHasM = Count == 4;
        }
        else if (Count != FCoordinates)
            Fail("a point with " + std::to_string(Count) + " coordinates where the geometry has " +
                 std::to_string(FCoordinates));
        // Only X, Y and, when HasZ, the third number are kept; any value beyond them is M and is
        // dropped.
        FGeometry.X.push_back(Values[0]);
        FGeometry.Y.push_back(Values[1]);
        if (FGeometry.HasZ)
            FGeometry.Z.push_back(Values[2]);
    }

    // "(" point, point, ... ")"
    void Points()
    {
        Expect('(');
        do
            Point();
        while (Accept(','));
        Expect(')');
    }

    std::string_view FText;
    TTableGeometry& FGeometry;
    std::size_t FPos = 0;
    std::size_t FCoordinates = 0; // numbers per point, 0 until known
    bool FHasM = false;
};

// ---- CSV ------------------------------------------------------------------------------------

constexpr std::size_t ReadBufferSize = 1 << 20;

// Holds one record at a time. ReadRecord copies the record's fields, unquoted, into FRecord and
// keeps their end offsets in FEnds, so views from Text stay valid until the next Next(). Bytes
// come from FBuffer, refilled one block at a time, and a record may span any number of blocks.
class TCsvTableReader final : public TTableReader
{
public:
    TCsvTableReader(const std::string& FileName, const std::string& TableName,
                    std::string_view GeometryColumnName)
        : FFileName(FileName), FTableName(TableName), FBuffer(ReadBufferSize)
    {
        // When SpecialFileKind returns a non-empty text, the reader stops before any open and puts
        // that text into the message.
        const std::string_view Special = SpecialFileKind(FileName);
        if (!Special.empty())
            throw ETableError(FileName + ": " + std::string(Special) + ", not a CSV file");
        std::error_code Ignored;
        // The error_code overload does not throw.
        if (std::filesystem::is_directory(FileName, Ignored))
            throw ETableError(FileName + ": a folder, not a CSV file");
        try
        {
            // Open failures are rethrown as ETableError so that callers catch one type. A negative
            // size is clamped to 0.
            FStream = std::make_unique<TKvFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
            FSize = static_cast<std::uint64_t>(std::max<std::int64_t>(FStream->Size(), 0));
        }
        catch (const EFOpenError& Error)
        {
            throw ETableError(Error.what());
        }
        // The first block is read now so that a UTF-8 byte order mark in its first three bytes can
        // be stepped over before the header is parsed.
        Fill();
        if (std::string_view(FBuffer.data(), FEnd).starts_with("\xEF\xBB\xBF"))
            FPos = 3;
        // The header is the first non-empty record, and its unquoted fields become the column
        // names; an empty header field gives an empty name.
        if (!ReadRecord())
            throw ETableError(FileName + ", table " + TableName + ": no header row");
        for (std::size_t I = 0; I < FEnds.size(); ++I)
            FColumns.emplace_back(Field(I));
        // Each index is -1 when no header field matches. Without a geometry column, IsNull(-1)
        // holds, so every row's geometry is tgNone.
        FGeometryColumn = ColumnIndex(GeometryColumnName);
        FKeyColumn = ColumnIndex(RowKeyColumn);
    }

    const std::string& FileName() const override { return FFileName; }
    const std::string& TableName() const override { return FTableName; }
    const std::vector<std::string>& Columns() const override { return FColumns; }
    int GeometryColumn() const override { return FGeometryColumn; }
    std::int32_t SrsId() const override { return 0; }

    bool Next() override
    {
        // The flag is reset first so that Geometry() parses anew after every Next(), even one that
        // throws.
        FGeometryParsed = false;
        if (!ReadRecord())
        {
            // Clearing the fields makes every column NULL and empty once the end is reached.
            FEnds.clear();
            FNull.clear();
            return false;
        }
        ++FRow;
        // Each row must have exactly as many fields as the header. With header "id,name,geometry",
        // the row "7,x" fails with "2 fields where the header has 3".
        if (FEnds.size() != FColumns.size())
            throw ETableError(RecordContext() + ": " + std::to_string(FEnds.size()) +
                              (FEnds.size() == 1 ? " field" : " fields") +
                              " where the header has " + std::to_string(FColumns.size()));
        return true;
    }
    std::int64_t RowNumber() const override { return FRow; }

    // A column out of range, -1 included, counts as NULL.
    bool IsNull(int Column) const override
    {
        return !HasColumn(Column) || FNull[static_cast<std::size_t>(Column)] != 0;
    }
    // The views point into FRecord and stay valid until the next Next().
    std::string_view Text(int Column) const override
    {
        return HasColumn(Column) ? Field(static_cast<std::size_t>(Column)) : std::string_view();
    }

    // The geometry is parsed at most once per row. A bad WKT clears the geometry, leaves it
    // unmarked, and reports the file, the line and the column, so a second call fails the same
    // way.
    const TTableGeometry& Geometry() override
    {
        if (FGeometryParsed)
            return FGeometry;
        FGeometry.Clear();
        if (!IsNull(FGeometryColumn))
        {
            try
            {
                ParseWkt(Text(FGeometryColumn), FGeometry);
            }
            catch (const EGeometryError& Error)
            {
                FGeometry.Clear();
                throw ETableError(RecordContext() + ", column " +
                                  FColumns[static_cast<std::size_t>(FGeometryColumn)] + ": " +
                                  Error.what());
            }
        }
        FGeometryParsed = true;
        return FGeometry;
    }

    // FConsumed counts the bytes of earlier blocks, and FPos counts those taken from the current
    // block.
    std::uint64_t BytesRead() const override { return FConsumed + FPos; }
    std::uint64_t SizeHint() const override { return FSize; }

private:
    bool HasColumn(int Column) const
    {
        return Column >= 0 && static_cast<std::size_t>(Column) < FEnds.size();
    }
    // A field runs from the end of the previous one. For example, the record a,,bc gives FRecord
    // "abc" and FEnds 1, 1, 3, so field 1 is empty.
    std::string_view Field(std::size_t Index) const
    {
        const std::size_t Start = Index == 0 ? 0 : FEnds[Index - 1];
        return std::string_view(FRecord).substr(Start, FEnds[Index] - Start);
    }

    // "<file>, table <table>, line <n>" and the key column's value when the record has it.
    std::string RecordContext() const
    {
        // The key column is checked against FEnds because errors arise while a record is only
        // partly read or has too few fields.
        std::string Context =
            FFileName + ", table " + FTableName + ", line " + std::to_string(FRecordLine);
        if (FKeyColumn >= 0 && static_cast<std::size_t>(FKeyColumn) < FEnds.size() &&
            !FNull[static_cast<std::size_t>(FKeyColumn)])
            Context += " (" + FColumns[static_cast<std::size_t>(FKeyColumn)] + " " +
                       std::string(Field(static_cast<std::size_t>(FKeyColumn))) + ")";
        return Context;
    }

    // Moves on to the next block of the file; false at its end.
    bool Fill()
    {
        // The bytes of the block being dropped are added to FConsumed before FEnd is reset. All
        // that is still needed from that block is already copied into FRecord.
        FConsumed += FEnd;
        FPos = 0;
        FEnd = 0;
        if (FAtEnd)
            return false;
        const std::int32_t Done =
            FStream->Read(FBuffer.data(), static_cast<std::int32_t>(FBuffer.size()));
        // A negative result from Read counts as 0 bytes.
        FEnd = static_cast<std::size_t>(std::max(Done, 0));
        // The stream reads until the count or the end, so a short read is the end.
        if (FEnd < FBuffer.size())
            FAtEnd = true;
        return FEnd > 0;
    }
    // More() is true while an unread byte is available, refilling when the block is used up. A
    // refill overwrites FBuffer, so pointers into it are taken afresh after each call.
    bool More() { return FPos < FEnd || Fill(); }

    void EndField(bool Quoted)
    {
        const std::size_t Start = FEnds.empty() ? 0 : FEnds.back();
        // A field is NULL only if it was not quoted and added no bytes. For example, in a,,"" the
        // second field is NULL and the third is an empty text.
        FNull.push_back(!Quoted && FRecord.size() == Start ? 1 : 0);
        FEnds.push_back(FRecord.size());
    }

    // Reads the next record into FRecord, FEnds and FNull; false at the end of the file. Empty
    // lines are skipped. A quoted field runs to its closing quote, across line breaks and
    // blocks of the file; "" inside it is one quote. An unquoted empty field is NULL.
    bool ReadRecord()
    {
        FRecord.clear();
        FEnds.clear();
        FNull.clear();
        for (;;)
        {
            // Lines with nothing on them are passed over, and a CR LF pair counts as one break.
            // The method returns false when only such lines remain.
            if (!More())
                return false;
            const char C = FBuffer[FPos];
            if (C != '\n' && C != '\r')
                break;
            ++FPos;
            if (C == '\r' && More() && FBuffer[FPos] == '\n')
                ++FPos;
            ++FLine;
        }
        FRecordLine = FLine;
        for (;;)
        {
            // One field per pass.
            const bool Quoted = More() && FBuffer[FPos] == '"';
            // The opening quote is consumed. memchr then finds the next quote, and the run before
            // it is copied whole, with its LF bytes counted for line numbers.
            if (Quoted)
            {
                ++FPos;
                for (;;)
                {
                    if (!More())
                        throw ETableError(RecordContext() +
                                          ": truncated row: a quoted field is not closed at "
                                          "the end of the file");
                    const char* Begin = FBuffer.data() + FPos;
                    const char* End = FBuffer.data() + FEnd;
                    const auto* Quote = static_cast<const char*>(
                        std::memchr(Begin, '"', static_cast<std::size_t>(End - Begin)));
                    const char* Stop = Quote != nullptr ? Quote : End;
                    FRecord.append(Begin, Stop);
                    FLine += std::count(Begin, Stop, '\n');
                    FPos = static_cast<std::size_t>(Stop - FBuffer.data());
                    // No quote was found in the rest of this block: all of it was copied, and
                    // More() brings in the next block.
                    if (Quote == nullptr)
                        continue;
                    // After a quote, a second quote is a literal one, even when it is the first
                    // byte of the next block; any other byte means the field is closed.
                    ++FPos;
                    if (More() && FBuffer[FPos] == '"')
                    {
                        FRecord += '"';
                        ++FPos;
                        continue;
                    }
                    break;
                }
            }
            // This reads unquoted text, or whatever follows a closing quote, up to a comma, CR or
            // LF.
            for (;;)
            {
                // The end of the file also ends the record, so a last line without a break is
                // still read. For example, "a,b," at the end gives three fields, the last one
                // NULL.
                if (!More())
                {
                    EndField(Quoted);
                    return true;
                }
                const char* Begin = FBuffer.data() + FPos;
                const char* End = FBuffer.data() + FEnd;
                const char* Stop = Begin;
                while (Stop != End && *Stop != ',' && *Stop != '\n' && *Stop != '\r')
                    ++Stop;
                // Only a delimiter may follow a closing quote, so "ab"c fails. The field is ended
                // first so that the message counts it.
                if (Quoted && Stop != Begin)
                {
                    EndField(Quoted);
                    throw ETableError(RecordContext() + ": text after the closing quote of field " +
                                      std::to_string(FEnds.size()));
                }
                FRecord.append(Begin, Stop);
                FPos = static_cast<std::size_t>(Stop - FBuffer.data());
                // The block ran out before a delimiter, so the buffer is refilled and appending
                // goes on into the same field.
                if (Stop == End)
                    continue;
                const char Delimiter = *Stop;
                ++FPos;
                EndField(Quoted);
                if (Delimiter == ',')
                    break;
                // CR LF is one line break, and a lone CR or LF ends the record too.
                if (Delimiter == '\r' && More() && FBuffer[FPos] == '\n')
                    ++FPos;
                ++FLine;
                return true;
            }
        }
    }

    std::string FFileName;
    std::string FTableName;
    std::unique_ptr<TKvFileStream> FStream;
    std::uint64_t FSize = 0;
    std::vector<char> FBuffer;
    std::size_t FPos = 0;        // next unread byte of FBuffer
    std::size_t FEnd = 0;        // valid bytes of FBuffer
    std::uint64_t FConsumed = 0; // bytes of the file before FBuffer's
    bool FAtEnd = false;         // the file has no more bytes to read

    std::string FRecord;             // the current record's fields, unquoted, end to end
    std::vector<std::size_t> FEnds;  // end of each field in FRecord
    std::vector<std::uint8_t> FNull; // 1 for an unquoted empty field
    std::int64_t FLine = 1;          // line of the next byte (line breaks in fields count)
    std::int64_t FRecordLine = 1;    // line the current record starts on
    std::int64_t FRow = 0;

    std::vector<std::string> FColumns;
    int FGeometryColumn = -1;
    int FKeyColumn = -1;
    TTableGeometry FGeometry;
    bool FGeometryParsed = false;
};
} // namespace

// Each call uses a fresh parser, so the position and the dimension state start over for every
// text. Parse clears Geometry first, and a throw can leave it partly filled.
void ParseWkt(std::string_view Text, TTableGeometry& Geometry)
{
    TWktParser(Text, Geometry).Parse();
}

// Construction reads the first block and the header row at once, so a missing, unreadable or empty
// file fails here with ETableError.
std::unique_ptr<TTableReader> OpenCsvTable(const std::string& FileName,
                                           const std::string& TableName,
                                           std::string_view GeometryColumnName)
{
    return std::make_unique<TCsvTableReader>(FileName, TableName, GeometryColumnName);
}
} // namespace hexmoor
