#include "reports/paged/page_layout.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <optional>

#include "data/numbers.h"
#include "reports/cells.h"
#include "reports/output_file.h"
#include "reports/paged/pdf_document.h"
#include "reports/reader.h"

namespace reports {

namespace {

constexpr qreal kMarginMillimetres = 12;
constexpr qreal kCellPoints = 8;
constexpr qreal kTitlePoints = 14;
// A row's height over the font's, for air between the lines.
constexpr qreal kLineSpacing = 1.4;
// Attempts at a PDF whose rows changed between measuring and painting.
constexpr int kPdfAttempts = 3;
// Steps of a row painted, beside the one step of a row measured: painting takes about twice as
// long.
constexpr std::size_t kPaintSteps = 2;

const QString kFontFamily = QStringLiteral("DejaVu Sans");
const QColor kHeadingBackground(232, 232, 255);  // the report grids' title row
const QColor kRuleColour(190, 190, 200);

// The text of a PDF is copied and searched: without ligatures, "fi" stays two letters there.
QFont fontOf(qreal points, bool bold) {
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// A value's printed text on one line: line breaks and tabs inside a name become blanks.
QString cellText(const engine::Value& value, CellFormat format) {
    QString text = QString::fromStdString(printedText(value, format));
    for (QChar& character : text) {
        if (character == u'\n' || character == u'\r' || character == u'\t') character = u' ';
    }
    return text;
}

// Texts of one font shaped once and remembered with their widths and their PDF operators: a
// report repeats its dates, names and amounts, and shaping a text is most of the cost of
// measuring and painting it. Holds a bounded number of them, so memory stays flat.
class ShapedTexts {
public:
    struct Shaped {
        QList<QGlyphRun> glyphs;  // placed with the text's top left at 0, 0
        qreal width = 0;
        qreal ascent = 0;  // of the line: where the glyphs' baseline stands below the top
        std::optional<PdfText> pdf = {};
    };

    ShapedTexts(const QFont& font, QPaintDevice& device) : font_(font), device_(device) {}

    Shaped& of(const QString& text) {
        const auto found = texts_.find(text);
        if (found != texts_.end()) return *found;
        if (texts_.size() >= kRemembered) texts_.clear();
        QTextLayout layout(text, font_, &device_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return *texts_.insert(text, {layout.glyphRuns(), line.naturalTextWidth(), line.ascent()});
    }

private:
    static constexpr qsizetype kRemembered = 4096;
    QFont font_;
    QPaintDevice& device_;
    QHash<QString, Shaped> texts_;
};

// Where the pages go: a printer through QPainter, or the reports' own PDF writer. Positions are
// in the device's units, from the top left of the page's printable part.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    // Starts the first page; false when the device refuses it.
    virtual bool begin() = 0;
    virtual void newPage() = 0;
    virtual void fill(const QRectF& rect, const QColor& colour) = 0;
    virtual void hairline(const QPointF& from, const QPointF& to, const QColor& colour) = 0;
    // The shaped `characters` in black, their top left at `topLeft`.
    virtual void text(const QPointF& topLeft, const QString& characters,
                      ShapedTexts::Shaped& shaped) = 0;
    // Ends the last page; false when the device refused the pages.
    virtual bool end() = 0;
    // Drops what was begun and not ended: a printer drops the job.
    virtual void abandon() = 0;
};

// Pages painted through QPainter: a printer.
class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPagedPaintDevice& device) : device_(device) {}

