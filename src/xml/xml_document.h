// SPDX-License-Identifier: MIT
// The node source over one whole document parsed in memory (pugixml behind it; no header of the
// library includes pugixml).
#pragma once

#include "xml/xml_node_source.h"

#include <cstddef>
#include <memory>
#include <string>

namespace hexmoor
{
// White-space-only text between elements is dropped; DOCTYPE declarations are skipped and
// entities other than the five predefined ones and character references are never expanded, so
// a document cannot make the parser fetch or inflate anything. One object serves many documents:
// it is reloaded for every file.
class TXmlDocument final : public TXmlNodeSource
{
public:
    TXmlDocument();
    ~TXmlDocument() override;
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Parses Size bytes at Data in place, replacing the previous document. The bytes are modified
    // and must stay untouched while the document is in use. Throws EXmlError naming FileName when
    // the bytes are not a well-formed document with a root element.
    void Load(char* Data, std::size_t Size, const std::string& FileName);
    // Forgets the document (before the bytes it was parsed from are overwritten).
    void Clear();

    bool First(TXmlNode& Node) override;
    bool Following(const TXmlNode& Node, TXmlNode& Next) override;
    void VisitAttributes(const TXmlNode& Node, TXmlAttributeVisitor& Visitor) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
} // namespace hexmoor
