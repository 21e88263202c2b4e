#pragma once

// Reading a TrueType font's tables and making the subset of it that a PDF carries.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reports::truetype {

// A font's table by its tag ("head", "glyf"); empty when the font has none.
using TableOf = std::function<std::string(const char* tag)>;

// What a PDF says of a face besides its glyphs.
struct FaceFacts {
    unsigned unitsPerEm = 0;
    unsigned glyphCount = 0;
    std::vector<unsigned> advances;  // per glyph, in font units
    int box[4] = {0, 0, 0, 0};       // the glyphs' bounds: left, bottom, right, top
    int ascender = 0;
    int descender = 0;
    int capHeight = 0;
    double italicAngle = 0;
    bool embeddingAllowed = true;  // the licence lets a document carry the outlines
    bool outlines = false;         // the glyphs are TrueType outlines ("glyf", "loca")
    std::string postScriptName;    // empty when the name table has none
};

// The facts of the font whose tables `tables` gives; empty when its head, horizontal header,
// metrics or glyph count do not read.
std::optional<FaceFacts> readFacts(const TableOf& tables);

// A TrueType font with the outlines of `glyphs`, and of the glyphs they are built from, and
// every other glyph empty, each glyph keeping its number: what a PDF viewer needs to draw them.
// Empty when the outline tables do not read.
std::optional<std::string> subset(const TableOf& tables, const std::set<unsigned>& glyphs);

}  // namespace reports::truetype