    bool begin() override {
        if (!painter_.begin(&device_)) return false;
        painter_.setPen(Qt::black);
        return true;
    }
    void newPage() override { device_.newPage(); }
    void fill(const QRectF& rect, const QColor& colour) override {
        painter_.fillRect(rect, colour);
    }
    void hairline(const QPointF& from, const QPointF& to, const QColor& colour) override {
        painter_.setPen(QPen(colour, 0));
        painter_.drawLine(from, to);
        painter_.setPen(Qt::black);
    }
    void text(const QPointF& topLeft, const QString&, ShapedTexts::Shaped& shaped) override {
        for (const QGlyphRun& glyphs : shaped.glyphs) painter_.drawGlyphRun(topLeft, glyphs);
    }
    bool end() override { return painter_.end(); }
    void abandon() override {
        if (!painter_.isActive()) return;
        if (auto* printer = dynamic_cast<QPrinter*>(&device_)) printer->abort();
        painter_.end();
    }

private:
    QPagedPaintDevice& device_;
    QPainter painter_;
};

// Pages written by the reports' own PDF writer, laid out on `device` (a PDF writer that paints
// nothing itself), so that they stand where Qt's PDF engine would have put them.
class PdfCanvas : public PageCanvas {
public:
    PdfCanvas(PdfDocument& document, QPagedPaintDevice& device)
        : document_(document), device_(device) {}

    bool begin() override {
        const QPageLayout layout = device_.pageLayout();
        const int resolution = device_.logicalDpiX();
        const QRect paintRect = layout.paintRectPixels(resolution);
        pagePoints_ = layout.fullRectPoints().size();
        const qreal scale = 72.0 / resolution;
        fromDevice_ = QTransform(scale, 0, 0, -scale, paintRect.left() * scale,
                                 pagePoints_.height() - paintRect.top() * scale);
        document_.beginPage(pagePoints_, fromDevice_);
        return true;
    }
    void newPage() override {
        document_.endPage();
        document_.beginPage(pagePoints_, fromDevice_);
    }
    void fill(const QRectF& rect, const QColor& colour) override {
        document_.fillRect(rect, colour);
    }
    void hairline(const QPointF& from, const QPointF& to, const QColor& colour) override {
        document_.hairline(from, to, colour);
    }
    void text(const QPointF& topLeft, const QString& characters,
              ShapedTexts::Shaped& shaped) override {
        document_.text(topLeft, characters, shaped.glyphs, shaped.pdf);
    }
    bool end() override {
        document_.endPage();
        document_.finish();
        return true;
    }
    void abandon() override {}

private:
    PdfDocument& document_;
    QPagedPaintDevice& device_;
    QSizeF pagePoints_;
    QTransform fromDevice_;
};

// The printed texts of a column's numbers, remembered by the number: a report's amounts repeat,
// and formatting one costs more than finding it again. Holds a bounded number of them.
class NumberTexts {
public:
    const QString& of(double number, CellFormat format) {
        const quint64 bits = std::bit_cast<quint64>(number);
        const auto found = texts_.constFind(bits);
        if (found != texts_.constEnd()) return *found;
        if (texts_.size() >= kRemembered) texts_.clear();
        return *texts_.insert(bits, cellText(number, format));
    }

private:
    static constexpr qsizetype kRemembered = 4096;
    QHash<quint64, QString> texts_;
};

struct Column {
    QString heading;
    CellFormat format;
    qreal natural = 0;  // widest heading or cell, padding included
    qreal left = 0;
    qreal width = 0;
    std::optional<std::size_t> total;  // the report's total field summed under this column
    NumberTexts numbers = {};
    bool alignRight() const { return format != CellFormat::Text; }
};

// One line after the rows: the totals under their columns, the sum of a total field that is no
// column, or a note.
struct TrailerLine {
    enum Kind { Blank, ColumnTotals, FieldTotal, Note } kind;
    QString label;
    QString amount;
    std::vector<QString> amounts = {};  // ColumnTotals: the sum of each total field
};

// The pages of one report: measured from its rows first, then painted row by row.
class PagePainter {
public:
    PagePainter(QPagedPaintDevice& device, PageCanvas& canvas, const ReportDefinition& report,
                const PageHeading& heading, const Period& period)
        : device_(device),
          canvas_(canvas),
          report_(report),
          cellFont_(fontOf(kCellPoints, false)),
          headingFont_(fontOf(kCellPoints, true)),
          titleFont_(fontOf(kTitlePoints, true)),
          cellMetrics_(cellFont_, &device),
          headingMetrics_(headingFont_, &device),
          titleMetrics_(titleFont_, &device),
          cellTexts_(cellFont_, device),
          headingTexts_(headingFont_, device),
          titleTexts_(titleFont_, device),
          noteTexts_(italicOf(cellFont_), device) {
        padding_ = cellMetrics_.horizontalAdvance(QLatin1Char('0')) * 0.8;
        lineHeight_ = cellMetrics_.height() * kLineSpacing;
        for (const data::FieldDecl& field : report.columns) {
            Column& column = columns_.emplace_back();
            column.heading = QString::fromStdString(field.name);
            column.format = cellFormatOf(field);
            column.natural = headingMetrics_.horizontalAdvance(column.heading) + 2 * padding_;
            const auto total = std::find(report.totals.begin(), report.totals.end(), field.name);
            if (total != report.totals.end())
                column.total = static_cast<std::size_t>(total - report.totals.begin());
        }
        info_ = QString::fromStdString(companyLine(heading));
        printedAt_ = QStringLiteral("Impresso em %1")
                         .arg(heading.printedAt.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")));
        period_ = QString::fromStdString(periodText(period));
        title_ = QString::fromStdString(report.title);
    }

    // Pages left unfinished, by a cancel or a failure, are abandoned: a printer drops the job.
    ~PagePainter() {
        if (painting_) canvas_.abandon();
    }
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    // Widens the columns to the row's texts.
    void measure(const ReportRow& row) {
        for (std::size_t index = 0; index < columns_.size(); ++index) {
            Column& column = columns_[index];
            const qreal width = cellTexts_.of(textOf(row.cells[index], column)).width;
            column.natural = std::max(column.natural, width + 2 * padding_);
        }
    }

    // Chooses the orientation and places the columns for `rows` rows followed by `totals` and
    // the note on `undated` rows; counts the pages.
    void plan(std::size_t rows, const Totals& totals, std::size_t undated) {
        for (Column& column : columns_) {
            if (!column.total) continue;
            const qreal width = headingMetrics_.horizontalAdvance(amountOf(totals, *column.total));
            column.natural = std::max(column.natural, width + 2 * padding_);
        }
        QPageLayout layout = device_.pageLayout();
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres,
                                    kMarginMillimetres));
        const int resolution = device_.logicalDpiX();
        qreal natural = 0;
        for (const Column& column : columns_) natural += column.natural;
        layout.setOrientation(QPageLayout::Portrait);
        if (natural > layout.paintRectPixels(resolution).width())
            layout.setOrientation(QPageLayout::Landscape);
        device_.setPageLayout(layout);
        const QRect paintRect = layout.paintRectPixels(resolution);
        pageWidth_ = paintRect.width();
        pageHeight_ = paintRect.height();
        placeColumns(natural);

