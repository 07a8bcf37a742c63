// SPDX-License-Identifier: MIT
// The dBase writer: field descriptors, fixed-width records from the value lines, and the size limit
// that makes a layer full.
#include "giswriter/kelvo_giswriter_dbf.h"

#include "support/kelvo_functions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace hexmoor
{
namespace
{
std::int64_t TestSizeLimit = 0; // 0: the shipped limit applies

// The limit a layer starting now gets (see SetDBFMaxFileSizeForTesting).
std::int64_t EffectiveMaxFileSize()
{
    if (TestSizeLimit > 0)
        return TestSizeLimit;
    if (const char* Variable = std::getenv(MaxFileSizeTestVariable); Variable != nullptr)
    {
        std::int64_t Limit = 0;
        const std::string_view Text(Variable);
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Limit);
        if (Error == std::errc() && End == Text.data() + Text.size() && Limit > 0)
            return Limit;
    }
    return DBFMaxFileSize;
}

// Field descriptor, 32 bytes at 32 * i for field i (bytes not listed are 0):
//   0   11  name in the table's code page, cut to 10 bytes, 0-padded (byte 10 always 0)
//   11  1   type letter C, N, D or L
//   16  1   width
//   17  1   decimals
constexpr std::int64_t DescriptorSize = 32;
constexpr std::int64_t DescriptorNameSize = 11;
constexpr std::int64_t DescriptorWidthOffset = 16;
constexpr std::int64_t HeaderLengthOffset = 8;
constexpr std::int64_t RecordLengthOffset = 10;
constexpr std::int64_t RecordCountOffset = 4;
constexpr std::int64_t LanguageDriverOffset = 29;
constexpr std::uint8_t DBaseIII = 3;
constexpr std::uint8_t HeaderEnd = 0x0D;
constexpr std::uint8_t FileEnd = 0x1A;
constexpr char DeletionFlagLive = ' ';

// The effective type letter, width and decimals that a declared field gets in the table.
struct TDBFColumn
{
    char Letter;
    std::uint8_t Width;
    std::uint8_t Decimals;
};

TDBFColumn DBFColumn(TGISField Field, std::uint8_t Width, std::uint8_t decimals)
{
    switch (Field)
    {
    case gfChar:
        return {'C', Width, 0};
    case gfInteger:
        return {'N', 11, 0};
    case gfSmallInt:
        return {'N', 6, 0};
    case gfDecimal:
        return {'N', Width, decimals};
    case gfFloat:
        return {'N', Width == 0 ? std::uint8_t{20} : Width,
                decimals == 0 ? std::uint8_t{8} : decimals};
    case gfDate:
        return {'D', 8, 0};
    case gfLogical:
        return {'L', 1, 0};
    case gfTime:
        return {'C', 9, 0};
    case gfDateTime:
        return {'C', 17, 0};
    case gfInt64:
        return {'N', 20, 0};
    }
    return {'C', Width, 0};
}

// Reads a decimal number the way a dBase numeric value is taken from a value line: leading blanks
// skipped, optional sign, digits, optional fraction and exponent; reading stops at the first other
// character and whatever was read so far counts (0 when nothing was).
double ReadDecimal(std::string_view Value)
{
    std::size_t i = 0;
    while (i < Value.size() && Value[i] == ' ')
        ++i;
    bool negative = false;
    if (i < Value.size() && (Value[i] == '+' || Value[i] == '-'))
    {
        negative = Value[i] == '-';
        ++i;
    }
    // from_chars would also take "inf" and "nan"; only a digit or a point starts a number here.
    if (i == Value.size() || !((Value[i] >= '0' && Value[i] <= '9') || Value[i] == '.'))
        return 0.0;
    double result = 0.0;
    const char* first = Value.data() + i;
    const auto [end, ec] =
        std::from_chars(first, Value.data() + Value.size(), result, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return 0.0;
    if (ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the result untouched here; saturate as a C library reader would: too
        // large becomes infinity, too small becomes 0.
        const std::string_view text(first, static_cast<std::size_t>(end - first));
        const std::size_t exponent = text.find_first_of("eE");
        const bool tiny =
            exponent != std::string_view::npos
                ? text.substr(exponent + 1, 1) == "-"
                : text.substr(0, text.find('.')).find_first_not_of('0') == std::string_view::npos;
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -result : result;
}

// Appends the number in exactly Width bytes, formatted by Float2Field. A number whose text is
// wider than the field keeps its first Width characters as long as they hold all of its integer
// digits (only fraction digits are lost); otherwise the field is filled with "*", which dBase
// readers take as no value, rather than holding a different number (1000 cut to 100).
void AppendNumber(std::string& Out, double Value, std::int32_t Width, std::int32_t Decimals)
{
    if (Width <= 0)
        return;
    // One column more than the field: a blank in front says the text fits (the usual case, a
    // speed "30.0" in a field of 4), and the field is the rest, right-aligned as it would be.
    // A dBase field is at most 255 bytes wide.
    char field[257];
    Float2Field(field, Width + 1, Decimals, Value);
    if (field[0] == ' ')
    {
        Out.append(field + 1, static_cast<std::size_t>(Width));
        return;
    }
    Float2Field(field, Width, Decimals, Value);
    {
        // The text fills the field: find out whether it was cut, and where.
        constexpr std::int32_t FullWidth = 600; // 309 integer digits, sign, point, 254 decimals
        char full[FullWidth];
        Float2Field(full, FullWidth, Decimals, Value);
        const std::string_view text =
            std::string_view(full, FullWidth)
                .substr(std::string_view(full, FullWidth).find_first_not_of(' '));
        const std::size_t integerDigits = std::min(text.find('.'), text.size());
        if (text.size() > static_cast<std::size_t>(Width) &&
            integerDigits > static_cast<std::size_t>(Width))
        {
            Out.append(static_cast<std::size_t>(Width), '*');
            return;
        }
    }
    Out.append(field, static_cast<std::size_t>(Width));
}

// Appends Text cut or blank-padded to exactly Width bytes; Right aligns it to the right.
void AppendFitted(std::string& Out, std::string_view Text, std::size_t Width, bool Right)
{
    const std::size_t n = std::min(Text.size(), Width);
    if (Right)
        Out.append(Width - n, ' ');
    Out.append(Text.substr(0, n));
    if (!Right)
        Out.append(Width - n, ' ');
}
} // namespace

void SetDBFMaxFileSizeForTesting(std::int64_t Limit)
{
    TestSizeLimit = Limit;
}

void TGISWriterDBF::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    FMaxFileSize = EffectiveMaxFileSize();
    FNumRec = 0;
    FOutDBF = std::make_unique<TKvBufferedStream>(
        std::make_unique<TKvFileStream>(FileName + ".dbf", fmCreate));

    // The whole header at once, descriptors still empty, so that no byte is left unwritten.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string header(static_cast<std::size_t>(DescriptorSize * (NumFields + 1) + 1), '\0');
    header[0] = static_cast<char>(DBaseIII);
    header[1] = static_cast<char>(local.tm_year);
    header[2] = static_cast<char>(local.tm_mon + 1);
    header[3] = static_cast<char>(local.tm_mday);
    const auto headerLength = static_cast<std::uint16_t>(DescriptorSize * NumFields + 33);
    header[HeaderLengthOffset] = static_cast<char>(headerLength & 0xFF);
    header[HeaderLengthOffset + 1] = static_cast<char>(headerLength >> 8);
    header[LanguageDriverOffset] = static_cast<char>(CodePage2LanguageDriver(Codepage()));
    header.back() = static_cast<char>(HeaderEnd);
    FOutDBF->WriteBuffer(header);
    FTotalWidth = 1;
}

void TGISWriterDBF::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                             std::uint8_t decimals)
{
    if (Width == 255)
        Width = 254;
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    const TDBFColumn column = DBFColumn(Field, Width, decimals);
    FFieldInfo[FWrittenFields].Width = column.Width;
    FFieldInfo[FWrittenFields].decimals = column.Decimals;

    char descriptor[12] = {};
    Encode(FieldName);
    std::copy_n(FEncoded.data(), std::min<std::size_t>(FEncoded.size(), 10), descriptor);
    descriptor[DescriptorNameSize] = column.Letter;
    FOutDBF->Seek(DescriptorSize * FWrittenFields, soBeginning);
    FOutDBF->WriteBuffer(descriptor, sizeof descriptor);
    FOutDBF->Seek(DescriptorSize * FWrittenFields + DescriptorWidthOffset, soBeginning);
    FOutDBF->WriteByte(column.Width);
    FOutDBF->WriteByte(column.Decimals);
    FTotalWidth = static_cast<std::uint16_t>(FTotalWidth + column.Width);

    if (FWrittenFields == FNumFields)
    {
        FOutDBF->Seek(RecordLengthOffset, soBeginning);
        FOutDBF->WriteUInt16(FTotalWidth);
        FOutDBF->Seek(DescriptorSize * FNumFields + 33, soBeginning);
    }
}

