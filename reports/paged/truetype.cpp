/*
 * Reads the facts of a TrueType face from its tables, and builds a smaller font that holds the
 * outlines of chosen glyphs only. The two entry points, readFacts and subset, share no state: each
 * fetches tables by tag through the caller's TableOf, takes an empty one as absent, and answers
 * nullopt when head, hhea, hmtx or maxp is missing. Numbers pass through Reader, so one look at
 * its ok judges a whole run of reads. subset turns "loca" into glyph places, follows composites to
 * the full set of kept glyphs, writes "glyf" and "loca" anew and lays the tables out behind a
 * directory.
 */
#include "reports/paged/truetype.h"

#include <map>
#include <string_view>

namespace reports::truetype {

namespace {

constexpr std::size_t kHeadSize = 54;
constexpr std::size_t kHorizontalHeaderSize = 36;
constexpr std::size_t kLocationFormatAt = 50;
constexpr std::size_t kChecksumAdjustmentAt = 8;
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
// The deepest nesting of composite glyphs followed: fonts nest two or three levels.
constexpr int kCompositeDepth = 16;

// Big-endian numbers read within a table; `ok` turns false for good at the first read past its
// end, and such reads answer 0.
class Reader {
public:
    // Keeps a view only, so the table's string must outlive the reader and stay unchanged while it
    // is read.
    explicit Reader(std::string_view data) : data_(data) {}
    std::uint32_t unsignedAt(std::size_t at, std::size_t bytes) {
        // Compared by subtraction, since at + bytes could wrap round for a huge `at` and pass the
        // check.
        if (at > data_.size() || bytes > data_.size() - at) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < bytes; ++index)
            value = value << 8 | static_cast<unsigned char>(data_[at + index]);
        return value;
    }
    unsigned u16(std::size_t at) { return unsignedAt(at, 2); }
    // The cast to 16 bits brings back the sign: 0xFFFF reads as -1, not 65535.
    int i16(std::size_t at) { return static_cast<std::int16_t>(unsignedAt(at, 2)); }
    std::uint32_t u32(std::size_t at) { return unsignedAt(at, 4); }
    std::size_t size() const { return data_.size(); }

    bool ok = true;

private:
    std::string_view data_;
};

void putUnsigned(std::string& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Overwrites bytes that must already exist; nothing here grows the string or checks `at`.
void setUnsigned(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index)
        out[at + static_cast<std::size_t>(index)] =
            static_cast<char>((value >> ((bytes - 1 - index) * 8)) & 0xFF);
}

// Sums big-endian words modulo 2^32, a short last word filled with zeros: 01 02 03 04 05 gives
// 0x01020304 + 0x05000000 = 0x06020304. A table therefore has the same sum before and after its
// padding.
std::uint32_t checksumOf(std::string_view data) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t index = 0; index < 4; ++index)
            word = word << 8 |
                   (at + index < data.size() ? static_cast<unsigned char>(data[at + index]) : 0u);
        sum += word;
    }
    return sum;
}

// A name fit for a PDF name object: printable ASCII without blanks or delimiters.
std::string nameText(const std::string& raw) {
    std::string name;
    // Bytes above 127 fail one of the two comparisons whether char is signed or not. "Sans
    // Bold(1)" becomes "SansBold1".
    for (char character : raw)
        if (character > ' ' && character < 127 &&
            std::string_view("()<>[]{}/%#").find(character) == std::string_view::npos)
            name += character;
    return name;
}

// The name table's PostScript name (name 6), from its Windows or its Macintosh record.
std::string postScriptNameOf(const std::string& table) {
    Reader name(table);
    const unsigned count = name.u16(2);
    const unsigned strings = name.u16(4);
    for (unsigned record = 0; record < count && name.ok; ++record) {
        const std::size_t at = 6 + 12 * static_cast<std::size_t>(record);
        const unsigned platform = name.u16(at);
        const unsigned nameId = name.u16(at + 6);
        const unsigned length = name.u16(at + 8);
        const std::size_t start = strings + name.u16(at + 10);
        // Offsets come from the font itself, so a string reaching past the table is passed over
        // before anything is copied.
        if (nameId != 6 || !name.ok || start + length > table.size()) continue;
        std::string text;
        if (platform == 3 || platform == 0) {
            // These strings are big-endian 16-bit units. Only units with a zero high byte are
            // taken, by their low byte; an odd last byte is ignored.
            for (std::size_t index = 0; index + 1 < length; index += 2)
                if (table[start + index] == 0) text += table[start + index + 1];
        } else if (platform == 1) {
            text = table.substr(start, length);
        } else {
            continue;
        }
        if (!nameText(text).empty()) return nameText(text);
    }
    return "";
}

