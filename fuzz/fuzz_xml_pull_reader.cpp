// SPDX-License-Identifier: MIT
// The streaming pull reader against the document-backed source on arbitrary bytes: whenever the
// document parser accepts a document, the pull reader must yield the same nodes (depth, name,
// value, attributes) in the same order, whatever its window size and however the bytes arrive.
// When the document parser refuses a document the pull reader must refuse it too (EXmlError).
// Both tell the encoding from the first bytes and convert UTF-16, UTF-32 and ISO-8859-1 to
// UTF-8, the parser on the whole document, the pull reader while streaming. Inputs holding a NUL
// character once in UTF-8 are only run, not compared: the document parser ends a document there,
// the pull reader refuses it.
#include "fuzz_support.h"
#include "xml/xml_document.h"
#include "xml/xml_pull_reader.h"
#include "xml/xml_transcoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hexmoor;

// Hands out the input in chunks of a fixed size.
class TChunkedBytes final : public TXmlByteSource
{
public:
    TChunkedBytes(std::string_view Bytes, std::size_t Chunk) : FBytes(Bytes), FChunk(Chunk) {}
    std::size_t Read(char* Dest, std::size_t Capacity) override
    {
        const std::size_t Count = std::min({Capacity, FChunk, FBytes.size()});
        std::memcpy(Dest, FBytes.data(), Count);
        FBytes.remove_prefix(Count);
        return Count;
    }

private:
    std::string_view FBytes;
    std::size_t FChunk;
};

// The whole input as the pull reader sees it, in UTF-8.
std::string Utf8Of(std::string_view Bytes)
{
    TChunkedBytes Source(Bytes, Bytes.size() + 1);
    TXmlTranscoder Transcoder;
    Transcoder.Start(Source);
    std::string Text;
    char Buffer[4096];
    while (const std::size_t Got = Transcoder.Read(Buffer, sizeof Buffer))
        Text.append(Buffer, Got);
    return Text;
}

// Writes every node and attribute it is shown into one text.
class TRecorder final : public TXmlAttributeVisitor
{
public:
    void OnAttribute(const TXmlNode&, std::string_view Name, std::string_view Value) override
    {
        Text.append(" @").append(Name).append("=").append(Value);
    }
    std::string Text;
};

// The node sequence of Source as text; false when the source refused the document.
bool Record(TXmlNodeSource& Source, std::string& Text)
{
    TRecorder Recorder;
    try
    {
        TXmlNode Node;
        TXmlNode Next;
        bool Have = Source.First(Node);
        while (Have)
        {
            Recorder.Text.append("\n").append(std::to_string(Node.Depth)).append(" <");
            Recorder.Text.append(Node.Name).append("> '").append(Node.Value).append("'");
            Source.VisitAttributes(Node, Recorder);
            Have = Source.Following(Node, Next);
            Node = Next;
        }
    }
    catch (const EXmlError&)
    {
        return false;
    }
    Text = std::move(Recorder.Text);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 2)
        return 0;
    const std::size_t Window = 1 + Data[0] % 64; // small windows cut every kind of token
    const std::size_t Chunk = 1 + Data[1] % 17;
    const std::string_view Bytes = fuzzing::AsText(Data + 2, Size - 2);

    std::vector<char> Copy(Bytes.begin(), Bytes.end()); // parsed in place
    TXmlDocument Document;
    bool DocumentAccepts = true;
    try
    {
        Document.Load(Copy.data(), Copy.size(), "fuzz.gml");
    }
    catch (const EXmlError&)
    {
        DocumentAccepts = false;
    }
    std::string Expected;
    if (DocumentAccepts)
        DocumentAccepts = Record(Document, Expected);

    TXmlPullReader Reader(Window);
    TChunkedBytes Source(Bytes, Chunk);
    std::string Pulled;
    bool PullAccepts = false;
    try
    {
        Reader.Start(Source, "fuzz.gml");
        PullAccepts = Record(Reader, Pulled);
    }
    catch (const EXmlError&)
    {
        PullAccepts = false;
    }

    if (Utf8Of(Bytes).find('\0') != std::string::npos)
        return 0;
    if (PullAccepts != DocumentAccepts || (PullAccepts && Pulled != Expected))
        std::abort();
    return 0;
}
