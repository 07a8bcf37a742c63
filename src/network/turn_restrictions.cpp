// SPDX-License-Identifier: MIT
// The connecting node and turn restriction tables: the lists by kind, the node-to-road-link map,
// and what the link stages look up in them.
#include "network/turn_restrictions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace hexmoor
{
namespace
{
// The day a word names (0 Monday .. 6 Sunday), or -1.
int DayOfWord(std::string_view Word)
{
    // A word matches the first day name it is a prefix of, and it needs at least two letters. "tu"
    // gives 1 and "sa" gives 5; "t" and "mondays" give -1.
    static constexpr std::array<std::string_view, 7> Names{
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (std::size_t d = 0; d < Names.size(); ++d)
        if (Word.size() >= 2 && Names[d].starts_with(Word))
            return static_cast<int>(d);
    return -1;
}

// A time of day "7", "07:00", "0700" or "07:00:00" as "07:00"; "" when it is none.
std::string TimeOfDay(std::string_view Text)
{
    // Digits are collected, and ':' or '.' only counted. Any other character, a blank included,
    // makes the text no time.
    std::string Digits;
    std::size_t Colons = 0;
    for (const char c : Text)
        if (std::isdigit(static_cast<unsigned char>(c)) != 0)
            Digits.push_back(c);
        else if (c == ':' || c == '.')
            ++Colons;
        else
            return {};
    // Seconds are dropped only with two separators: "07:00:00" gives digits "070000" and then
    // "0700".
    if (Colons == 2 && Digits.size() >= 5)
        Digits.resize(Digits.size() - 2); // seconds
    // One or two digits are whole hours: "7" becomes "700" here and "0700" below. A three-digit
    // form such as "730" becomes "0730".
    if (Digits.size() <= 2)
        Digits += "00";
    if (Digits.size() == 3)
        Digits.insert(0, "0");
    // Five or more digits left, as in "12345", mean no time.
    if (Digits.size() != 4)
        return {};
    const int Hours = std::stoi(Digits.substr(0, 2));
    const int Minutes = std::stoi(Digits.substr(2));
    // 24:00 is accepted as the end of the day; "24:30" and "10:60" are rejected.
    if (Hours > 24 || Minutes > 59 || (Hours == 24 && Minutes > 0))
        return {};
    return Digits.substr(0, 2) + ":" + Digits.substr(2);
}
} // namespace

std::string OpeningHoursOf(std::string_view Text)
{
    static constexpr std::array<std::string_view, 7> Short{"Mo", "Tu", "We", "Th",
                                                           "Fr", "Sa", "Su"};
    // Words, times and the separators "-", "," and "&", lower case.
    std::vector<std::string> Tokens;
    // Blanks are skipped, letter runs become lower-case words, and digit runs (with ':' and '.')
    // become time tokens. "-", "," and "&" are single tokens, and any other character makes the
    // whole text not understood.
    for (std::size_t i = 0; i < Text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (std::isspace(c) != 0)
            ++i;
        else if (std::isalpha(c) != 0)
        {
            std::string& Word = Tokens.emplace_back();
            for (; i < Text.size() && std::isalpha(static_cast<unsigned char>(Text[i])) != 0; ++i)
                Word.push_back(
                    static_cast<char>(std::tolower(static_cast<unsigned char>(Text[i]))));
        }
        else if (std::isdigit(c) != 0)
        {
            std::string& Time = Tokens.emplace_back();
            for (; i < Text.size() && (std::isdigit(static_cast<unsigned char>(Text[i])) != 0 ||
                                       Text[i] == ':' || Text[i] == '.');
                 ++i)
                Time.push_back(Text[i]);
        }
        else if (c == '-' || c == ',' || c == '&')
            Tokens.emplace_back(1, Text[i++]);
        else
            return {};
    }
    std::string Days, Times;
    bool Range = false; // the last day is followed by "-" or "to"
    for (std::size_t i = 0; i < Tokens.size(); ++i)
    {
        const std::string& Token = Tokens[i];
        // Every token holds at least one character, so Token[0] is always readable. A token that
        // starts with a digit must open a time range.
        if (std::isdigit(static_cast<unsigned char>(Token[0])) != 0)
        {
            // A time range: time, "-" or "to", time.
            if (i + 2 >= Tokens.size() || (Tokens[i + 1] != "-" && Tokens[i + 1] != "to"))
                return {};
            // For "07:00-10:00" the tokens are "07:00", "-" and "10:00", and i then skips past the
            // second time.
            const std::string From = TimeOfDay(Token), To = TimeOfDay(Tokens[i + 2]);
            if (From.empty() || To.empty())
                return {};
            // Several time ranges are joined by commas, as in "07:00-10:00,16:00-19:00".
            Times += (Times.empty() ? "" : ",") + From + "-" + To;
            i += 2;
        }
        else if (Token == "-" || Token == "to")
        {
            // A day range needs a day before it, no range already open and no time yet, so "-"
            // cannot open the text or follow a time.
            if (Days.empty() || Range || !Times.empty())
                return {};
            Range = true;
        }
        else if (Token == "," || Token == "&" || Token == "and")
        {
            // A list separator right after "-" or "to" is rejected, as in "Mon-, Fri".
            if (Range)
                return {};
        }
        else if (Token == "weekdays")
            Days += (Days.empty() ? "" : ",") + std::string("Mo-Fr");
        else if (Token == "weekends" || Token == "weekend")
            Days += (Days.empty() ? "" : ",") + std::string("Sa,Su");
        else if (Token == "daily" || Token == "every" || Token == "day" || Token == "days" ||
                 Token == "all")
            continue;
        else if (const int Day = DayOfWord(Token); Day >= 0 && Times.empty())
        {
            // Days come only before any time. For "Monday to Friday 07:00-10:00", "monday" gives
            // "Mo", "to" opens a range, and "friday" adds "-Fr", giving "Mo-Fr".
            Days += Range ? "-" : (Days.empty() ? "" : ",");
            Days += Short[static_cast<std::size_t>(Day)];
            Range = false;
        }
        else
            return {};
    }
    // A range left open at the end, or a text with neither days nor times, is not understood.
    if (Range || (Days.empty() && Times.empty()))
        return {};
    // Days and times are separated by one blank. With days only the result is "Mo-Fr"; with times
    // only it is "07:00-10:00".
    return Days + (Days.empty() || Times.empty() ? "" : " ") + Times;
}

void TTurnList::add1(TStringList& SL, const TTurnQualifiers& Qualifiers)
{
    // Only non-empty qualifiers are stored, each with the index the item is about to take, so
    // FQualifiers stays sorted by index.
    if (!Qualifiers.Empty())
        FQualifiers.emplace_back(static_cast<std::int32_t>(FItems.size()), Qualifiers);
    FItems.push_back(SL);
    SL.clear();
}

const TTurnQualifiers& TTurnList::Qualifiers(std::int32_t Index) const
{
    // The shared empty value gives every item without qualifiers a reference that outlives the
    // call.
    static const TTurnQualifiers None;
    // The binary search relies on FQualifiers being sorted by index, which add1 and Delete keep.
    const auto Found =
        std::lower_bound(FQualifiers.begin(), FQualifiers.end(), Index,
                         [](const auto& Item, std::int32_t Value) { return Item.first < Value; });
    return Found != FQualifiers.end() && Found->first == Index ? Found->second : None;
}

void TTurnList::Delete(std::int32_t Index)
{
    FItems.erase(FItems.begin() + Index);
    // The deleted item's qualifiers go, and each later index drops by one to follow its item.
    // Their order is unchanged.
    std::erase_if(FQualifiers, [Index](const auto& Item) { return Item.first == Index; });
    for (auto& Item : FQualifiers)
        if (Item.first > Index)
            --Item.first;
}

std::size_t TTurnList::MemoryBytes() const
{
    std::size_t Bytes = FItems.capacity() * sizeof(TStringList);
    for (const TStringList& Links : FItems)
    {
        Bytes += Links.capacity() * sizeof(std::string);
        for (const std::string& Link : Links)
            Bytes += Link.capacity() > 15 ? Link.capacity() + 1 : 0;
    }
    // The qualifiers count their entries and the string slots of their three lists, but not the
    // text held in those strings.
    Bytes += FQualifiers.capacity() * sizeof(FQualifiers[0]);
    for (const auto& Item : FQualifiers)
        for (const TStringList* Texts :
             {&Item.second.Exemptions, &Item.second.Inclusions, &Item.second.TimeIntervals})
            Bytes += Texts->capacity() * sizeof(std::string);
    return Bytes;
}

void TTurnRestrictionData::AddConnectingNode(std::string_view Node, std::string_view RoadLink)
{
    std::uint64_t Value = 0;
    // An unpackable road link is kept as text, and its value points at it by index from TextMark.
    if (const std::optional<std::uint64_t> Key = PackToid(RoadLink))
        Value = *Key;
    else
    {
        Value = TextMark + FRoadLinkTexts.size();
        FRoadLinkTexts.emplace_back(RoadLink);
    }
    *FNodeToRoadLink.TryEmplace(Node).first = Value; // the last one wins
}

void TTurnRestrictionData::AddTurnRestriction(std::string_view Type, TStringList& Links,
                                              const TTurnQualifiers& Qualifiers)
{
    // Qualifiers go only with a restriction that is kept in one of the three lists.
    if (Links.size() > 1)
    {
        for (const std::string& Link : Links)
            FTurnLinkIds.Insert(Link);
        if (Type == "No Turn")
        {
            if (Links.size() == 2)
                NoTurnPairs.add1(Links, Qualifiers);
            else
                NoTurnSequences.add1(Links, Qualifiers);
        }
        else if (Type == "Mandatory Turn")
            MandatoryTurns.add1(Links, Qualifiers);
    }
    Links.clear();
}

bool TTurnRestrictionData::RoadLinkOfNode(std::string_view NodeToid, std::string& RoadLink) const
{
    const std::uint64_t* Value = FNodeToRoadLink.Find(NodeToid);
    if (Value == nullptr)
        return false;
    RoadLink.clear();
    // Values at or above TextMark index FRoadLinkTexts; smaller values are packed identifiers.
    if (*Value >= TextMark)
        RoadLink = FRoadLinkTexts[static_cast<std::size_t>(*Value - TextMark)];
    else
        AppendPackedToid(RoadLink, *Value);
    return true;
}

bool TTurnRestrictionData::IsTurnLink(std::string_view Toid) const
{
    return FTurnLinkIds.Contains(Toid);
}

std::size_t TTurnRestrictionData::NodeMemoryBytes() const
{
    std::size_t Bytes =
        FNodeToRoadLink.MemoryBytes() + FRoadLinkTexts.capacity() * sizeof(std::string);
    // As in TTurnList::MemoryBytes, only strings with a capacity above 15 add heap bytes.
    for (const std::string& Text : FRoadLinkTexts)
        Bytes += Text.capacity() > 15 ? Text.capacity() + 1 : 0;
    return Bytes;
}
} // namespace hexmoor