void TGISWriterDBF::WriteRecord(std::string_view Attrib)
{
    ParseValues(Attrib);
    ++FNumRec;
    ++FWrittenRecords;

    FRecord.clear();
    FRecord.push_back(DeletionFlagLive);
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& field = FFieldInfo[i];
        const std::string& value = FSL[i - 1];
        const std::size_t width = field.Width;
        switch (field.FieldType)
        {
        case gfChar:
            Encode(value);
            // A width counts bytes; UTF-8 text is cut at a character boundary, never inside one.
            AppendFitted(
                FRecord,
                FEncoding ? std::string_view(FEncoded)
                          : std::string_view(FEncoded).substr(0, UTF8PrefixLength(FEncoded, width)),
                width, false);
            break;
        case gfInteger:
        case gfSmallInt:
        case gfInt64:
            AppendFitted(FRecord, value, width, true);
            break;
        case gfDecimal:
        case gfFloat:
            AppendNumber(FRecord, ReadDecimal(value), field.Width, field.decimals);
            break;
        case gfLogical:
            FRecord.push_back(IsTrueValue(value) ? 'T' : 'F');
            break;
        case gfDate:
        case gfTime:
        case gfDateTime:
            if (value.size() == width)
                FRecord.append(value);
            else
                FRecord.append(width, ' ');
            break;
        }
    }
    FOutDBF->WriteBuffer(FRecord.data(), static_cast<std::int32_t>(FRecord.size()));
}