        headingsTop_ = titleMetrics_.height() * 1.15 + lineHeight_ * 1.4;
        if (!period_.isEmpty()) headingsTop_ += lineHeight_;
        bodyTop_ = headingsTop_ + lineHeight_;
        footerTop_ = pageHeight_ - lineHeight_;
        rowsPerPage_ = std::max<std::size_t>(
            1, static_cast<std::size_t>((footerTop_ - lineHeight_ * 0.5 - bodyTop_) / lineHeight_));

        // The lines after the rows, kept on one page when they fit on one.
        const std::size_t lines = std::max<std::size_t>(rows, 1);
        pages_ = (lines + rowsPerPage_ - 1) / rowsPerPage_;
        const std::size_t usedOnLast = lines - (pages_ - 1) * rowsPerPage_;
        const std::size_t totalsLines = trailerLines(totals, undated).size();
        if (totalsLines > 0 && usedOnLast + totalsLines > rowsPerPage_) {
            if (totalsLines <= rowsPerPage_) {
                ++pages_;
            } else {
                const std::size_t overflow = totalsLines - (rowsPerPage_ - usedOnLast);
                pages_ += (overflow + rowsPerPage_ - 1) / rowsPerPage_;
            }
        }
    }

    bool begin() {
        if (!canvas_.begin()) return false;
        painting_ = true;
        startPage();
        return true;
    }

