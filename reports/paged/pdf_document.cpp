/*
 * Writes a PDF as a stream of bytes into a sink, front to back, while the pages are still being
 * drawn. For each page, beginPage opens it, the drawing calls add operators to two strings, one
 * for graphics and one for text, and endPage joins them and queues the page. A second thread
 * compresses the queued pages and writes them, so until finish has stopped that thread the sink,
 * the byte count and the object offsets belong to it, while object numbers and fonts belong to the
 * document's thread. Fonts, the page tree, the catalog and the cross-reference table come last, in
 * finish, because only then are the glyphs used and the pages known.
 */
#include "reports/paged/pdf_document.h"

#include <zlib.h>

#include <QDateTime>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "reports/export.h"
#include "reports/paged/truetype.h"

namespace reports {

namespace {

// Fixed object numbers: the page, catalog and trailer texts below spell them out, as in "/Parent 2
// 0 R", so the two must change together. The constructor starts the count at kInformation, the
// highest, so the first number reserved is 5.
constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kResources = 3;
constexpr int kInformation = 4;
// Gaps between where a glyph falls after the one before and where the layout put it, in device
// units, below which the glyph is left where it falls: the layout's own step (1/64), a
// thousandth of a point at the PDF writer's 1200 dots an inch.
constexpr double kPlacementSlack = 1.0 / 64;
// Fast compression: the pages' operators repeat a great deal, and the first level already takes
// most of what the slower ones would.
constexpr int kCompressionLevel = 1;
// Pages made and not yet written, at most: enough to keep the page thread busy.
constexpr std::size_t kPagesWaiting = 4;
// A ToUnicode map's blocks hold at most this many characters.
constexpr std::size_t kCharactersPerBlock = 100;

void appendNumber(std::string& out, double value) {
    if (std::abs(value) < 0.00005) value = 0;
    char digits[32];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 4);
    const char* last = end;
    if (error == std::errc()) {
        while (last[-1] == '0') --last;
        if (last[-1] == '.') --last;
    }
    out.append(digits, static_cast<std::size_t>(last - digits));
}

void appendInteger(std::string& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// Writes exactly `digitCount` digits, highest first, padded with zeros: 0x41 with 4 gives "0041".
// Bits above those digits are dropped.
void appendHex(std::string& out, unsigned value, int digitCount) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digitCount - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

void appendColour(std::string& out, const QColor& colour) {
    appendNumber(out, colour.redF());
    out += ' ';
    appendNumber(out, colour.greenF());
    out += ' ';
    appendNumber(out, colour.blueF());
}

// A text string of the document's information: UTF-16 with its byte order mark.
std::string informationText(const QString& text) {
    // A QChar is one UTF-16 unit, so a character beyond U+FFFF comes out as its two surrogates, as
    // this encoding wants. "Pá" gives <FEFF005000E1>.
    std::string out = "<FEFF";
    for (const QChar character : text) appendHex(out, character.unicode(), 4);
    return out + ">";
}

std::string deflated(std::string_view data) {
    z_stream stream{};
    if (deflateInit(&stream, kCompressionLevel) != Z_OK)
        throw ExportError("Não foi possível comprimir uma página do PDF");
    // deflateBound gives the largest size the result can take, so one deflate call with Z_FINISH
    // is enough and no loop is needed; the string is cut to total_out afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees the stream before the result is checked, so that the throw below does not leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw ExportError("Não foi possível comprimir uma página do PDF");
    return out;
}

// Path operators of `path`, in device units.
void appendPath(std::string& out, const QPainterPath& path) {
    for (int index = 0; index < path.elementCount(); ++index) {
        const QPainterPath::Element element = path.elementAt(index);
        const auto point = [&](const QPainterPath::Element& at) {
            appendNumber(out, at.x);
            out += ' ';
            appendNumber(out, at.y);
            out += ' ';
        };
        if (element.isMoveTo()) {
            point(element);
            out += "m\n";
        } else if (element.isLineTo()) {
            point(element);
            out += "l\n";
        } else if (element.isCurveTo()) {
            // Qt stores a cubic curve as three elements: this one holds the first control point,
            // the next two hold the second control point and the end. All three go out here, and
            // the index skips the two already read.
            point(element);
            point(path.elementAt(index + 1));
            point(path.elementAt(index + 2));
            out += "c\n";
            index += 2;
        }
    }
}

}  // namespace

// One font file the text is shown in, at whatever sizes: the glyphs shown and the character
// each stands for.
struct PdfDocument::Face {
    QString key;  // family and style
    // Kept at the size first met. It serves for the font's tables and for looking up glyphs, which
    // are the same at each size.
    QRawFont raw;
    std::optional<truetype::FaceFacts> facts;
    bool embeddable = false;
    int number = 0;                    // its resource name: /F<number>
    int object = 0;                    // its font dictionary, written at the end
    std::string name;                  // its PostScript name
    std::vector<double> widths;        // per glyph, in thousandths of an em
    std::vector<char32_t> characters;  // per glyph; 0 until known
    std::vector<bool> used;

