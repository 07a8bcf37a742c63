// SPDX-License-Identifier: MIT
// Drawing a network sketch: as inline SVG for a small network, as a PNG image for a large one.
// Both draw the same picture: the lines in the order of their kinds (the most important last) in
// SketchColour, one-way lines with a small arrowhead in the direction of travel at their middle
// (where the line is long enough on the image to hold one), and the marks on top as dots. North
// is up; the sketch's bounds fill the image, keeping the aspect ratio, with a margin.
#pragma once

#include "network/network_sketch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hexmoor
{
// The colour of one-way arrowheads.
inline constexpr TSketchColour OneWayArrowColour{0x33, 0x33, 0x33};

// "#rrggbb", for a style or an SVG attribute.
std::string HexColour(const TSketchColour& Colour);

// The height of an image Width pixels wide that shows Sketch's bounds at their aspect ratio,
// between 1/4 and 2 times Width.
int SketchImageHeight(const TNetworkSketch& Sketch, int Width);

// An <svg> element Width x Height pixels (its viewBox) that scales to the width of its container.
// Coordinates are pixels with one decimal. An empty sketch gives an empty frame.
std::string RenderSketchSvg(const TNetworkSketch& Sketch, int Width, int Height);

// The same picture as a PNG file's bytes (8-bit RGB, white background), drawn with our own
// rasteriser and compressed with zlib. Lines are one pixel wide, A roads and motorways two; the
// marks are smaller dots than in SVG, as a large network has many.
std::vector<std::uint8_t> RenderSketchPng(const TNetworkSketch& Sketch, int Width, int Height);

// Whether a report should embed the sketch as an image rather than as SVG: its vertices and
// marks would make the SVG too large to open quickly.
bool SketchNeedsRaster(const TNetworkSketch& Sketch);
} // namespace hexmoor