    void paintRow(const ReportRow& row) {
        nextLine();
        const qreal top = lineTop();
        for (std::size_t index = 0; index < columns_.size(); ++index)
            paintCell(textOf(row.cells[index], columns_[index]), columns_[index], top);
        paintRule(top + lineHeight_);
        ++linesOnPage_;
        ++rowsPainted_;
    }

    // The line for a report without rows, the totals and notes, the last page's foot; ends the
    // painting. False when the device refused the pages.
    bool finish(const Totals& totals, std::size_t undated) {
        if (rowsPainted_ == 0) {
            nextLine();
            drawText(noteTexts_, QStringLiteral("Nenhum registro."), padding_,
                     baseline(lineTop(), cellMetrics_));
            ++linesOnPage_;
        }
        paintTrailer(trailerLines(totals, undated));
        paintFooter();
        painting_ = false;
        return canvas_.end();
    }

private:
    static QFont italicOf(QFont font) {
        font.setItalic(true);
        return font;
    }

    // The printed text of a cell of `column`.
    static QString textOf(const engine::Value& value, Column& column) {
        if (const double* number = std::get_if<double>(&value))
            return column.numbers.of(*number, column.format);
        return cellText(value, column.format);
    }

    // `text` in the font of `texts`, its baseline starting at `x`, `baseline`.
    void drawText(ShapedTexts& texts, const QString& text, qreal x, qreal baseline) {
        ShapedTexts::Shaped& shaped = texts.of(text);
        canvas_.text(QPointF(x, baseline - shaped.ascent), text, shaped);
    }

    // "Empresa — CNPJ 12.345.678/0001-95", or "Alias: contabil" for an alias without a company.
    static std::string companyLine(const PageHeading& heading) {
        std::string line = heading.company.empty() ? "Alias: " + heading.alias : heading.company;
        if (!heading.cnpj.empty()) line += " — CNPJ " + heading.cnpj;
        return line;
    }

    QString amountOf(const Totals& totals, std::size_t index) const {
        return QString::fromStdString(data::formatCurrency(totals.value(index)));
    }

    // The lines after the rows: the totals under their columns, the sums of total fields that
    // are no columns, the rule the totals follow, and how many rows a period left out.
    std::vector<TrailerLine> trailerLines(const Totals& totals, std::size_t undated) const {
        std::vector<TrailerLine> lines;
        if (totals.size() > 0) {
            std::vector<QString> amounts;
            for (std::size_t index = 0; index < totals.size(); ++index)
                amounts.push_back(amountOf(totals, index));
            lines.push_back({TrailerLine::ColumnTotals, {}, {}, amounts});
            bool fieldsHeaded = false;
            for (std::size_t index = 0; index < totals.size(); ++index) {
                const bool isColumn =
                    std::any_of(columns_.begin(), columns_.end(),
                                [&](const Column& column) { return column.total == index; });
                if (isColumn) continue;
                if (!fieldsHeaded) {
                    lines.push_back({TrailerLine::Blank, {}, {}});
                    lines.push_back(
                        {TrailerLine::Note,
                         QStringLiteral("Somas de campos do arquivo que não são colunas:"),
                         {}});
                    fieldsHeaded = true;
                }
                lines.push_back({TrailerLine::FieldTotal,
                                 QString::fromStdString(report_.totals[index]),
                                 amountOf(totals, index)});
            }
            lines.push_back({TrailerLine::Blank, {}, {}});
            lines.push_back({TrailerLine::Note,
                             QStringLiteral("Cada total soma os valores como estão impressos, "
                                            "arredondados ao centavo."),
                             {}});
        }
        if (undated > 0) {
            if (lines.empty()) lines.push_back({TrailerLine::Blank, {}, {}});
            lines.push_back(
                {TrailerLine::Note, QString::fromStdString(undatedRowsText(undated)), {}});
        }
        return lines;
    }