// Where each glyph's outline lies in "glyf", from "loca"; empty when they do not agree.
std::vector<std::uint32_t> glyphPlaces(const std::string& head, const std::string& location,
                                       std::size_t glyphTableSize, unsigned glyphCount) {
    Reader headReader(head);
    Reader loca(location);
    const bool longOffsets = headReader.i16(kLocationFormatAt) == 1;
    std::vector<std::uint32_t> places;
    places.reserve(glyphCount + 1);
    // One entry more than there are glyphs: glyph g runs from places[g] to places[g + 1], and
    // equal neighbours mean an empty outline.
    for (std::size_t glyph = 0; glyph <= glyphCount; ++glyph) {
        // Short entries hold half the offset, so a stored 50 means byte 100.
        const std::uint32_t place = longOffsets ? loca.u32(4 * glyph) : 2 * loca.u16(2 * glyph);
        // Places that never fall and stay within "glyf" let later code subtract neighbours and
        // copy without checks of its own.
        if (!loca.ok || !headReader.ok || place > glyphTableSize ||
            (!places.empty() && place < places.back()))
            return {};
        places.push_back(place);
    }
    return places;
}

// Adds to `glyphs` the glyphs that composite glyph `glyph` is built from, and theirs.
void addComponents(const std::string& glyphTable, const std::vector<std::uint32_t>& places,
                   unsigned glyph, std::set<unsigned>& glyphs, int depth) {
    if (depth > kCompositeDepth || glyph + 1 >= places.size()) return;
    const std::string_view outline(glyphTable.data() + places[glyph],
                                   places[glyph + 1] - places[glyph]);
    Reader reader(outline);
    // A negative contour count marks a composite; a simple or empty glyph has no components to
    // add. The component records start after this ten-byte header.
    if (outline.size() < 10 || reader.i16(0) >= 0) return;
    constexpr unsigned kWordArguments = 0x0001;
    constexpr unsigned kScale = 0x0008;
    constexpr unsigned kMoreComponents = 0x0020;
    constexpr unsigned kTwoScales = 0x0040;
    constexpr unsigned kTwoByTwo = 0x0080;
    std::size_t at = 10;
    for (;;) {
        const unsigned flags = reader.u16(at);
        const unsigned component = reader.u16(at + 2);
        if (!reader.ok) return;
        // Steps over flags, component number, arguments and any scale, whose sizes depend on the
        // flags. With 0x0029 (words, scale, more to come) the step is 4 + 4 + 2 = 10 bytes.
        at += 4 + ((flags & kWordArguments) ? 4 : 2);
        at += (flags & kScale) ? 2 : (flags & kTwoScales) ? 4 : (flags & kTwoByTwo) ? 8 : 0;
        // Only a newly inserted component is followed, which also ends the walk when composites
        // refer to each other in a circle.
        if (component + 1 < places.size() && glyphs.insert(component).second)
            addComponents(glyphTable, places, component, glyphs, depth + 1);
        if (!(flags & kMoreComponents)) return;
    }
}

}  // namespace

std::optional<FaceFacts> readFacts(const TableOf& tables) {
    const std::string head = tables("head");
    const std::string horizontalHeader = tables("hhea");
    const std::string metrics = tables("hmtx");
    const std::string maximum = tables("maxp");
    if (head.size() < kHeadSize || horizontalHeader.size() < kHorizontalHeaderSize)
        return std::nullopt;
    Reader headReader(head);
    Reader hhea(horizontalHeader);
    Reader hmtx(metrics);
    Reader maxp(maximum);
    FaceFacts facts;
    facts.unitsPerEm = headReader.u16(18);
    for (int index = 0; index < 4; ++index)
        facts.box[index] = headReader.i16(36 + 2 * static_cast<std::size_t>(index));
    facts.ascender = hhea.i16(4);
    facts.descender = hhea.i16(6);
    facts.glyphCount = maxp.u16(4);
    const unsigned metricCount = hhea.u16(34);
    // Ensures at least one metric and that all the counted ones are present, so metricCount - 1
    // below cannot wrap.
    if (!maxp.ok || facts.unitsPerEm == 0 || metricCount == 0 ||
        4 * static_cast<std::size_t>(metricCount) > metrics.size())
        return std::nullopt;
    facts.advances.resize(facts.glyphCount);
    // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 takes the
    // advance of entry 2.
    for (unsigned glyph = 0; glyph < facts.glyphCount; ++glyph)
        facts.advances[glyph] =
            hmtx.u16(4 * static_cast<std::size_t>(std::min(glyph, metricCount - 1)));

    const std::string post = tables("post");
    Reader postReader(post);
    // A signed 16.16 fixed-point number: 0xFFF40000 gives -12.0. Without a "post" table the read
    // answers 0, so the face counts as upright.
    facts.italicAngle = static_cast<std::int32_t>(postReader.u32(4)) / 65536.0;
    const std::string os2 = tables("OS/2");
    Reader os2Reader(os2);
    const unsigned embedding = os2Reader.u16(8);
    // Restricted licence, or bitmaps only: the outlines may not be carried.
    facts.embeddingAllowed =
        !os2Reader.ok || ((embedding & 0x000F) != 0x0002 && !(embedding & 0x0200));
    // Read only after embeddingAllowed is settled: a table too short for this field turns ok
    // false, which that test would take for an absent table. The ascender then stands in for the
    // height.
    facts.capHeight = os2Reader.i16(88);
    if (!os2Reader.ok) facts.capHeight = facts.ascender;
    facts.outlines = !tables("glyf").empty() && !tables("loca").empty();
    facts.postScriptName = postScriptNameOf(tables("name"));
    return facts;
}