    // A glyph beyond the table counts as 0 wide, the same as the default width (/DW 0) that
    // writeFace declares.
    double widthOf(unsigned glyph) const { return glyph < widths.size() ? widths[glyph] : 0; }

    // Records the glyphs shown, and the characters of `text` behind those not known yet.
    void noteUse(const QList<quint32>& glyphs, const QString& text) {
        bool unknown = false;
        for (const quint32 glyph : glyphs) {
            if (glyph >= used.size()) continue;
            used[glyph] = true;
            if (glyph != 0 && characters[glyph] == 0) unknown = true;
        }
        // The text is searched only when a glyph shown still lacks its character, so once a font's
        // usual letters are known most texts cost just the loop above.
        if (!unknown) return;
        for (qsizetype index = 0; index < text.size(); ++index) {
            const qsizetype length =
                text[index].isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(index, length);
            // Each character is looked up alone, and the first one found for a glyph stays. A
            // glyph that stands for several characters together, such as a ligature, is not found
            // this way: it keeps 0 and writeFace leaves it out of the ToUnicode map.
            const QList<quint32> found = raw.glyphIndexesForString(character);
            if (found.size() == 1 && found[0] != 0 && found[0] < characters.size() &&
                characters[found[0]] == 0)
                characters[found[0]] = character.toUcs4().value(0);
            index += length - 1;
        }
    }
};

PdfDocument::PdfDocument(Sink sink, const QString& title, const QString& creator)
    : sink_(std::move(sink)), objects_(kInformation), title_(title), creator_(creator) {
    // The bytes above 127 in the second line tell programs that the file is binary. The header is
    // written before the thread starts, because afterwards the sink is the thread's.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pageThread_ = std::thread(&PdfDocument::writePages, this);
}

// Without a finish before it, the pages still waiting are dropped. After finish the thread is
// already joined and this does nothing.
PdfDocument::~PdfDocument() {
    stopWritingPages(true);
}

// Called on the document's thread only, so the count needs no lock: the page thread works with
// numbers reserved for it in endPage.
int PdfDocument::reserveObject() {
    return ++objects_;
}

void PdfDocument::writePages() {
    for (;;) {
        FinishedPage page;
        {
            std::unique_lock lock(mutex_);
            // Closing alone does not end the loop: pages still queued are taken first, and the
            // thread returns only when the queue is empty. That is how finish gets every page
            // written.
            pageWaiting_.wait(lock, [this] { return !finishedPages_.empty() || closing_; });
            if (finishedPages_.empty()) return;
            page = std::move(finishedPages_.front());
            finishedPages_.pop_front();
        }
        // The page is compressed and written outside the lock, so the document's thread can go on
        // queueing meanwhile.
        roomForPage_.notify_one();
        try {
            writePage(page);
        } catch (...) {
            // The pages after a fault are dropped; the document's thread throws it.
            const std::lock_guard lock(mutex_);
            fault_ = std::current_exception();
            finishedPages_.clear();
            // Also releases an endPage that waits for room; with closing_ set it wakes, finds the
            // fault and throws it.
            closing_ = true;
            roomForPage_.notify_one();
            return;
        }
    }
}

// With `discard` the queued pages are dropped, otherwise they are written before the thread ends.
// Once this returns, the caller's thread may use the sink, the offsets and fault_ without the
// lock. A second call finds no thread to join and returns.
void PdfDocument::stopWritingPages(bool discard) {
    if (!pageThread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        if (discard) finishedPages_.clear();
        closing_ = true;
    }
    pageWaiting_.notify_one();
    pageThread_.join();
}

void PdfDocument::write(std::string_view bytes) {
    sink_(bytes);
    // The count is the position of the next byte in the file; the cross-reference table is built
    // from it, so every byte must pass through here.
    written_ += bytes.size();
}

// Records where the object begins, so it must be called just before the object's first bytes.
// Objects may come in any order of number: the list grows as needed, with 0 for those not yet
// written.
void PdfDocument::startObject(int object) {
    if (offsets_.size() <= static_cast<std::size_t>(object))
        offsets_.resize(static_cast<std::size_t>(object) + 1, 0);
    offsets_[static_cast<std::size_t>(object)] = written_;
    std::string head;
    appendInteger(head, object);
    head += " 0 obj\n";
    write(head);
}

// `dictionary` holds further entries and must begin with a space, as it is appended straight after
// the others. /Length is the size after compression, which is why the data is packed before the
// head is built.
void PdfDocument::writeStream(int object, const std::string& dictionary, std::string_view data,
                              bool compress) {
    const std::string packed = compress ? deflated(data) : std::string();
    const std::string_view body = compress ? std::string_view(packed) : data;
    startObject(object);
    std::string head = "<< /Length ";
    appendInteger(head, static_cast<long long>(body.size()));
    if (compress) head += " /Filter /FlateDecode";
    head += dictionary + " >>\nstream\n";
    write(head);
    write(body);
    write("\nendstream\nendobj\n");
}

void PdfDocument::beginPage(const QSizeF& points, const QTransform& fromDevice) {
    pagePoints_ = points;
    graphics_.clear();
    texts_.clear();
    linesOpen_ = false;
    font_ = -1;
    // The first operator of the page sets the matrix from device units to points, so all that
    // follows can be written in device units as it comes.
    for (const double value : {fromDevice.m11(), fromDevice.m12(), fromDevice.m21(),
                               fromDevice.m22(), fromDevice.dx(), fromDevice.dy()}) {
        appendNumber(graphics_, value);
        graphics_ += ' ';
    }
    graphics_ += "cm\n";
}

// Strokes the path that hairline left open. Anything else added to graphics_ must call this first,
// since other operators may not stand inside a path being built.
void PdfDocument::closeLines() {
    if (!linesOpen_) return;
    graphics_ += "S\n";
    linesOpen_ = false;
}

void PdfDocument::fillRect(const QRectF& rect, const QColor& colour) {
    closeLines();
    appendColour(graphics_, colour);
    graphics_ += " rg ";
    for (const double value : {rect.x(), rect.y(), rect.width(), rect.height()}) {
        appendNumber(graphics_, value);
        graphics_ += ' ';
    }
    graphics_ += "re f\n";
}

void PdfDocument::hairline(const QPointF& from, const QPointF& to, const QColor& colour) {
    // Lines of one colour in a row are one path, stroked once.
    if (!linesOpen_ || colour.rgba() != lineColour_) {
        closeLines();
        appendColour(graphics_, colour);
        // A width of 0 asks for the thinnest line the output can show, whatever the scale; the
        // caps are square and the joins bevelled.
        graphics_ += " RG 0 w 2 J 2 j\n";
        linesOpen_ = true;
        lineColour_ = colour.rgba();
    }
    appendNumber(graphics_, from.x());
    graphics_ += ' ';
    appendNumber(graphics_, from.y());
    graphics_ += " m ";
    appendNumber(graphics_, to.x());
    graphics_ += ' ';
    appendNumber(graphics_, to.y());
    graphics_ += " l\n";
}

// Finds the face in two steps. A QRawFont compares with its size, so the first list answers for
// fonts already met at the same size; a new size of a known font is matched by its key and added
// to that list. Thus one font at 8 and at 12 shares one Face and is embedded once.
PdfDocument::Face& PdfDocument::faceOf(const QRawFont& raw) {
    for (const auto& [sized, face] : sizedFaces_)
        if (sized == raw) return *face;
    const QString key = raw.familyName() + u'\n' + raw.styleName() + u'\n' +
                        QString::number(raw.weight()) + u'\n' +
                        QString::number(static_cast<int>(raw.style()));
    for (const std::unique_ptr<Face>& face : faces_) {
        if (face->key != key) continue;
        sizedFaces_.emplace_back(raw, face.get());
        return *face;
    }
    auto face = std::make_unique<Face>();
    face->key = key;
    face->raw = raw;
    face->facts =
        truetype::readFacts([&raw](const char* tag) { return raw.fontTable(tag).toStdString(); });
    face->number = static_cast<int>(faces_.size());
    if (face->facts) {
        const truetype::FaceFacts& facts = *face->facts;
        face->embeddable = facts.outlines && facts.embeddingAllowed;
        face->widths.resize(facts.glyphCount);
        // Widths are rounded to three decimals, which appendNumber writes in full, so the width a
        // reader adds up is the one encoded reckons with. An advance of 1229 in an em of 2048
        // gives 600.098.
        for (unsigned glyph = 0; glyph < facts.glyphCount; ++glyph)
            face->widths[glyph] =
                std::round(facts.advances[glyph] * 1000.0 / facts.unitsPerEm * 1000) / 1000;
        face->characters.assign(facts.glyphCount, 0);
        face->used.assign(facts.glyphCount, false);
        face->name = facts.postScriptName;
    }
    if (face->name.empty()) {
        // Only ASCII letters and digits are taken, as they can stand in a PDF name without
        // escapes.
        for (const QChar character : raw.familyName() + raw.styleName())
            if (character.isLetterOrNumber() && character.unicode() < 128)
                face->name += static_cast<char>(character.unicode());
    }
    if (face->name.empty()) face->name = "F" + std::to_string(face->number);
    // The number is reserved now, but the dictionary is written in finish, when the glyphs used
    // are known. A face that cannot be embedded gets no object and stays out of the resources.
    if (face->embeddable) face->object = reserveObject();
    sizedFaces_.emplace_back(raw, face.get());
    // The faces are held by pointer, so the addresses in sizedFaces_ stay good when this list
    // grows.
    return *faces_.emplace_back(std::move(face));
}

// Turns laid-out runs into operators relative to the text's own origin, so that one result can be
// painted at many places. The first move and font are not written but returned in firstAt,
// firstFont and firstSize, because they depend on what stands before the text on the page; text()
// writes them.
PdfText PdfDocument::encoded(const QString& characters, const QList<QGlyphRun>& runs) {
    PdfText text;
    QPointF at;
    bool started = false;
    int font = -1;
    double size = 0;
    // Moves the text line from where it stands to `to`, and sets the font.
    const auto moveTo = [&](const QPointF& to, int toFont, double toSize) {
        if (!started) {
            text.firstAt = to;
            text.firstFont = toFont;
            text.firstSize = toSize;
            started = true;
        } else {
            if (toFont != font || toSize != size) {
                text.operators += "/F";
                appendInteger(text.operators, toFont);
                text.operators += ' ';
                appendNumber(text.operators, toSize);
                text.operators += " Tf\n";
            }
            appendNumber(text.operators, to.x() - at.x());
            text.operators += ' ';
            // The y difference is reversed because text() sets a text matrix that turns the y axis
            // over.
            appendNumber(text.operators, at.y() - to.y());
            text.operators += " Td ";
        }
        at = to;
        font = toFont;
        size = toSize;
    };
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty()) continue;
        const QRawFont raw = run.rawFont();
        Face& face = faceOf(raw);
        // The outlines take the place of text operators, so such a run leaves firstFont as it was:
        // -1 if no other run sets it.
        if (!face.embeddable) {
            // Drawn as outlines, as a printer would: seen, not copied.
            QPainterPath outlines;
            for (qsizetype index = 0; index < glyphs.size(); ++index)
                outlines.addPath(raw.pathForGlyph(glyphs[index]).translated(positions[index]));
            appendPath(text.outlines, outlines);
            text.outlines += "f\n";
            continue;
        }
        face.noteUse(glyphs, characters);
        const double pixels = raw.pixelSize();
        const bool oneBaseline =
            std::all_of(positions.begin(), positions.end(),
                        [&](const QPointF& point) { return point.y() == positions.front().y(); });
        // A TJ string moves along the baseline only, so glyphs at different heights are each
        // placed by a move of their own.
        if (!oneBaseline) {
            for (qsizetype index = 0; index < glyphs.size(); ++index) {
                moveTo(positions[index], face.number, pixels);
                text.operators += '<';
                appendHex(text.operators, glyphs[index], 4);
                text.operators += "> Tj\n";
            }
            continue;
        }
        moveTo(positions.front(), face.number, pixels);
        // One string for the run; where the layout moved a glyph off the advance the font
        // gives it, a number moves it back.
        text.operators += "[<";
        double falls = positions.front().x();
        for (qsizetype index = 0; index < glyphs.size(); ++index) {
            if (index > 0) {
                // Follows the pen as a reader would move it. At 100 pixels, a glyph 600 wide at x
                // 0 leaves the pen at 60; if the layout put the next at 58, the gap is 2 and 2 *
                // 1000 / 100 = 20 is written, which TJ subtracts. Small gaps are not written but
                // stay in `falls`, so they add up until they pass the slack and are corrected
                // together.
                falls += face.widthOf(glyphs[index - 1]) * pixels / 1000;
                const double gap = falls - positions[index].x();
                if (std::abs(gap) > kPlacementSlack) {
                    text.operators += '>';
                    appendNumber(text.operators, gap * 1000 / pixels);
                    text.operators += '<';
                    falls = positions[index].x();
                }
            }
            appendHex(text.operators, glyphs[index], 4);
        }
        text.operators += ">] TJ\n";
    }
    text.lastAt = at;
    text.lastFont = font;
    text.lastSize = size;
    return text;
}

