// SPDX-License-Identifier: MIT
// The dBase reader: the header and its field descriptors checked on opening, the records read in
// blocks.
#include "support/kelvo_dbfreader.h"

#include <algorithm>

namespace hexmoor
{
namespace
{
// The table header (dBase III, as shapefiles use it), little-endian:
//
//   offset  size  content
//        0     1  version
//        1     3  date of the last update (YY MM DD)
//        4     4  record count
//        8     2  header length: these 32 bytes, the field descriptors, the terminator 0x0D
//                 (and whatever a writer adds behind it)
//       10     2  record length: the deletion flag ('*' deleted, ' ' not) and the fields
//       12    20  reserved, language driver
//       32  32*n  field descriptors, then 0x0D
//
// A field descriptor:
//
//   offset  size  content
//        0    11  name, NUL-padded
//       11     1  type (C, N, F, D, L ...)
//       12     4  reserved
//       16     1  length in bytes
//       17     1  decimals
//       18    14  reserved
constexpr std::size_t HeaderSize = 32;
// Byte positions within the 32-byte header and within one field descriptor, as laid out in the
// tables above.
constexpr std::size_t RecordCountAt = 4;
constexpr std::size_t HeaderLengthAt = 8;
constexpr std::size_t RecordLengthAt = 10;
constexpr std::size_t DescriptorSize = 32;
constexpr std::size_t NameSize = 11;
constexpr std::size_t LengthAt = 16;
constexpr unsigned char Terminator = 0x0D;
constexpr char DeletedFlag = '*';
// The target size of one block read; the buffer is rounded down to whole records.
constexpr std::size_t BlockBytes = 64 * 1024;

// Builds the value from the last byte back, so the first byte is the least significant: bytes 10
// 27 with Count 2 give 0x2710, which is 10000.
std::uint32_t Little(const unsigned char* Bytes, int Count)
{
    std::uint32_t Value = 0;
    for (int I = Count - 1; I >= 0; --I)
        Value = (Value << 8) | Bytes[I];
    return Value;
}

bool SameIgnoringCase(std::string_view A, std::string_view B)
{
    const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(),
                      [&Lower](char X, char Y) { return Lower(X) == Lower(Y); });
}

// Strips blanks and NULs from both ends; a value made only of padding becomes empty.
std::string_view Trimmed(std::string_view Text)
{
    const auto Pad = [](char C) { return C == ' ' || C == '\0'; };
    while (!Text.empty() && Pad(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Pad(Text.back()))
        Text.remove_suffix(1);
    return Text;
}
} // namespace

TDbfReader::TDbfReader(const std::string& FileName)
    : FFileName(FileName),
      FStream(std::make_unique<TKvFileStream>(FileName, fmOpenRead | fmShareDenyWrite))
{
    unsigned char Head[HeaderSize];
    if (FStream->Read(Head, static_cast<std::int32_t>(HeaderSize)) !=
        static_cast<std::int32_t>(HeaderSize))
        Fail("not a dBase table: the file is shorter than a table header");
    FRecordCount = Little(Head + RecordCountAt, 4);
    const std::uint32_t HeaderLength = Little(Head + HeaderLengthAt, 2);
    FRecordLength = Little(Head + RecordLengthAt, 2);
    // These checks guard later arithmetic. A header under 32 bytes would make the descriptor size
    // below wrap around, and a record length of 0 would divide by zero when sizing the block and
    // in Next.
    if (HeaderLength < HeaderSize || FRecordLength == 0)
        Fail("not a dBase table: a header of " + std::to_string(HeaderLength) +
             " bytes and records of " + std::to_string(FRecordLength) + " bytes");
    std::vector<unsigned char> Descriptors(HeaderLength - HeaderSize);
    const auto Wanted = static_cast<std::int32_t>(Descriptors.size());
    if (Wanted > 0 && FStream->Read(Descriptors.data(), Wanted) != Wanted)
        Fail("not a dBase table: the file ends within its header");
    std::uint32_t Offset = 0;
    // Stops at the terminator or when fewer than 32 bytes remain, so a header without a terminator
    // still yields every whole descriptor it holds.
    for (std::size_t At = 0;
         At + DescriptorSize <= Descriptors.size() && Descriptors[At] != Terminator;
         At += DescriptorSize)
    {
        const auto* Name = reinterpret_cast<const char*>(&Descriptors[At]);
        const std::uint32_t Length = Descriptors[At + LengthAt];
        // The name is cut at its first NUL within its 11 bytes and then trimmed.
        FFields.push_back(TField{std::string(Trimmed(std::string_view(
                                     Name, std::find(Name, Name + NameSize, '\0') - Name))),
                                 Offset, Length});
        // Fields lie back to back after the deletion flag: lengths 10 and 5 give offsets 0 and 10.
        Offset += Length;
    }
    // The 1 is the deletion flag: fields of 15 bytes in all need records of at least 16.
    if (1 + Offset > FRecordLength)
        Fail("not a dBase table: its fields take " + std::to_string(Offset) +
             " bytes, more than its records of " + std::to_string(FRecordLength) + " bytes hold");
    // Seeking to HeaderLength skips whatever follows the terminator; any other resulting position
    // is taken as a truncated header.
    if (FStream->Seek(HeaderLength, soBeginning) != HeaderLength)
        Fail("not a dBase table: the file ends within its header");
    // Holds whole records only: with 100-byte records the block takes 655 of them, 65500 bytes.
    FBlock.resize(std::max<std::size_t>(1, BlockBytes / FRecordLength) * FRecordLength);
}

TDbfReader::~TDbfReader() = default;

void TDbfReader::Fail(const std::string& What) const
{
    throw EDbfError(FFileName + ": " + What);
}

std::string_view TDbfReader::FieldName(std::int32_t Index) const
{
    // at() throws std::out_of_range for an index outside the fields.
    return FFields.at(static_cast<std::size_t>(Index)).Name;
}

std::int32_t TDbfReader::FieldIndex(std::string_view Name) const
{
    for (std::size_t Index = 0; Index < FFields.size(); ++Index)
        if (SameIgnoringCase(FFields[Index].Name, Name))
            return static_cast<std::int32_t>(Index);
    return -1;
}

bool TDbfReader::Next()
{
    while (FRecordNumber < FRecordCount)
    {
        if (FBlockIndex == FBlockRecords)
        {
            // Reads no further than the records still counted: three records of 100 bytes left ask
            // for 300 bytes.
            const std::size_t Wanted = std::min<std::size_t>(
                FBlock.size(), std::size_t{FRecordCount - FRecordNumber} * FRecordLength);
            std::size_t Got = 0;
            // Read may return fewer bytes than asked, so this repeats until Wanted is reached or a
            // read returns nothing.
            while (Got < Wanted)
            {
                const std::int32_t Count =
                    FStream->Read(FBlock.data() + Got, static_cast<std::int32_t>(Wanted - Got));
                if (Count <= 0)
                    break;
                Got += static_cast<std::size_t>(Count);
            }
            // A partial record at the end is dropped; a refill with no whole record means the file
            // ends early.
            FBlockRecords = Got / FRecordLength;
            FBlockIndex = 0;
            if (FBlockRecords == 0)
                throw EDbfError(FFileName + ", record " + std::to_string(FRecordNumber + 1) +
                                ": the file ends within the " + std::to_string(FRecordCount) +
                                " records its header counts");
        }
        // FRecord points into FBlock, so it and the views Value returns stay valid only until the
        // next refill.
        FRecord = FBlock.data() + FBlockIndex * FRecordLength;
        ++FBlockIndex;
        ++FRecordNumber;
        if (FRecord[0] != DeletedFlag)
            return true;
    }
    // Cleared so that Value returns an empty view once the records are exhausted.
    FRecord = nullptr;
    return false;
}

std::string_view TDbfReader::Value(std::int32_t Index) const
{
    // The index is checked before the record, so a bad index throws even with no current record.
    // The 1 below skips the deletion flag.
    const TField& Field = FFields.at(static_cast<std::size_t>(Index));
    if (FRecord == nullptr)
        return {};
    return Trimmed(std::string_view(FRecord + 1 + Field.Offset, Field.Length));
}
} // namespace hexmoor