void TGISWriterDBF::Encode(std::string_view Text)
{
    FEncoded.clear();
    if (FEncoding)
        FReplacedCharacters += static_cast<std::int64_t>(FEncoding->AppendBytes(Text, FEncoded));
    else
        FEncoded.assign(Text); // a Unicode code page: the UTF-8 bytes as they are
}

bool TGISWriterDBF::BeyondSizeLimit(TKvStream& Stream)
{
    return Stream.Position() > FMaxFileSize;
}

void TGISWriterDBF::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    WriteRecord(Attrib);
    if (BeyondSizeLimit(*FOutDBF))
        fFileIsFull = true;
}

void TGISWriterDBF::AddPoint(double /*X*/, double /*Y*/, std::string_view Attrib)
{
    CheckRecordAllowed();
    WriteRecord(Attrib);
    if (BeyondSizeLimit(*FOutDBF))
        fFileIsFull = true;
}

void TGISWriterDBF::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    // Closed before anything that can fail: a Drop after a failed Close (or after a failed
    // StartHeader, when there is no file) only deletes.
    Fopen = false;
    const std::unique_ptr<TKvBufferedStream> table = std::move(FOutDBF);
    if (!table)
        return;
    table->WriteByte(FileEnd);
    table->Seek(RecordCountOffset, soBeginning);
    table->WriteUInt32(FNumRec);
    table->Flush(); // reports a failed write, which destruction could not
}

void TGISWriterDBF::Drop()
{
    DropFiles({".dbf"});
}
} // namespace hexmoor
