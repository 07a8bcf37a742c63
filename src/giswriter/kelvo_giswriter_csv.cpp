// SPDX-License-Identifier: MIT
// The CSV writer: a header line of field names, then one value line per record.
#include "giswriter/kelvo_giswriter_csv.h"

#include "giswriter/kelvo_giswriter_textout.h"

#include <string>

namespace hexmoor
{
void TGISWriterCSV::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    FOutCSV = std::make_unique<TTextFileWriter>(FileName + ".csv", Codepage(), false);
}

// The header line: "A","B","C" - names are written as declared, without escaping.
void TGISWriterCSV::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                             std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    std::string Quoted;
    Quoted.reserve(FieldName.size() + 3);
    Quoted += '"';
    Quoted += FieldName;
    Quoted += '"';
    if (FWrittenFields < FNumFields)
    {
        Quoted += ',';
        FOutCSV->write(Quoted);
    }
    else
        FOutCSV->writeln(Quoted);
}

// Every record is its value line, whatever the layer's object kind; coordinates are dropped.
void TGISWriterCSV::AddLine(double, double, double, double, std::string_view Attrib)
{
    CheckRecordAllowed();
    FOutCSV->writeln(Attrib);
}

void TGISWriterCSV::AddLine2(const TFloatPoint&, const TFloatPoint&, std::string_view Attrib)
{
    CheckRecordAllowed();
    FOutCSV->writeln(Attrib);
}

void TGISWriterCSV::AddPoint(double, double, std::string_view Attrib)
{
    CheckRecordAllowed();
    FOutCSV->writeln(Attrib);
}

void TGISWriterCSV::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    FOutCSV->writeln(Attrib);
}

void TGISWriterCSV::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    Fopen = false;
    FinishTextOutput(FOutCSV, "");
}

void TGISWriterCSV::Drop()
{
    DropFiles({".csv"});
}
} // namespace hexmoor