// Glyphs keep their numbers, so the copied "hmtx" and the component numbers inside composites stay
// right without rewriting.
std::optional<std::string> subset(const TableOf& tables, const std::set<unsigned>& glyphs) {
    // 1. The outlines of the glyphs asked for, and of the glyphs they are built from.
    std::map<std::string, std::string> out;
    for (const char* tag : {"head", "hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep"}) {
        std::string table = tables(tag);
        if (!table.empty()) out.emplace(tag, std::move(table));
    }
    if (!out.count("head") || !out.count("hhea") || !out.count("hmtx") || !out.count("maxp") ||
        out["head"].size() < kHeadSize)
        return std::nullopt;
    const std::string glyphTable = tables("glyf");
    Reader maxp(out["maxp"]);
    const unsigned glyphCount = maxp.u16(4);
    const std::vector<std::uint32_t> places =
        glyphPlaces(out["head"], tables("loca"), glyphTable.size(), glyphCount);
    if (!maxp.ok || places.empty()) return std::nullopt;
    // Glyph 0, the one shown for missing characters, is kept even when not asked for.
    std::set<unsigned> kept{0};
    for (unsigned glyph : glyphs)
        if (glyph < glyphCount && kept.insert(glyph).second)
            addComponents(glyphTable, places, glyph, kept, 0);

    // 2. "glyf" with those outlines, each glyph at its number, and "loca" in long offsets.
    std::string& outlines = out["glyf"];
    // Adding to a std::map moves no element, so the reference to "glyf" stays valid here.
    std::string& location = out["loca"];
    // A dropped glyph still gets its "loca" entry, equal to the next one. With glyphs 0 and 2 of
    // three kept, 10 and 6 bytes long, the entries are 0, 12, 12, 20.
    for (unsigned glyph = 0; glyph < glyphCount; ++glyph) {
        putUnsigned(location, static_cast<std::uint32_t>(outlines.size()), 4);
        if (!kept.count(glyph)) continue;
        outlines.append(glyphTable, places[glyph], places[glyph + 1] - places[glyph]);
        outlines.resize((outlines.size() + 3) & ~std::size_t{3}, '\0');
    }
    putUnsigned(location, static_cast<std::uint32_t>(outlines.size()), 4);
    std::string& head = out["head"];
    setUnsigned(head, kLocationFormatAt, 1, 2);
    // Must be zero before any checksum is taken, both for the directory's "head" entry and for the
    // whole font.
    setUnsigned(head, kChecksumAdjustmentAt, 0, 4);

    // 3. The table directory, the tables four-byte aligned, and the whole font's checksum.
    const auto tableCount = static_cast<unsigned>(out.size());
    unsigned power = 1;
    unsigned selector = 0;
    // Finds the largest power of two within the table count, for the directory's search fields: 9
    // tables give power 8, selector 3, then 128 and 144 - 128 = 16.
    while (power * 2 <= tableCount) {
        power *= 2;
        ++selector;
    }
    std::string font;
    putUnsigned(font, 0x00010000, 4);
    putUnsigned(font, tableCount, 2);
    putUnsigned(font, power * 16, 2);
    putUnsigned(font, selector, 2);
    putUnsigned(font, tableCount * 16 - power * 16, 2);
    // The first table follows the 12-byte header and the 16-byte entries: 156 for 9 tables.
    std::size_t offset = 12 + 16 * static_cast<std::size_t>(tableCount);
    std::size_t headAt = 0;
    // The map yields tags in ascending order, as the directory needs, and in the same order in the
    // loop below, so the offsets promised here match where the tables land.
    for (const auto& [tag, table] : out) {
        font += tag;
        putUnsigned(font, checksumOf(table), 4);
        putUnsigned(font, static_cast<std::uint32_t>(offset), 4);
        putUnsigned(font, static_cast<std::uint32_t>(table.size()), 4);
        if (tag == "head") headAt = offset;
        offset += (table.size() + 3) & ~std::size_t{3};
    }
    for (const auto& [tag, table] : out) {
        font += table;
        font.resize((font.size() + 3) & ~std::size_t{3}, '\0');
    }
    // Comes last, as it covers every byte of the finished font; the unsigned subtraction may wrap,
    // as intended.
    setUnsigned(font, headAt + kChecksumAdjustmentAt, kChecksumMagic - checksumOf(font), 4);
    return font;
}

}  // namespace reports::truetype
