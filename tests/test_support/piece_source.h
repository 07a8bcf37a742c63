// SPDX-License-Identifier: MIT
// A byte source for the streaming XML reader that hands out a text in pieces.
#pragma once

#include "xml/xml_pull_reader.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace test_support
{
// Hands out Text in pieces of at most Piece bytes, so a reader meets every boundary.
class TPieceSource final : public hexmoor::TXmlByteSource
{
public:
    TPieceSource(std::string Text, std::size_t Piece) : FText(std::move(Text)), FPiece(Piece) {}
    std::size_t Read(char* Dest, std::size_t Capacity) override
    {
        const std::size_t Count = std::min({Capacity, FPiece, FText.size() - FPos});
        FText.copy(Dest, Count, FPos);
        FPos += Count;
        return Count;
    }

private:
    std::string FText;
    std::size_t FPiece;
    std::size_t FPos = 0;
};
} // namespace test_support
