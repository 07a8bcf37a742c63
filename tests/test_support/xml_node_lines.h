// SPDX-License-Identifier: MIT
// The nodes of an XML node source as text, one line per node (depth, name, value, attributes),
// and a product-like document to read.
#pragma once

#include "xml/xml_node_source.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace test_support
{
// Appends one line per node of Source to Lines; what the source throws propagates, with the
// lines of the nodes before it already in Lines.
inline void AppendNodeLines(hexmoor::TXmlNodeSource& Source, std::vector<std::string>& Lines)
{
    class TNodeRecorder final : public hexmoor::TXmlAttributeVisitor
    {
    public:
        void OnAttribute(const hexmoor::TXmlNode&, std::string_view Name,
                         std::string_view Value) override
        {
            Line += " @" + std::string(Name) + "=[" + std::string(Value) + "]";
        }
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

// One line per node (depth, name, value, attributes), then "error: " and the message when the
// source throws.
inline std::vector<std::string> NodesOf(hexmoor::TXmlNodeSource& Source)
{
    std::vector<std::string> Lines;
    try
    {
        AppendNodeLines(Source, Lines);
    }
    catch (const std::exception& Error)
    {
        Lines.push_back(std::string("error: ") + Error.what());
    }
    return Lines;
}

// A product-like document of Count features, each with attributes, a posList and a name.
inline std::string Features(int Count)
{
    std::string Text = "<?xml version=\"1.0\"?>\n<os:FeatureCollection xmlns:os=\"x\">\n";
    for (int i = 0; i < Count; ++i)
        Text += " <os:featureMember>\n  <highway:RoadLink gml:id=\"osgb" +
                std::to_string(4000 + i) + "\">\n   <gml:posList srsDimension=\"2\">" +
                std::to_string(i) + " 1 2 " + std::string(static_cast<std::size_t>(i % 50), '3') +
                "</gml:posList>\n   <highway:roadName xml:lang=\"en\">Road &amp; " +
                std::to_string(i) +
                "</highway:roadName>\n  </highway:RoadLink>\n"
                " </os:featureMember>\n";
    return Text + "</os:FeatureCollection>\n";
}
} // namespace test_support