void PdfDocument::text(const QPointF& origin, const QString& characters,
                       const QList<QGlyphRun>& runs, std::optional<PdfText>& made) {
    // The caller keeps `made` and passes it again for the same text, which is then not encoded
    // anew. The glyphs it uses were noted the first time.
    if (!made) made = encoded(characters, runs);
    const PdfText& text = *made;
    if (!text.outlines.empty()) {
        closeLines();
        // The shift to the origin and the black fill stand between q and Q, so they do not reach
        // the drawing after them.
        graphics_ += "q 1 0 0 1 ";
        appendNumber(graphics_, origin.x());
        graphics_ += ' ';
        appendNumber(graphics_, origin.y());
        graphics_ += " cm 0 g\n" + text.outlines + "Q\n";
    }
    if (text.firstFont < 0) return;
    // All the page's text shares one BT block, opened by the first text. The matrix with -1 turns
    // the y axis back, so that letters stand upright on a page whose device y runs downwards.
    if (texts_.empty()) {
        texts_ = "BT\n0 g\n1 0 0 -1 0 0 Tm\n";
        lineStart_ = QPointF();
        font_ = -1;
    }
    if (text.firstFont != font_ || text.firstSize != fontSize_) {
        texts_ += "/F";
        appendInteger(texts_, text.firstFont);
        texts_ += ' ';
        appendNumber(texts_, text.firstSize);
        texts_ += " Tf\n";
    }
    const QPointF first = origin + text.firstAt;
    // Td moves from the start of the current line, not from where the last glyph ended, so
    // lineStart_ must follow each move, including those inside the text's operators. From (100,
    // 200) to (150, 240) it writes "50 -40 Td".
    appendNumber(texts_, first.x() - lineStart_.x());
    texts_ += ' ';
    appendNumber(texts_, lineStart_.y() - first.y());
    texts_ += " Td ";
    texts_ += text.operators;
    lineStart_ = origin + text.lastAt;
    font_ = text.lastFont;
    fontSize_ = text.lastSize;
}

