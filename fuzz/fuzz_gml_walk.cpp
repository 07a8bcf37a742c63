// SPDX-License-Identifier: MIT
// The document walk with every feature reader on arbitrary XML, in a run's order: vehicle
// restrictions, connecting nodes, turn restrictions, then path, connecting, road and ferry links
// into a MIF layer, then "turns.txt". A document that is not well-formed may only end in
// EXmlError; a reader may only end in a conversion or writer error (as a run would report it,
// naming the file). A logic error (index out of range...) counts as a finding.
#include "app/conversion.h"
#include "fuzz_support.h"
#include "network/network_layer.h"
#include "network/turn_output.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

namespace
{
class TSilentLog final : public hexmoor::LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
};

// Runs Step; an exception a bad document may cause ends it, a programming fault aborts.
template <typename TStep> void Guarded(TStep Step)
{
    try
    {
        Step();
    }
    catch (const std::logic_error&)
    {
        std::abort();
    }
    catch (const std::exception&)
    {
    }
}
// One link stage over the document with a fresh reader of kind TReader.
template <typename TReader, typename TWalk>
void WalkLinks(hexmoor::ConversionContext& Context, const TWalk& Walk)
{
    TReader Reader(Context.Network);
    Reader.Reset();
    Walk(Reader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using namespace hexmoor;
    ConversionSettings Settings;
    Settings.inputFolder = fuzzing::Scratch().Folder();
    Settings.outputFolder = fuzzing::Scratch().Folder();
    Settings.outputFormat = 0; // MIF: always available
    TSilentLog Log;
    ConversionContext Context(Settings, Log);

    std::vector<char> Bytes(Data, Data + Size); // parsed in place
    TGmlDocument Document;
    try
    {
        Document.Load(Bytes.data(), Bytes.size(), "fuzz.gml");
    }
    catch (const EXmlError&)
    {
        return 0;
    }
    Context.Walk.FileName = "fuzz.gml";
    const auto Walk = [&Context, &Document](TFeatureReader& Reader)
    { Guarded([&] { WalkDocument(Document, Reader, Context.Walk); }); };

    Context.Restrictions.SetPresent();
    Context.Restrictions.Reset();
    Walk(Context.Restrictions.Reader());
    Context.Turns.ResetConnectingNode();
    Walk(Context.Turns.ConnectingNodeReader());
    Walk(Context.Turns.TurnRestrictionReader());

    Context.Writer = CreateNetworkLayer(Context.Network);
    Context.Network.Layer = Context.Writer.get();
    WalkLinks<TPathLinkReader>(Context, Walk);
    WalkLinks<TConnectingLinkReader>(Context, Walk);
    WalkLinks<TRoadLinkReader>(Context, Walk);
    WalkLinks<TFerryLinkReader>(Context, Walk);
    Context.Network.Layer = nullptr;
    Guarded([&] { Context.Writer->Close(); });
    Context.Writer.reset();
    Guarded([&] { WriteTurns(Context.Network, Context.Turns); });
    return 0;
}
