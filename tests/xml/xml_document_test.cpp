// SPDX-License-Identifier: MIT
// The node source over a whole document parsed in memory.
#include "test_support/xml_node_lines.h"
#include "xml/xml_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hexmoor;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace
{
// Loads Text (kept alive in the fixture) into a document.
class XmlDocument : public ::testing::Test
{
protected:
    // The bytes are copied into a member before Load, so they outlive this call. Load takes a
    // pointer, a size and the file name its errors carry.
    void Load(const std::string& Text)
    {
        FBytes.assign(Text.begin(), Text.end());
        Document.Load(FBytes.data(), FBytes.size(), "test.gml");
    }
    // This calls AppendNodeLines rather than NodesOf, so an exception reaches the test instead of
    // becoming an "error:" line.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> Result;
        test_support::AppendNodeLines(Document, Result);
        return Result;
    }
    TXmlDocument Document;

private:
    std::vector<char> FBytes;
};
} // namespace

// Text that is only white space between elements yields no node. A text node has an empty name and
// sits one level below its element, and CDATA content arrives as an ordinary text node.
TEST_F(XmlDocument, KeepsTextAndCdataButDropsWhiteSpaceBetweenElements)
{
    Load("<r>\n  <a>  padded  </a>\n  <b><![CDATA[raw <text>]]></b>\n</r>");
    EXPECT_THAT(Lines(), ElementsAre("1 <r> []", "2 <a> []", "3 <> [  padded  ]", "2 <b> []",
                                     "3 <> [raw <text>]"));
}

// &b; and &ext; are kept as written, while the predefined &amp; still becomes &.
TEST_F(XmlDocument, EntitiesOfADoctypeAreNeverExpanded)
{
    Load("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">"
         "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><r><x>&b;&ext;&amp;</x></r>");
    EXPECT_THAT(Lines(), ElementsAre("1 <r> []", "2 <x> []", "3 <> [&b;&ext;&]"));
}

TEST_F(XmlDocument, MalformedOrEmptyDocumentsNameTheFile)
{
    // Byte 8 is the r of the closing </r>, counted from 0.
    EXPECT_THAT(
        [&] { Load("<r><a></r>"); },
        ThrowsMessage<EXmlError>(StrEq("test.gml: not a well-formed XML document: Start-end "
                                       "tags mismatch at byte 8")));
    EXPECT_THAT([&] { Load(""); },
                ThrowsMessage<EXmlError>(StrEq("test.gml: not a well-formed XML document: no root "
                                               "element")));
    // Only the prefix is checked for a document cut off inside an element.
    EXPECT_THAT([&] { Load("<r><os:insert><f a=\"1\">cut off"); },
                ThrowsMessage<EXmlError>(HasSubstr("test.gml: not a well-formed XML document")));
}
