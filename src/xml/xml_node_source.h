// SPDX-License-Identifier: MIT
// The nodes of an XML document in document order, one at a time, with their attributes: what the
// document-backed source, the streaming pull reader and the node pipe all hand out.
//
// A node's depth counts from the document node (0): the root element is at depth 1, its children
// at depth 2 and so on. Elements carry their qualified name as written ("xlink:href"); text and
// CDATA nodes carry their text and no name.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace hexmoor
{
// One node of a document. Views stay valid as long as the source that produced them says (see
// TXmlNodeSource::Following).
struct TXmlNode
{
    std::int32_t Depth = 0;
    std::string_view Name;        // qualified name as written; "" for text nodes
    std::string_view Value;       // text of a text node; "" for elements
    const void* Handle = nullptr; // the node source's own reference, for its attribute enumeration
};

// Receives the attributes of one node (TXmlNodeSource::VisitAttributes).
class TXmlAttributeVisitor
{
public:
    virtual ~TXmlAttributeVisitor() = default;
    // One attribute of Node, in document order.
    virtual void OnAttribute(const TXmlNode& Node, std::string_view Name,
                             std::string_view Value) = 0;
};

// The node sequence of one document. A walk only ever holds the current node and the one after
// it, so a streaming reader can implement the same calls as a parsed document.
class TXmlNodeSource
{
public:
    virtual ~TXmlNodeSource() = default;
    // Fills Node with the root element (depth 1); false when the document has none.
    virtual bool First(TXmlNode& Node) = 0;
    // Fills Next with the node after Node in document order: its first child, else its next
    // sibling, else the next sibling of its nearest ancestor that has one. False at the end.
    // Node stays valid (attributes included) until Next itself has been passed to this call.
    virtual bool Following(const TXmlNode& Node, TXmlNode& Next) = 0;
    // Calls Visitor.OnAttribute(Node, name, value) for every attribute of Node in document order.
    virtual void VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor) = 0;
    // A walk that copies each node away before it asks for the next one may let a source hand
    // out texts that stay valid only until that next call, which spares the source a copy.
    // Sources that cannot ignore it.
    virtual void SetShortLivedTexts(bool /*Allowed*/) {}
};

// An input document that is not well-formed XML; the message names the file.
class EXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace hexmoor
