// SPDX-License-Identifier: MIT
// The nodes of an XML node source as text, one line per node: depth, name, value, attributes.
#pragma once

#include "network/gml_walk.h"
#include "network/xml_pull_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace test_support
{
// Appends one line per node of Source to Lines; what the source throws propagates, with the
// lines of the nodes before it already in Lines.
inline void AppendNodeLines(hexmoor::TXmlNodeSource& Source, std::vector<std::string>& Lines)
{
    class TNodeRecorder final : public hexmoor::TFeatureReader
    {
    public:
        void OnNode(const hexmoor::TXmlNode&, const hexmoor::TXmlNode&) override {}
        void OnAttribute(const hexmoor::TXmlNode&, std::string_view Name,
                         std::string_view Value) override
        {
            Line += " @" + std::string(Name) + "=[" + std::string(Value) + "]";
        }
        void Flush() override {}
        std::string Line;
    };
    TNodeRecorder Recorder;
    hexmoor::TXmlNode Node;
    hexmoor::TXmlNode Next;
    bool Have = Source.First(Node);
    while (Have)
    {
        Recorder.Line = std::to_string(Node.Depth) + " <" + std::string(Node.Name) + "> [" +
                        std::string(Node.Value) + "]";
        Source.VisitAttributes(Node, Recorder);
        Lines.push_back(Recorder.Line);
        Have = Source.Following(Node, Next);
        Node = Next;
    }
}
} // namespace test_support
