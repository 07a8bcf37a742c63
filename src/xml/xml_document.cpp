// SPDX-License-Identifier: MIT
// The document source on pugixml: the whole document parsed in memory, its nodes walked in document
// order.
#include "xml/xml_document.h"

#include <pugixml.hpp>
#include <string>

namespace hexmoor
{
struct TXmlDocument::TImpl
{
    pugi::xml_document Document;
};

TXmlDocument::TXmlDocument() : FImpl(std::make_unique<TImpl>()) {}

TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Load(char* Data, std::size_t Size, const std::string& FileName)
{
    // parse_default keeps elements, text and CDATA, drops white-space-only text, comments,
    // processing instructions and the DOCTYPE, and expands only predefined entities.
    constexpr unsigned Options = pugi::parse_default;
    // The parse works on Data in place, so the names and values Fill hands out point into those
    // bytes.
    const pugi::xml_parse_result Result =
        FImpl->Document.load_buffer_inplace(Data, Size, Options, pugi::encoding_auto);
    if (!Result)
    {
        const std::string What =
            Result.status == pugi::status_no_document_element
                ? std::string("no root element")
                : std::string(Result.description()) + " at byte " + std::to_string(Result.offset);
        // Resetting drops whatever was built, so a later First finds no root element and returns
        // false.
        FImpl->Document.reset();
        throw EXmlError(FileName + ": not a well-formed XML document: " + What);
    }
}

void TXmlDocument::Clear()
{
    FImpl->Document.reset();
}

namespace
{
void Fill(const pugi::xml_node& Source, std::int32_t Depth, TXmlNode& Node)
{
    Node.Depth = Depth;
    Node.Name = Source.name();
    Node.Value = Source.value();
    // The raw pugixml node pointer lets Following and VisitAttributes reach the node again through
    // NodeOf. It is valid only until the next Load or Clear.
    Node.Handle = Source.internal_object();
}

pugi::xml_node NodeOf(const TXmlNode& Node)
{
    // Handle is stored as a pointer to const, so the const is cast away to rebuild a pugixml
    // handle.
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(Node.Handle)));
}
} // namespace

bool TXmlDocument::First(TXmlNode& Node)
{
    const pugi::xml_node Root = FImpl->Document.document_element();
    if (!Root)
        return false;
    // The root element has depth 1, and each level below it adds one.
    Fill(Root, 1, Node);
    return true;
}

bool TXmlDocument::Following(const TXmlNode& Node, TXmlNode& Next)
{
    pugi::xml_node Current = NodeOf(Node);
    // Walks in document order: first child, else next sibling, else the parent's next sibling.
    // Example: the last child at depth 3 of a depth-2 element with a sibling yields that sibling
    // at depth 2.
    if (const pugi::xml_node Child = Current.first_child())
    {
        Fill(Child, Node.Depth + 1, Next);
        return true;
    }
    std::int32_t Depth = Node.Depth;
    // Climbing ends at the document node, so after the root's last descendant no node follows and
    // the call returns false.
    while (Current && Current.type() != pugi::node_document)
    {
        if (const pugi::xml_node Sibling = Current.next_sibling())
        {
            Fill(Sibling, Depth, Next);
            return true;
        }
        Current = Current.parent();
        --Depth;
    }
    return false;
}

void TXmlDocument::VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor)
{
    for (pugi::xml_attribute Attribute = NodeOf(Node).first_attribute(); Attribute;
         Attribute = Attribute.next_attribute())
        Visitor.OnAttribute(Node, Attribute.name(), Attribute.value());
}
} // namespace hexmoor