    // Natural widths when they fit; otherwise the text columns share what the numbers leave,
    // each in proportion to its natural width but never below its heading.
    void placeColumns(qreal natural) {
        qreal textNatural = 0;
        for (const Column& column : columns_)
            if (!column.alignRight()) textNatural += column.natural;
        const qreal textRoom = pageWidth_ - (natural - textNatural);
        const bool shrink = natural > pageWidth_ && textNatural > 0;
        qreal left = 0;
        for (Column& column : columns_) {
            column.width = column.natural;
            if (shrink && !column.alignRight()) {
                const qreal headingWidth =
                    headingMetrics_.horizontalAdvance(column.heading) + 2 * padding_;
                column.width = std::max(
                    headingWidth, column.natural * std::max<qreal>(textRoom, 0) / textNatural);
            }
            column.left = left;
            left += column.width;
        }
        tableWidth_ = std::min<qreal>(left, pageWidth_);
    }

    qreal lineTop() const { return bodyTop_ + static_cast<qreal>(linesOnPage_) * lineHeight_; }

    qreal baseline(qreal top, const QFontMetricsF& metrics) const {
        return top + (lineHeight_ - metrics.height()) / 2 + metrics.ascent();
    }

    // Breaks the page when the next line would not fit on it.
    void nextLine() {
        if (linesOnPage_ < rowsPerPage_) return;
        paintFooter();
        canvas_.newPage();
        ++pageNumber_;
        startPage();
    }

    void startPage() {
        linesOnPage_ = 0;
        drawText(titleTexts_, title_, 0, titleMetrics_.ascent());
        const qreal infoTop = titleMetrics_.height() * 1.15;
        drawText(cellTexts_, info_, 0, baseline(infoTop, cellMetrics_));
        drawText(cellTexts_, printedAt_, pageWidth_ - cellMetrics_.horizontalAdvance(printedAt_),
                 baseline(infoTop, cellMetrics_));
        if (!period_.isEmpty())
            drawText(headingTexts_, period_, 0, baseline(infoTop + lineHeight_, headingMetrics_));
        canvas_.fill(QRectF(0, headingsTop_, tableWidth_, lineHeight_), kHeadingBackground);
        for (const Column& column : columns_)
            paintText(column.heading, column, headingsTop_, headingTexts_, headingMetrics_);
        paintRule(headingsTop_ + lineHeight_);
    }

    void paintFooter() {
        const QString text =
            QStringLiteral("Página %1 de %2").arg(pageNumber_).arg(std::max(pages_, pageNumber_));
        drawText(cellTexts_, text, pageWidth_ - cellMetrics_.horizontalAdvance(text),
                 baseline(footerTop_, cellMetrics_));
    }

    // A cell's text in the cell font, cut with "…" when wider than its column.
    void paintCell(const QString& text, const Column& column, qreal top) {
        if (text.isEmpty()) return;
        const qreal room = column.width - 2 * padding_;
        const QString* shown = &text;
        QString cut;
        ShapedTexts::Shaped* shaped = &cellTexts_.of(text);
        if (shaped->width > room) {
            cut = cellMetrics_.elidedText(text, Qt::ElideRight, room);
            shown = &cut;
            shaped = &cellTexts_.of(cut);
        }
        const qreal x = column.alignRight() ? column.left + column.width - padding_ - shaped->width
                                            : column.left + padding_;
        const QPointF topLeft(x, baseline(top, cellMetrics_) - cellMetrics_.ascent());
        canvas_.text(topLeft, *shown, *shaped);
    }

    void paintText(const QString& text, const Column& column, qreal top, ShapedTexts& texts,
                   const QFontMetricsF& metrics) {
        if (text.isEmpty()) return;
        const qreal x = column.alignRight() ? column.left + column.width - padding_ -
                                                  metrics.horizontalAdvance(text)
                                            : column.left + padding_;
        drawText(texts, text, x, baseline(top, metrics));
    }

    void paintRule(qreal y) {
        canvas_.hairline(QPointF(0, y), QPointF(tableWidth_, y), kRuleColour);
    }

