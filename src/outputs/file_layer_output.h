// SPDX-License-Identifier: MIT
// The file layer output: the layer as files of one format of the writer library (MIF, SHP, TAB,
// GML2), with the format's fallback when its library is missing.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "outputs/network_output.h"

#include <memory>
#include <string>

namespace hexmoor
{
class TFileLayerOutput : public TNetworkOutput
{
public:
    TFileLayerOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options, LogSink& Log,
                     const TCancelToken* Cancel);
    // Drops a layer that is still open.
    ~TFileLayerOutput() override;

    // The writer GetGISObject makes for the format's WriterFormat, texts in Options.CodePage. A
    // writer of another format (TAB's library missing) means the format's fallback is written.
    void DeclareLayer(TNetworkContext& Context) override;
    void CloseLayer() override;

protected:
    // The layer's path without extension, once declared.
    const std::string& LayerFileName() const { return FFileName; }

private:
    const TLayerFormatInfo& FFormat;
    std::uint16_t FCodePage;
    std::unique_ptr<TGISWriter> FWriter; // the layer, from DeclareLayer to CloseLayer
    std::string FFileName;
};

// TAB in UTF-8 needs a MapInfo module that can declare a table UTF-8: asks it with a table in
// Options.OutputFolder that is removed at once. Throws EGISWriterError naming the table when it
// cannot; without a module TAB falls back to MIF, which can. Nothing to check in another code
// page.
void CheckTableCharset(const TOutputOptions& Options);
} // namespace hexmoor
