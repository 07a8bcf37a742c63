// SPDX-License-Identifier: MIT
// The walk over one Highways GML document and the small GML rules every feature reader shares.
//
// A feature reader recognises elements only by qualified name (prefix as written) and depth
// (document node 0, root element 1, feature containers 2, features 3, properties 4 ...). The walk
// visits the nodes in document order and hands each node together with the node after it to the
// reader, so that a property element can pick up its text from the text node that follows it.
#pragma once

#include "network/run_cancel.h"
#include "network/text_rules.h"
#include "xml/xml_node_source.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace hexmoor
{
// Identifiers whose older versions newer "delete" and "replace" operations hide. One set per run,
// shared by every feature kind, never emptied. Case-sensitive.
using TSupersededIds = std::unordered_set<std::string>;

// What a feature reader supplies to the walk. The attribute rule: OnAttribute gets every attribute
// of every node, in document order.
class TFeatureReader : public TXmlAttributeVisitor
{
public:
    // Property rule: Node is an element without value, Next a node with a value (its text).
    virtual void OnNode(const TXmlNode& Node, const TXmlNode& Next) = 0;
    // Every element, text-bearing or not, before its property rule: for a reader that needs
    // to know which container it is in.
    virtual void OnElement(const TXmlNode& /*Node*/) {}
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

// Walks every node of Source with Reader: the depth-2 flush, the operation rule (when the reader
// honours operations; sets State.Operation), the property rule and the attribute rule, then the
// final Flush unless the reader requested a stop. Returns false when the walk stopped early because
// the reader requested it (the layer is full), true otherwise. Throws ERunCancelled, before the
// next feature container, once State.Cancel has been requested.
bool WalkDocument(TXmlNodeSource& Source, TFeatureReader& Reader, TWalkState& State);

// Text of a property element: Next.Value when Node.Value is empty and Next.Value is not, else "".
std::string_view TextOf(const TXmlNode& Node, const TXmlNode& Next);

// The identifier in a gml:id attribute: the TOID without its 4-character prefix (characters 5 to
// 20). A view into Value: assigning it to a reused string costs no allocation.
inline std::string_view TakeIdFromGmlId(std::string_view Value)
{
    return DropToidPrefix(Value);
}
// The identifier in an xlink:href reference ("#" + prefix + id): characters 6 to 21.
std::string_view TakeIdFromHref(std::string_view Value);

// True exactly for "true" (case-sensitive).
bool IsTrueString(std::string_view Text);
// True for "featureMember", "insert" and "replace".
bool IsFeatureOperation(std::string_view Operation);

// The change rule of the readers that honour operations. "delete": adds Key, returns false.
// Otherwise returns true when Operation is a feature operation and Key is not superseded; then,
// for "replace", adds Key. Any other operation returns false and adds nothing.
bool ChangeRuleAdmits(TSupersededIds& Ids, std::string_view Operation, const std::string& Key);

struct TLinkGeometry;

// Splits the gml:posList text at runs of white space and fills Geometry with (tokens div
// Dimension) points; x and y from the first two tokens of each position, the height from the third
// when Dimension is 3; left-over tokens are ignored; Values is set to the token count. Throws
// EConvertError when Dimension is below 2 (a position needs at least x and y).
void ParsePosList(std::string_view Text, TLinkGeometry& Geometry);
} // namespace hexmoor