void PdfDocument::endPage() {
    closeLines();
    if (!texts_.empty()) texts_ += "ET\n";
    // Text follows all the graphics, so it lies over fills and lines whatever the order of the
    // calls. Text drawn as outlines is in graphics_ and keeps its place among them.
    graphics_ += texts_;
    FinishedPage page{reserveObject(), reserveObject(), pagePoints_, std::move(graphics_)};
    pages_.push_back(page.page);
    {
        std::unique_lock lock(mutex_);
        // Holds the drawing back while the queue is full, so memory does not grow with the number
        // of pages. A fault of the page thread comes out here, at a later page than the one that
        // failed, or in finish.
        roomForPage_.wait(lock,
                          [this] { return finishedPages_.size() < kPagesWaiting || closing_; });
        if (fault_) std::rethrow_exception(fault_);
        finishedPages_.push_back(std::move(page));
    }
    pageWaiting_.notify_one();
    graphics_ = std::string();
    texts_.clear();
}

// The page refers to its parent and resources before either is written; PDF allows this, as
// objects are found through the cross-reference table.
void PdfDocument::writePage(const FinishedPage& page) {
    writeStream(page.contents, "", page.operators);
    startObject(page.page);
    std::string object = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumber(object, page.points.width());
    object += ' ';
    appendNumber(object, page.points.height());
    object += "] /Resources 3 0 R /Contents ";
    appendInteger(object, page.contents);
    object += " 0 R >>\nendobj\n";
    write(object);
}

