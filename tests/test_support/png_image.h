// SPDX-License-Identifier: MIT
// A small reader of PNG files for tests: 8-bit RGB or RGBA, not interlaced (what our map
// renderer and Chromium's screenshots write), every row filter undone. Independent of the
// renderer's code: zlib inflates, and the row filters are undone as the PNG format defines them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace test_support
{
struct TRgb
{
    std::uint8_t R = 0, G = 0, B = 0;
};

// Decodes the whole file in the constructor, so a TPngImage always holds unfiltered pixels. A file
// that is damaged or not supported throws std::runtime_error and never yields an object.
class TPngImage
{
public:
    explicit TPngImage(const std::vector<std::uint8_t>& File) { Decode(File); }
    static TPngImage FromFile(const std::string& Path)
    {
        std::ifstream In(Path, std::ios::binary);
        if (!In)
            throw std::runtime_error("cannot open " + Path);
        return TPngImage(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(In)),
                                                   std::istreambuf_iterator<char>()));
    }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The index is (y * Width + x) * Channels. For example, at width 10 with RGBA, pixel (2, 1)
    // starts at (10 + 2) * 4 = 48. Alpha at i + 3 is skipped, and x and y must lie inside the
    // image.
    TRgb At(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * FWidth + x) * FChannels;
        return {FPixels[i], FPixels[i + 1], FPixels[i + 2]};
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) within Tolerance of Colour in every channel.
    std::int64_t Count(TRgb Colour, int Tolerance, int x0 = 0, int y0 = 0, int x1 = -1,
                       int y1 = -1) const
    {
        // A negative x1 or y1 means the full width or height, and larger values are clipped to the
        // image. x0 and y0 are used as given.
        x1 = x1 < 0 ? FWidth : std::min(x1, FWidth);
        y1 = y1 < 0 ? FHeight : std::min(y1, FHeight);
        std::int64_t Found = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const TRgb P = At(x, y);
                // The bool counts 1 only when all three channels lie within Tolerance.
                Found += std::abs(P.R - Colour.R) <= Tolerance &&
                         std::abs(P.G - Colour.G) <= Tolerance &&
                         std::abs(P.B - Colour.B) <= Tolerance;
            }
        return Found;
    }

private:
    // PNG stores lengths and header fields most significant byte first.
    static std::uint32_t BigEndian(const std::uint8_t* P)
    {
        return (std::uint32_t{P[0]} << 24) | (std::uint32_t{P[1]} << 16) |
               (std::uint32_t{P[2]} << 8) | P[3];
    }
    void Decode(const std::vector<std::uint8_t>& File)
    {
        static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (File.size() < 8 || !std::equal(Signature, Signature + 8, File.begin()))
            throw std::runtime_error("not a PNG file");
        std::vector<std::uint8_t> Compressed;
        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12
        // bytes besides its data. The loop stops when fewer than 12 bytes remain.
        for (std::size_t At = 8; At + 12 <= File.size();)
        {
            const std::uint32_t Length = BigEndian(&File[At]);
            const std::string Type(File.begin() + At + 4, File.begin() + At + 8);
            const std::uint8_t* Data = &File[At + 8];
            if (At + 12 + Length > File.size())
                throw std::runtime_error("PNG chunk " + Type + " runs past the end");
            // The CRC covers the type and the data but not the length field.
            if (crc32(crc32(0L, Z_NULL, 0), &File[At + 4], Length + 4) != BigEndian(Data + Length))
                throw std::runtime_error("PNG chunk " + Type + " has a wrong CRC");
            if (Type == "IHDR")
            {
                FWidth = static_cast<int>(BigEndian(Data));
                FHeight = static_cast<int>(BigEndian(Data + 4));
                // Data[8] is the bit depth, Data[9] the colour type (2 RGB, 6 RGBA) and Data[12]
                // the interlace method.
                if (Data[8] != 8 || (Data[9] != 2 && Data[9] != 6) || Data[12] != 0)
                    throw std::runtime_error("PNG kind not supported by the test reader");
                FChannels = Data[9] == 6 ? 4 : 3;
            }
            else if (Type == "IDAT")
                Compressed.insert(Compressed.end(), Data, Data + Length);
            At += 12 + Length;
        }
        const std::size_t Stride = static_cast<std::size_t>(FWidth) * FChannels;
        // Each row has one filter byte before its Stride bytes. For example, a 4-pixel RGB row is
        // 1 + 12 = 13 bytes.
        std::vector<std::uint8_t> Raw((Stride + 1) * static_cast<std::size_t>(FHeight));
        uLongf Size = static_cast<uLongf>(Raw.size());
        // The data must inflate to exactly the expected size. Data that is shorter or longer
        // throws.
        if (uncompress(Raw.data(), &Size, Compressed.data(),
                       static_cast<uLong>(Compressed.size())) != Z_OK ||
            Size != Raw.size())
            throw std::runtime_error("PNG image data do not inflate to the image's size");
        FPixels.assign(Stride * static_cast<std::size_t>(FHeight), 0);
        for (int y = 0; y < FHeight; ++y)
        {
            const std::uint8_t Filter = Raw[y * (Stride + 1)];
            const std::uint8_t* In = &Raw[y * (Stride + 1) + 1];
            std::uint8_t* Out = &FPixels[y * Stride];
            // On the first row Up is null, so b and c read as 0.
            const std::uint8_t* Up = y > 0 ? &FPixels[(y - 1) * Stride] : nullptr;
            for (std::size_t i = 0; i < Stride; ++i)
            {
                // a is the same channel one pixel to the left, taken from Out because that row is
                // already unfiltered, and 0 at the row's first pixel.
                const int a = i >= static_cast<std::size_t>(FChannels) ? Out[i - FChannels] : 0;
                const int b = Up ? Up[i] : 0;
                const int c =
                    Up && i >= static_cast<std::size_t>(FChannels) ? Up[i - FChannels] : 0;
                int Predicted = 0;
                switch (Filter)
                {
                case 0:
                    break;
                case 1:
                    Predicted = a;
                    break;
                case 2:
                    Predicted = b;
                    break;
                case 3:
                    // The average rounds down, as (a + b) / 2 on non-negative ints.
                    Predicted = (a + b) / 2;
                    break;
                case 4:
                {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    // This is the Paeth predictor. On ties it prefers a, then b.
                    Predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    throw std::runtime_error("PNG row filter unknown");
                }
                // The cast wraps modulo 256. For example, 200 + 100 stores 44.
                Out[i] = static_cast<std::uint8_t>(In[i] + Predicted);
            }
        }
    }

    // FChannels stays 3 until an IHDR chunk sets it.
    int FWidth = 0, FHeight = 0, FChannels = 3;
    std::vector<std::uint8_t> FPixels;
};
} // namespace test_support