    // The trailer, kept on one page when it fits on one: the totals in bold under their columns
    // with "Totais" in the first column that has none, each other total as its field's name and
    // its sum, the notes in italics.
    void paintTrailer(const std::vector<TrailerLine>& lines) {
        if (lines.empty()) return;
        if (lines.size() <= rowsPerPage_ && linesOnPage_ + lines.size() > rowsPerPage_)
            linesOnPage_ = rowsPerPage_;  // the whole block on the next page
        qreal labelWidth = 0;
        qreal amountWidth = 0;
        for (const TrailerLine& line : lines) {
            if (line.kind != TrailerLine::FieldTotal) continue;
            labelWidth = std::max(labelWidth, headingMetrics_.horizontalAdvance(line.label));
            amountWidth = std::max(amountWidth, cellMetrics_.horizontalAdvance(line.amount));
        }
        const Column label{QString(), CellFormat::Text, 0, 0, labelWidth + 2 * padding_, {}};
        const Column amount{QString(),   CellFormat::Money,          0,
                            label.width, amountWidth + 4 * padding_, {}};
        for (const TrailerLine& line : lines) {
            nextLine();
            const qreal top = lineTop();
            switch (line.kind) {
                case TrailerLine::Blank:
                    break;
                case TrailerLine::ColumnTotals:
                    paintColumnTotals(top, line.amounts);
                    break;
                case TrailerLine::FieldTotal:
                    paintText(line.label, label, top, headingTexts_, headingMetrics_);
                    paintText(line.amount, amount, top, cellTexts_, cellMetrics_);
                    break;
                case TrailerLine::Note:
                    drawText(noteTexts_, line.label, padding_, baseline(top, cellMetrics_));
                    break;
            }
            ++linesOnPage_;
        }
    }

    void paintColumnTotals(qreal top, const std::vector<QString>& amounts) {
        canvas_.fill(QRectF(0, top, tableWidth_, lineHeight_), kHeadingBackground);
        bool labelled = false;
        for (const Column& column : columns_) {
            if (column.total) {
                paintText(amounts[*column.total], column, top, headingTexts_, headingMetrics_);
            } else if (!labelled) {
                paintText(QStringLiteral("Totais"), column, top, headingTexts_, headingMetrics_);
                labelled = true;
            }
        }
        paintRule(top + lineHeight_);
    }

    QPagedPaintDevice& device_;
    PageCanvas& canvas_;
    const ReportDefinition& report_;
    QFont cellFont_;
    QFont headingFont_;
    QFont titleFont_;
    QFontMetricsF cellMetrics_;
    QFontMetricsF headingMetrics_;
    QFontMetricsF titleMetrics_;
    ShapedTexts cellTexts_;
    ShapedTexts headingTexts_;
    ShapedTexts titleTexts_;
    ShapedTexts noteTexts_;
    QString title_;
    QString info_;
    QString period_;
    QString printedAt_;
    std::vector<Column> columns_;
    bool painting_ = false;
    qreal padding_ = 0;
    qreal lineHeight_ = 0;
    qreal pageWidth_ = 0;
    qreal pageHeight_ = 0;
    qreal tableWidth_ = 0;
    qreal headingsTop_ = 0;
    qreal bodyTop_ = 0;
    qreal footerTop_ = 0;
    std::size_t rowsPerPage_ = 1;
    std::size_t pages_ = 1;
    std::size_t pageNumber_ = 1;
    std::size_t linesOnPage_ = 0;
    std::size_t rowsPainted_ = 0;
};

// True when the export goes on: no one to ask, or the one asked answers yes.
bool goOn(const Progress& progress, const ExportProgress& step) {
    return !progress || progress(step);
}

struct PaintResult {
    ExportSummary summary;
    bool rowsChanged;  // the file gained or lost rows between measuring and painting
};

