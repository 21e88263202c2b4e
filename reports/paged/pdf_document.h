#pragma once

// The reports' own PDF writer: pages written one at a time as they are finished, so memory stays
// flat however many there are; each distinct text turned into page operators once and copied
// wherever it shows; the fonts embedded at the end, each a subset of the glyphs shown, with the
// characters behind them so that the text stays searchable and copyable.

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace reports {

// A text's glyph runs as page operators, made by PdfDocument the first time the text is shown and
// copied each time after. Positions are the layout's, from the text's origin.
struct PdfText {
    std::string operators;  // the runs after the first position and font are set
    QPointF firstAt;        // where the first glyph stands
    QPointF lastAt;         // where the text line stands once the operators are done
    int firstFont = -1;     // the font the operators start in (-1: only outlines)
    double firstSize = 0;
    int lastFont = -1;  // the font they leave set
    double lastSize = 0;
    std::string outlines;  // glyphs of faces a PDF cannot carry, filled as paths
};

class PdfDocument {
public:
    using Sink = std::function<void(std::string_view)>;

    // Starts the file; its bytes go to `sink` as they are made (the sink throws on a fault; the
    // fault is thrown again by the next endPage or by finish). The pages are compressed and
    // handed to the sink by a thread of the document's own, while the next pages are made.
    PdfDocument(Sink sink, const QString& title, const QString& creator);
    // Stops the page thread; a document not finished is left unfinished.
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Starts a page of `points` whose drawing is given in device units, `fromDevice` taking
    // them to the page's points (y upwards).
    void beginPage(const QSizeF& points, const QTransform& fromDevice);
    // A rectangle filled with `colour`.
    void fillRect(const QRectF& rect, const QColor& colour);
    // The thinnest line the viewer or the printer can show.
    void hairline(const QPointF& from, const QPointF& to, const QColor& colour);
    // The glyph runs of laid-out `characters`, in black, moved to `origin`. `made` keeps the
    // text's operators for the next time: empty the first time, made from `runs` then.
    void text(const QPointF& origin, const QString& characters, const QList<QGlyphRun>& runs,
              std::optional<PdfText>& made);
    // Writes the page out.
    void endPage();
    // Writes the fonts and what a viewer needs to find the pages; the file is complete.
    void finish();

private:
    struct Face;
    // A page made and waiting to be compressed and written.
    struct FinishedPage {
        int contents;
        int page;
        QSizeF points;
        std::string operators;
    };
    void writePages();
    void writePage(const FinishedPage& page);
    void stopWritingPages(bool discard);
    Face& faceOf(const QRawFont& raw);
    PdfText encoded(const QString& characters, const QList<QGlyphRun>& runs);
    int reserveObject();
    void startObject(int object);
    void writeStream(int object, const std::string& dictionary, std::string_view data,
                     bool compress = true);
    void write(std::string_view bytes);
    void closeLines();
    void writeFace(const Face& face);

    // Written by the page thread while it runs, then by finish.
    Sink sink_;
    std::uint64_t written_ = 0;
    std::vector<std::uint64_t> offsets_;  // per object number; 0 until written

    int objects_;  // the object numbers given so far
    std::vector<int> pages_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::vector<std::pair<QRawFont, Face*>> sizedFaces_;  // each font at each size seen
    QString title_;
    QString creator_;
    // The page being made: its drawing, and its text apart so that one text object holds it.
    QSizeF pagePoints_;
    std::string graphics_;
    std::string texts_;
    QRgb lineColour_ = 0;
    bool linesOpen_ = false;
    QPointF lineStart_;
    int font_ = -1;
    double fontSize_ = 0;

    // The pages handed to the page thread, a few at a time so that memory stays flat.
    std::mutex mutex_;
    std::condition_variable pageWaiting_;
    std::condition_variable roomForPage_;
    std::deque<FinishedPage> finishedPages_;
    std::exception_ptr fault_;
    bool closing_ = false;
    std::thread pageThread_;
};

}  // namespace reports
