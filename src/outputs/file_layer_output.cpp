// SPDX-License-Identifier: MIT
// The file layer output: the layer declared on the writer of its format, the fallback it reports
// when the TAB library is missing, and the check that a TAB table can be written in UTF-8.
#include "outputs/file_layer_output.h"

#include "giswriter/mapinfo_libraries.h"
#include "network/network_layer.h"
#include "support/kelvo_functions.h"

#include <stdexcept>

namespace hexmoor
{
TFileLayerOutput::TFileLayerOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options,
                                   LogSink& /*Log*/, const TCancelToken* /*Cancel*/)
    : FFormat(Format), FCodePage(Options.CodePage)
{
}

TFileLayerOutput::~TFileLayerOutput()
{
    if (!FWriter)
        return;
    // The run failed while the layer was open: remove what was written.
    try
    {
        FWriter->Drop();
    }
    catch (...)
    {
    }
}

void TFileLayerOutput::DeclareLayer(TNetworkContext& Context)
{
    FWriter = TGISWriter::GetGISObject(FFormat.WriterFormat);
    CreateNetworkLayer(Context, *FWriter, FFormat.ShortFieldNames, FCodePage);
    FFileName = FWriter->FileName;
    FReport.WrittenFormat = FFormat.Format;
    if (FWriter->Format() != FFormat.WriterFormat)
    {
        // GetGISObject hands out MIF for a TAB format whose library is missing.
        if (!FFormat.Fallback ||
            LayerFormatInfo(*FFormat.Fallback).WriterFormat != FWriter->Format())
            throw std::logic_error("the writer of " + std::string(FFormat.Caption) +
                                   " is not of the format's fallback");
        FReport.WrittenFormat = *FFormat.Fallback;
        FReport.FallbackReason = WriterLibraryFailure(FFormat.WriterFormat);
    }
    FReport.CodePage = FWriter->Codepage();
}

void TFileLayerOutput::CloseLayer()
{
    FWriter->Close();
    FWriter.reset();
}

void CheckTableCharset(const TOutputOptions& Options)
{
    if (!IsUTF8CodePage(Options.CodePage))
        return;
    std::unique_ptr<TGISWriter> Probe = TGISWriter::GetGISObject(gfMITAB);
    if (Probe->Format() != gfMITAB)
        return;
    Probe->FileName = Options.OutputFolder + std::string(NetworkLayerName);
    Probe->SetCodepage(Options.CodePage);
    try
    {
        Probe->StartHeader(1, otNone);
    }
    catch (const EGISWriterError& Error)
    {
        try
        {
            Probe->Drop();
        }
        catch (...)
        {
        }
        throw EGISWriterError(std::string(Error.what()) +
                              "; write TAB in Windows-1252, or MIF or SHP in UTF-8");
    }
    Probe->Drop();
}
} // namespace hexmoor
