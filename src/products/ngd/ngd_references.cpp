// SPDX-License-Identifier: MIT
// The reader of the JSON form of the references, and the choice of the references of one version of
// a restriction.
#include "products/ngd/ngd_references.h"

#include "network/text_rules.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace hexmoor
{
namespace
{
// A small reader of the JSON arrays of the restriction tables: the references (an array of flat
// objects whose values are strings, numbers or null) and arrays of strings. Throws
// std::runtime_error for anything else.
class TJsonReferences
{
public:
    // The reader keeps only a view of Text, so Text must outlive it; each instance reads one
    // array, from the first character.
    explicit TJsonReferences(std::string_view Text) : FText(Text) {}

    void Read(std::vector<TNgdReference>& References)
    {
        // Each object is appended as soon as it is read, so a throw partway leaves the references
        // read before it in References.
        ReadArray([&] { References.push_back(ReadObject()); });
    }
    void ReadStrings(std::vector<std::string>& Items)
    {
        ReadArray([&] { Items.push_back(ReadString()); });
    }

private:
    // The whole text as one array, each item read by ReadItem.
    template <typename TReadItem> void ReadArray(TReadItem ReadItem)
    {
        Expect('[');
        // Peek skips white space first, so "[ ]" reads no item; after a comma another item must
        // follow, so "[{},]" fails in ReadItem.
        if (Peek() != ']')
            for (;;)
            {
                ReadItem();
                if (Peek() != ',')
                    break;
                ++FPos;
            }
        Expect(']');
        // Only white space may follow the closing bracket: "[] x" fails at character 4.
        End();
    }
    void End()
    {
        SkipSpace();
        if (FPos != FText.size())
            Fail("text after the array");
    }
    TNgdReference ReadObject()
    {
        // Folder is never read here and stays 0; unknown keys are read and dropped, and a repeated
        // key overwrites the earlier value.
        TNgdReference Reference;
        Expect('{');
        if (Peek() == '}')
        {
            ++FPos;
            return Reference;
        }
        for (;;)
        {
            const std::string Key = ReadString();
            Expect(':');
            // A null becomes an empty text, and numbers arrive as their characters, so every key
            // is handled as text.
            const std::string Text = ReadValue().value_or("");
            if (Key == "restrictionversiondate")
                Reference.VersionDate = Text;
            else if (Key == "networkreferenceid")
                Reference.Id = Text;
            else if (Key == "networkfeaturetype")
                Reference.Node = Text == "Road Node";
            else if (Key == "roadlinksequence" && !Text.empty())
                Reference.Sequence = ParseInteger(Text, "roadlinksequence");
            if (Peek() == ',')
            {
                ++FPos;
                continue;
            }
            Expect('}');
            return Reference;
        }
    }
    std::optional<std::string> ReadValue()
    {
        if (Peek() == '"')
            return ReadString();
        if (FText.substr(FPos, 4) == "null")
        {
            FPos += 4;
            return std::nullopt;
        }
        // A number is the run of the characters 0-9 + - . e E; true, false, an object or an array
        // start no such run and fail.
        const std::size_t Start = FPos;
        while (FPos < FText.size() &&
               std::string_view("0123456789+-.eE").find(FText[FPos]) != std::string_view::npos)
            ++FPos;
        if (Start == FPos)
            Fail("a value that is no string, number or null");
        return std::string(FText.substr(Start, FPos - Start));
    }
    std::string ReadString()
    {
        Expect('"');
        std::string Text;
        while (FPos < FText.size() && FText[FPos] != '"')
        {
            if (FText[FPos] == '\\')
            {
                ++FPos;
                if (FPos >= FText.size() ||
                    std::string_view("\"\\/").find(FText[FPos]) == std::string_view::npos)
                    Fail("an escape other than \\\", \\\\ or \\/");
            }
            Text += FText[FPos++];
        }
        // A string without its closing quote runs to the end of the text, where Peek gives '\0'
        // and Expect fails.
        Expect('"');
        return Text;
    }
    char Peek()
    {
        SkipSpace();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    void Expect(char C)
    {
        if (Peek() != C)
            Fail(std::string("'") + C + "' expected");
        ++FPos;
    }
    void SkipSpace()
    {
        // Every byte up to the space counts as white space, tabs and line breaks included; the
        // unsigned cast keeps bytes above 127 out.
        while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ')
            ++FPos;
    }
    [[noreturn]] void Fail(const std::string& What) const
    {
        throw std::runtime_error("the JSON array is not readable at character " +
                                 std::to_string(FPos + 1) + ": " + What);
    }

    std::string_view FText;
    std::size_t FPos = 0;
};
} // namespace

void ReadJsonReferences(std::string_view Text, std::vector<TNgdReference>& References)
{
    TJsonReferences(Text).Read(References);
}

void ReadJsonStrings(std::string_view Text, std::vector<std::string>& Items)
{
    TJsonReferences(Text).ReadStrings(Items);
}

void ReferencesOf(const std::vector<TNgdReference>& All, std::string_view VersionDate,
                  std::vector<const TNgdReference*>& Result)
{
    // Result is emptied first, unlike the readers, which append.
    Result.clear();
    std::string_view Chosen;
    bool Exact = false;
    // Chosen ends as the greatest version in text order, unless some reference has VersionDate
    // itself: with versions "v1" and "v2" and VersionDate "v3", Chosen is "v2". Chosen points into
    // All or VersionDate, so both must live through the call.
    for (const TNgdReference& Reference : All)
        if (Reference.VersionDate == VersionDate)
            Exact = true;
        else if (Reference.VersionDate > Chosen)
            Chosen = Reference.VersionDate;
    if (Exact)
        Chosen = VersionDate;
    // A version delivered again by a later change folder: the later delivery's references.
    std::int32_t Folder = 0;
    // Of the chosen version, the highest Folder; with only the full supply it stays 0.
    for (const TNgdReference& Reference : All)
        if (Reference.VersionDate == Chosen)
            Folder = std::max(Folder, Reference.Folder);
    for (const TNgdReference& Reference : All)
        if (Reference.VersionDate == Chosen && Reference.Folder == Folder)
            Result.push_back(&Reference);
    // Stable, so references of equal Sequence (all 0 when the sequence was null) keep their order
    // in All.
    std::stable_sort(Result.begin(), Result.end(),
                     [](const TNgdReference* A, const TNgdReference* B)
                     { return A->Sequence < B->Sequence; });
}
} // namespace hexmoor