// Needs a face with facts, which embeddable ensures, and a stopped page thread, as it writes to
// the sink. Its objects all refer to one another by number, so the numbers are reserved first.
void PdfDocument::writeFace(const Face& face) {
    const truetype::FaceFacts& facts = *face.facts;
    const double scale = 1000.0 / facts.unitsPerEm;
    std::set<unsigned> shown;
    for (unsigned glyph = 0; glyph < face.used.size(); ++glyph)
        if (face.used[glyph]) shown.insert(glyph);
    const auto tables = [&face](const char* tag) { return face.raw.fontTable(tag).toStdString(); };

    const int descendant = reserveObject();
    const int descriptor = reserveObject();
    const int unicode = reserveObject();
    const std::optional<std::string> subset = truetype::subset(tables, shown);
    const int file = subset ? reserveObject() : 0;

    std::string object = "<< /Type /Font /Subtype /Type0 /BaseFont /" + face.name +
                         " /Encoding /Identity-H /DescendantFonts [";
    appendInteger(object, descendant);
    object += " 0 R] /ToUnicode ";
    appendInteger(object, unicode);
    object += " 0 R >>\nendobj\n";
    startObject(face.object);
    write(object);

    object = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + face.name +
             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
             " /FontDescriptor ";
    appendInteger(object, descriptor);
    object += " 0 R /CIDToGIDMap /Identity /DW 0 /W [";
    // Writes the widths in runs of consecutive glyphs, for which the set's rising order is needed:
    // glyphs 3, 4, 5 and 9 give "3 [a b c ] 9 [d ] ", where the letters stand for widths.
    for (auto glyph = shown.begin(); glyph != shown.end();) {
        appendInteger(object, *glyph);
        object += " [";
        unsigned next = *glyph;
        for (; glyph != shown.end() && *glyph == next; ++glyph, ++next) {
            appendNumber(object, face.widthOf(*glyph));
            object += ' ';
        }
        object += "] ";
    }
    object += "] >>\nendobj\n";
    startObject(descendant);
    write(object);

    object = "<< /Type /FontDescriptor /FontName /" + face.name + " /Flags ";
    // The flags are 32 for a nonsymbolic font and 64 for an italic one.
    appendInteger(object, facts.italicAngle != 0 ? 32 + 64 : 32);
    object += " /FontBBox [";
    for (const int edge : facts.box) {
        appendNumber(object, edge * scale);
        object += ' ';
    }
    object += "] /ItalicAngle ";
    appendNumber(object, facts.italicAngle);
    object += " /Ascent ";
    appendNumber(object, facts.ascender * scale);
    object += " /Descent ";
    appendNumber(object, facts.descender * scale);
    object += " /CapHeight ";
    appendNumber(object, facts.capHeight * scale);
    object += " /StemV 80";
    if (subset) {
        object += " /FontFile2 ";
        appendInteger(object, file);
        object += " 0 R";
    }
    object += " >>\nendobj\n";
    startObject(descriptor);
    write(object);

    std::vector<std::pair<unsigned, char32_t>> known;
    for (const unsigned glyph : shown)
        if (face.characters[glyph] != 0) known.emplace_back(glyph, face.characters[glyph]);
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t start = 0; start < known.size(); start += kCharactersPerBlock) {
        // With 250 known characters the blocks hold 100, 100 and 50, each headed by its own count.
        const std::size_t end = std::min(known.size(), start + kCharactersPerBlock);
        appendInteger(map, static_cast<long long>(end - start));
        map += " beginbfchar\n";
        for (std::size_t index = start; index < end; ++index) {
            map += '<';
            appendHex(map, known[index].first, 4);
            map += "> <";
            const char32_t character = known[index].second;
            if (character < 0x10000) {
                appendHex(map, character, 4);
            } else {
                // Characters beyond U+FFFF are written as a surrogate pair: U+1F600 less 0x10000
                // is 0xF600, which gives D83D and DE00.
                appendHex(map, 0xD800 + ((character - 0x10000) >> 10), 4);
                appendHex(map, 0xDC00 + ((character - 0x10000) & 0x3FF), 4);
            }
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    writeStream(unicode, "", map);

    if (subset) {
        std::string dictionary = " /Length1 ";
        // /Length1 is the size of the font before compression, unlike the /Length that writeStream
        // adds.
        appendInteger(dictionary, static_cast<long long>(subset->size()));
        writeStream(file, dictionary, *subset);
    }
}

// Call it once, after the last endPage. Stopping the thread comes first, since everything below
// writes to the sink itself; the faces come before the table, since writeFace still reserves
// objects.
void PdfDocument::finish() {
    stopWritingPages(false);
    if (fault_) std::rethrow_exception(fault_);
    for (const std::unique_ptr<Face>& face : faces_)
        if (face->embeddable) writeFace(*face);

    std::string object = "<< /ProcSet [/PDF /Text] /Font <<";
    for (const std::unique_ptr<Face>& face : faces_) {
        if (!face->embeddable) continue;
        object += " /F";
        appendInteger(object, face->number);
        object += ' ';
        appendInteger(object, face->object);
        object += " 0 R";
    }
    object += " >> >>\nendobj\n";
    startObject(kResources);
    write(object);

    object = "<< /Type /Pages /Count ";
    appendInteger(object, static_cast<long long>(pages_.size()));
    object += " /Kids [";
    // The page numbers are in the order of the endPage calls, which is the order the reader shows.
    // A line break after every 16 keeps the lines short.
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        appendInteger(object, pages_[index]);
        object += index % 16 == 15 ? " 0 R\n" : " 0 R ";
    }
    object += "] >>\nendobj\n";
    startObject(kPageTree);
    write(object);

    startObject(kCatalog);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

    startObject(kInformation);
    write("<< /Title " + informationText(title_) + " /Creator " + informationText(creator_) +
          " /Producer " + informationText(creator_) + " /CreationDate (D:" +
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() +
          "Z) >>\nendobj\n");

    offsets_.resize(static_cast<std::size_t>(objects_) + 1, 0);
    // Taken before the table is written, as startxref must give the position of the word "xref".
    const std::uint64_t crossReference = written_;
    std::string table = "xref\n0 ";
    appendInteger(table, static_cast<long long>(offsets_.size()));
    table += "\n0000000000 65535 f \n";
    for (std::size_t object = 1; object < offsets_.size(); ++object) {
        char line[24];
        // Each entry must be exactly 20 bytes, since readers find an object's entry by
        // multiplying: 10 digits, a space, 5 digits, a space, "n" and a two-byte line end, here a
        // space and a newline.
        std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets_[object]));
        table += line;
    }
    table += "trailer\n<< /Size ";
    appendInteger(table, static_cast<long long>(offsets_.size()));
    table += " /Root 1 0 R /Info 4 0 R >>\nstartxref\n";
    appendInteger(table, static_cast<long long>(crossReference));
    table += "\n%%EOF\n";
    write(table);
}

}  // namespace reports
