// SPDX-License-Identifier: MIT
// The stages of a run over arbitrary XML: the same document is every product file (vehicle
// restrictions, connecting nodes, turn restrictions, path, connecting, road and ferry links),
// written into a MIF layer and "turns.txt". A document that is not well-formed may only end in
// EXmlError; a reader may only end in a conversion or writer error (as a run would report it,
// naming the file). A logic error (index out of range...) counts as a finding.
#include "app/conversion_run.h"
#include "fuzz_support.h"
#include "products/highways/highways_reader.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace
{
class TSilentLog final : public hexmoor::LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace hexmoor;
    ConversionSettings Settings;
    Settings.inputFolder = fuzzing::Scratch().Folder();
    Settings.outputFolder = fuzzing::Scratch().Folder();
    Settings.outputFormat = TLayerFormat::MIF; // always available
    TSilentLog Log;

    THighwaysMemory Supply;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    for (const TStage Stage :
         {TStage::VehicleRestrictions, TStage::ConnectingNodes, TStage::TurnRestrictions,
          TStage::PathLinks, TStage::ConnectingLinks, TStage::RoadLinks, TStage::FerryLinks})
        Supply.Add(Stage, "fuzz.gml", Bytes);
    try
    {
        ConversionContext Context(Settings, Log);
        THighwaysReader Product(Supply, Context.Settings, Log, nullptr);
        RunStages(Context, Product);
    }
    catch (const std::logic_error&)
    {
        std::abort();
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
