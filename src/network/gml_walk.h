// SPDX-License-Identifier: MIT
// The walk over one Highways GML document and the small text rules every feature reader shares.
//
// A feature reader recognises elements only by qualified name (prefix as written) and depth
// (document node 0, root element 1, feature containers 2, features 3, properties 4 ...). The walk
// visits the nodes in document order and hands each node together with the node after it to the
// reader, so that a property element can pick up its text from the text node that follows it.
#pragma once

#include "network/run_cancel.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

namespace hexmoor
{
// Identifiers whose older versions newer "delete" and "replace" operations hide. One set per run,
// shared by every feature kind, never emptied. Case-sensitive.
using TSupersededIds = std::unordered_set<std::string>;

// ASCII case-insensitive hashing and comparison of identifier keys. The hash is deliberately
// not noexcept: libstdc++ then keeps each key's hash in its node, so walking a bucket compares
// stored hashes instead of hashing every key it passes again.
struct TCaseInsensitiveHash
{
    std::size_t operator()(std::string_view Text) const;
};
struct TCaseInsensitiveEqual
{
    bool operator()(std::string_view A, std::string_view B) const noexcept;
};

// One node of the document as the walk sees it. Views stay valid while the document that produced
// them stays loaded.
struct TXmlNode
{
    std::int32_t Depth = 0;
    std::string_view Name;        // qualified name as written ("gml:posList"); "" for text nodes
    std::string_view Value;       // text of a text node; "" for elements
    const void* Handle = nullptr; // the node source's own reference, for its attribute enumeration
};

// What a feature reader supplies to the walk.
class TFeatureReader
{
public:
    virtual ~TFeatureReader() = default;
    // Property rule: Node is an element without value, Next a node with a value (its text).
    virtual void OnNode(const TXmlNode& Node, const TXmlNode& Next) = 0;
    // Attribute rule: one attribute of Node, in document order.
    virtual void OnAttribute(const TXmlNode& Node, std::string_view Name,
                             std::string_view Value) = 0;
    // Completes the feature collected so far; a no-op when none has been collected.
    virtual void Flush() = 0;
    // Readers of feature kinds that carry change-only-update operations return true.
    virtual bool HonoursOperations() const { return false; }
    // True once the output layer is full (road and ferry links): the walk stops at once.
    virtual bool StopRequested() const { return false; }
};

// The walk's values shared by all readers of one run (they live in the run's context).
struct TWalkState
{
    std::string CurrentId; // identifier of the feature being collected; "" when none
    std::string Operation; // container name without "os:": featureMember, insert, replace, delete
    std::string FileName;  // path of the file being walked, for messages
    // Asked at every feature container; a requested cancel ends the walk with ERunCancelled.
    // Null: the walk cannot be stopped.
    const TCancelToken* Cancel = nullptr;
    // Told after every ProgressInterval feature containers, for a progress display within a
    // long file. Null: nobody listens.
    class TFeatureProgress
    {
    public:
        virtual ~TFeatureProgress() = default;
        virtual void OnFeatures() = 0;
    };
    static constexpr std::uint32_t ProgressInterval = 4096;
    TFeatureProgress* Progress = nullptr;
    std::uint32_t FeaturesSinceProgress = 0;
};

// The node sequence the walk needs. The document-backed source holds the whole parsed file; a
// streaming reader can implement the same calls, as the walk only ever holds the current node and
// the one after it.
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
    // Calls Reader.OnAttribute(Node, name, value) for every attribute of Node in document order.
    virtual void VisitAttributes(const TXmlNode& Node, TFeatureReader& Reader) = 0;
    // A reader that copies each node away before it asks for the next one may let a source hand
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

// The node source over one parsed document (pugixml). White-space-only text between elements is
// dropped; DOCTYPE declarations are skipped and entities other than the five predefined ones and
// character references are never expanded, so a document cannot make the parser fetch or inflate
// anything. One object serves a whole run and is reloaded for every file.
class TGmlDocument final : public TXmlNodeSource
{
public:
    TGmlDocument();
    ~TGmlDocument() override;
    TGmlDocument(const TGmlDocument&) = delete;
    TGmlDocument& operator=(const TGmlDocument&) = delete;