PaintResult paint(QPagedPaintDevice& device, PageCanvas& canvas, engine::Driver& driver,
                  const ReportDefinition& report, const PageHeading& heading,
                  const Progress& progress, const Period& period) {
    const PaintResult cancelled{{Outcome::Cancelled, 0, 0}, false};
    // 1. Open the file and count its rows, then measure the columns over every row; the totals
    //    as measured widen their columns.
    ReportReader reader(driver, report, ReportReader::WithTotals, period);
    const std::size_t counted = reader.countRows();
    PagePainter pages(device, canvas, report, heading, period);
    Totals measuredTotals(report);
    while (!reader.atEnd()) {
        for (const ReportRow& row : reader.nextBatch()) {
            pages.measure(row);
            measuredTotals.add(row);
        }
        const std::size_t fileRows = std::max(counted, reader.rowsRead());
        if (!goOn(progress, {reader.rowsRead(), fileRows * (1 + kPaintSteps), false}))
            return cancelled;
    }
    // 2. Choose the orientation, place the columns, count the pages.
    const std::size_t measured = reader.rowsRead();
    const std::size_t listed = reader.rowsListed();
    pages.plan(listed, measuredTotals, reader.undatedRows());
    // 3. Paint every row again from the first, summing the totals as they pass.
    reader.rewind();
    const std::string refusal = "Não foi possível imprimir o relatório " + report.title +
                                ": a impressora ou o arquivo não aceitou as páginas";
    if (!pages.begin()) throw ExportError(refusal);
    Totals totals(report);
    while (!reader.atEnd()) {
        for (const ReportRow& row : reader.nextBatch()) {
            totals.add(row);
            pages.paintRow(row);
        }
        const ExportProgress step{measured + kPaintSteps * reader.rowsRead(),
                                  measured + kPaintSteps * std::max(measured, reader.rowsRead()),
                                  true};
        if (!goOn(progress, step)) return cancelled;
    }
    // 4. The totals and notes, and the last foot.
    if (!pages.finish(totals, reader.undatedRows())) throw ExportError(refusal);
    return {{Outcome::Written, reader.rowsListed(), reader.undatedRows()},
            reader.rowsListed() != listed || reader.rowsRead() != measured};
}

}  // namespace

PageHeading headingOf(const engine::AliasConfig& alias, const QDateTime& printedAt) {
    PageHeading heading{alias.name, printedAt, alias.company, ""};
    if (!alias.cnpj.empty()) {
        const std::optional<std::string> cnpj = cnpjOfText(alias.cnpj);
        if (!cnpj)
            throw ExportError("CNPJ \"" + alias.cnpj + "\" do alias \"" + alias.name + "\" em " +
                              engine::aliasConfigPath() +
                              " não tem 14 dígitos; escreva-o como 12.345.678/0001-95");
        heading.cnpj = *cnpj;
    }
    return heading;
}

ExportSummary paintReport(QPagedPaintDevice& device, engine::Driver& driver,
                          const ReportDefinition& report, const PageHeading& heading,
                          const Progress& progress, const Period& period) {
    PainterCanvas canvas(device);
    return paint(device, canvas, driver, report, heading, progress, period).summary;
}

ExportSummary writePdf(engine::Driver& driver, const ReportDefinition& report,
                       const std::string& path, const PageHeading& heading,
                       const Progress& progress, const Period& period) {
    // A file that gained or lost rows while it was read twice is painted again, so that
    // "Página N de M" counts the pages there are.
    for (int attempt = 1;; ++attempt) {
        ReplacingFile file(path);
        // The pages are laid out on a PDF writer that paints nothing: its page and its fonts'
        // metrics are those the report's own writer places the text by.
        QBuffer unused;
        QPdfWriter layoutDevice(&unused);
        layoutDevice.setPageSize(QPageSize(QPageSize::A4));
        PdfDocument document([&file](std::string_view bytes) { file.write(bytes); },
                             QString::fromStdString(report.title), QStringLiteral("QUORVANE"));
        PdfCanvas canvas(document, layoutDevice);
        const PaintResult result =
            paint(layoutDevice, canvas, driver, report, heading, progress, period);
        if (result.summary.outcome == Outcome::Cancelled) return result.summary;
        if (result.rowsChanged && attempt < kPdfAttempts) continue;
        file.commit();
        return result.summary;
    }
}

}  // namespace reports