    // Parses Size bytes at Data in place, replacing the previous document. The bytes are modified
    // and must stay untouched while the document is in use. Throws EXmlError naming FileName when
    // the bytes are not a well-formed document with a root element.
    void Load(char* Data, std::size_t Size, const std::string& FileName);
    // Forgets the document (before the bytes it was parsed from are overwritten).
    void Clear();

    bool First(TXmlNode& Node) override;
    bool Following(const TXmlNode& Node, TXmlNode& Next) override;
    void VisitAttributes(const TXmlNode& Node, TFeatureReader& Reader) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Walks every node of Source with Reader: the depth-2 flush, the operation rule (when the reader
// honours operations; sets State.Operation), the property rule and the attribute rule, then the
// final Flush unless the reader requested a stop. Returns false when the walk stopped early because
// the reader requested it (the layer is full), true otherwise. Throws ERunCancelled, before the
// next feature container, once State.Cancel has been requested.
bool WalkDocument(TXmlNodeSource& Source, TFeatureReader& Reader, TWalkState& State);

// Text of a property element: Next.Value when Node.Value is empty and Next.Value is not, else "".
std::string_view TextOf(const TXmlNode& Node, const TXmlNode& Next);

// The identifier in a gml:id attribute: characters 5 to 20 (the 4-character prefix dropped).
// A view into Value: assigning it to a reused string costs no allocation.
std::string_view TakeIdFromGmlId(std::string_view Value);
// The identifier in an xlink:href reference ("#" + prefix + id): characters 6 to 21.
std::string_view TakeIdFromHref(std::string_view Value);

// True exactly for "true" (case-sensitive).
bool IsTrueString(std::string_view Text);
// Lower-cases the UTF-8 text, then raises the first character and every character after a blank
// when it is an ASCII letter: "st. mary's-lane" -> "St. Mary's-lane", "ÉCOLE road" -> "école Road".
std::string TitleCase(std::string_view Text);
// True for "featureMember", "insert" and "replace".
bool IsFeatureOperation(std::string_view Operation);

// The change rule of the readers that honour operations. "delete": adds Key, returns false.
// Otherwise returns true when Operation is a feature operation and Key is not superseded; then,
// for "replace", adds Key. Any other operation returns false and adds nothing.
bool ChangeRuleAdmits(TSupersededIds& Ids, std::string_view Operation, const std::string& Key);

// Decimal integer (optional sign, surrounding white space allowed). Throws EConvertError naming
// the text and What ("srsDimension", "startGradeSeparation") when the text is not an int32.
std::int32_t ParseInteger(std::string_view Text, std::string_view What);
// Decimal number with "." as separator whatever the locale. A text that is not a finite decimal
// number (letters, "nan", "inf", out of range) yields 0 silently.
double ParseDecimal(std::string_view Text);
// The same rule, telling whether Text was a finite decimal number.
bool TryParseDecimal(std::string_view Text, double& Value);
// The value of a plain decimal "[-]d...d[.d...d]" of at most 15 digits, the way numbers come in
// the product's files, by a short way that gives the double TryParseDecimal gives; false (Value
// untouched) for any other text, which TryParseDecimal still reads.
bool TryParsePlainDecimal(std::string_view Text, double& Value);

// The link being flushed; one per run, overwritten for every feature.
struct TLinkGeometry
{
    TFloatPointArrayEx Points;  // Pnt resized to the point count, Count set
    TDoubleArray Heights;       // one height per point, filled only when Dimension is 3
    std::int32_t Dimension = 2; // the last srsDimension read; never reset between features/files
    std::size_t Values = 0;     // coordinate values in the last posList, whole positions or not
};

// Splits the gml:posList text at runs of white space and fills Geometry with (tokens div
// Dimension) points; x and y from the first two tokens of each position, the height from the third
// when Dimension is 3; left-over tokens are ignored; Values is set to the token count. Throws
// EConvertError when Dimension is below 2 (a position needs at least x and y).
void ParsePosList(std::string_view Text, TLinkGeometry& Geometry);
} // namespace hexmoor
