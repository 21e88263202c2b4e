#include "reports/paged/page_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <optional>

#include "data/numbers.h"
#include "reports/output_file.h"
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

const QString kFontFamily = QStringLiteral("DejaVu Sans");
const QColor kHeadingBackground(232, 232, 255);  // the report grids' title row
const QColor kRuleColour(190, 190, 200);

QFont fontOf(qreal points, bool bold) {
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A field's display text on one line: line breaks and tabs inside a name become blanks.
QString cellText(const engine::Value& value, data::FieldKind kind) {
    QString text = QString::fromStdString(data::displayTextOf(value, kind));
    for (QChar& character : text) {
        if (character == u'\n' || character == u'\r' || character == u'\t') character = u' ';
    }
    return text;
}

// Cell texts shaped once and remembered with their widths: a report repeats its dates, names and
// amounts, and shaping a text is most of the cost of measuring and painting it. Holds a bounded
// number of them, so memory stays flat.
class ShapedTexts {
public:
    struct Shaped {
        QList<QGlyphRun> glyphs;  // placed with the text's top left at 0, 0
        qreal width = 0;
    };

    ShapedTexts(const QFont& font, QPaintDevice& device) : font_(font), device_(device) {}

    const Shaped& of(const QString& text) {
        const auto found = texts_.constFind(text);
        if (found != texts_.constEnd()) return *found;
        if (texts_.size() >= kRemembered) texts_.clear();
        QTextLayout layout(text, font_, &device_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return *texts_.insert(text, {layout.glyphRuns(), line.naturalTextWidth()});
    }

private:
    static constexpr qsizetype kRemembered = 4096;
    QFont font_;
    QPaintDevice& device_;
    QHash<QString, Shaped> texts_;
};

struct Column {
    QString heading;
    data::FieldKind kind;
    qreal natural = 0;  // widest heading or cell, padding included
    qreal left = 0;
    qreal width = 0;
    bool alignRight() const { return kind != data::FieldKind::String; }
};

// The pages of one report: measured from its rows first, then painted row by row.
class PagePainter {
public:
    PagePainter(QPagedPaintDevice& device, const ReportDefinition& report,
                const PageHeading& heading)
        : device_(device),
          report_(report),
          cellFont_(fontOf(kCellPoints, false)),
          headingFont_(fontOf(kCellPoints, true)),
          titleFont_(fontOf(kTitlePoints, true)),
          cellMetrics_(cellFont_, &device),
          headingMetrics_(headingFont_, &device),
          titleMetrics_(titleFont_, &device),
          cellTexts_(cellFont_, device) {
        padding_ = cellMetrics_.horizontalAdvance(QLatin1Char('0')) * 0.8;
        lineHeight_ = cellMetrics_.height() * kLineSpacing;
        for (const data::FieldDecl& field : report.columns) {
            Column& column = columns_.emplace_back();
            column.heading = QString::fromStdString(field.name);
            column.kind = field.kind;
            column.natural = headingMetrics_.horizontalAdvance(column.heading) + 2 * padding_;
        }
        info_ = QStringLiteral("Alias: %1").arg(QString::fromStdString(heading.alias));
        printedAt_ = QStringLiteral("Impresso em %1")
                         .arg(heading.printedAt.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")));
        title_ = QString::fromStdString(report.title);
    }

    // Pages left unfinished, by a cancel or a failure, are abandoned: a printer drops the job.
    ~PagePainter() {
        if (!painter_.isActive()) return;
        if (auto* printer = dynamic_cast<QPrinter*>(&device_)) printer->abort();
        painter_.end();
    }
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    // Widens the columns to the row's texts.
    void measure(const ReportRow& row) {
        for (std::size_t index = 0; index < columns_.size(); ++index) {
            Column& column = columns_[index];
            const qreal width = cellTexts_.of(cellText(row.cells[index], column.kind)).width;
            column.natural = std::max(column.natural, width + 2 * padding_);
        }
    }

    // Chooses the orientation and places the columns for `rows` rows; counts the pages.
    void plan(std::size_t rows) {
        plannedRows_ = rows;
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
        bodyTop_ = headingsTop_ + lineHeight_;
        footerTop_ = pageHeight_ - lineHeight_;
        rowsPerPage_ = std::max<std::size_t>(
            1, static_cast<std::size_t>((footerTop_ - lineHeight_ * 0.5 - bodyTop_) / lineHeight_));

        // The lines after the rows: a blank line, "Totais" and one line per total, kept on one
        // page when they fit on one.
        const std::size_t lines = std::max<std::size_t>(rows, 1);
        pages_ = (lines + rowsPerPage_ - 1) / rowsPerPage_;
        const std::size_t usedOnLast = lines - (pages_ - 1) * rowsPerPage_;
        const std::size_t totalsLines = totalsLineCount();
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
        if (!painter_.begin(&device_)) return false;
        startPage();
        return true;
    }

    void paintRow(const ReportRow& row) {
        nextLine();
        const qreal top = lineTop();
        painter_.setFont(cellFont_);
        for (std::size_t index = 0; index < columns_.size(); ++index)
            paintCell(cellText(row.cells[index], columns_[index].kind), columns_[index], top);
        paintRule(top + lineHeight_);
        ++linesOnPage_;
        ++rowsPainted_;
    }

    // The line for a report without rows, the totals, the last page's foot; ends the painting.
    // False when the device refused the pages.
    bool finish(const Totals& totals) {
        if (rowsPainted_ == 0) {
            nextLine();
            QFont font = cellFont_;
            font.setItalic(true);
            painter_.setFont(font);
            painter_.drawText(QPointF(padding_, baseline(lineTop(), cellMetrics_)),
                              QStringLiteral("Nenhum registro."));
            ++linesOnPage_;
        }
        if (totals.size() > 0) paintTotals(totals);
        paintFooter();
        return painter_.end();
    }

    std::size_t plannedRows() const { return plannedRows_; }
    std::size_t rowsPainted() const { return rowsPainted_; }

private:
    std::size_t totalsLineCount() const {
        return report_.totals.empty() ? 0 : report_.totals.size() + 2;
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
        device_.newPage();
        ++pageNumber_;
        startPage();
    }

    void startPage() {
        linesOnPage_ = 0;
        painter_.setPen(Qt::black);
        painter_.setFont(titleFont_);
        painter_.drawText(QPointF(0, titleMetrics_.ascent()), title_);
        const qreal infoTop = titleMetrics_.height() * 1.15;
        painter_.setFont(cellFont_);
        painter_.drawText(QPointF(0, baseline(infoTop, cellMetrics_)), info_);
        painter_.drawText(QPointF(pageWidth_ - cellMetrics_.horizontalAdvance(printedAt_),
                                  baseline(infoTop, cellMetrics_)),
                          printedAt_);
        painter_.fillRect(QRectF(0, headingsTop_, tableWidth_, lineHeight_), kHeadingBackground);
        for (const Column& column : columns_)
            paintText(column.heading, column, headingsTop_, headingFont_, headingMetrics_);
        paintRule(headingsTop_ + lineHeight_);
    }

    void paintFooter() {
        const QString text =
            QStringLiteral("Página %1 de %2").arg(pageNumber_).arg(std::max(pages_, pageNumber_));
        painter_.setFont(cellFont_);
        painter_.setPen(Qt::black);
        painter_.drawText(QPointF(pageWidth_ - cellMetrics_.horizontalAdvance(text),
                                  baseline(footerTop_, cellMetrics_)),
                          text);
    }

    // A cell's text in the cell font, cut with "…" when wider than its column.
    void paintCell(const QString& text, const Column& column, qreal top) {
        if (text.isEmpty()) return;
        const qreal room = column.width - 2 * padding_;
        const ShapedTexts::Shaped* shaped = &cellTexts_.of(text);
        if (shaped->width > room)
            shaped = &cellTexts_.of(cellMetrics_.elidedText(text, Qt::ElideRight, room));
        const qreal x = column.alignRight() ? column.left + column.width - padding_ - shaped->width
                                            : column.left + padding_;
        const QPointF topLeft(x, baseline(top, cellMetrics_) - cellMetrics_.ascent());
        for (const QGlyphRun& glyphs : shaped->glyphs) painter_.drawGlyphRun(topLeft, glyphs);
    }

    void paintText(const QString& text, const Column& column, qreal top, const QFont& font,
                   const QFontMetricsF& metrics) {
        if (text.isEmpty()) return;
        painter_.setFont(font);
        const qreal x = column.alignRight() ? column.left + column.width - padding_ -
                                                  metrics.horizontalAdvance(text)
                                            : column.left + padding_;
        painter_.drawText(QPointF(x, baseline(top, metrics)), text);
    }

    void paintRule(qreal y) {
        painter_.setPen(QPen(kRuleColour, 0));
        painter_.drawLine(QPointF(0, y), QPointF(tableWidth_, y));
        painter_.setPen(Qt::black);
    }

    // "Totais", then each total field's name and its sum in the currency format.
    void paintTotals(const Totals& totals) {
        const std::size_t lines = totalsLineCount();
        if (lines <= rowsPerPage_ && linesOnPage_ + lines > rowsPerPage_)
            linesOnPage_ = rowsPerPage_;  // the whole block on the next page
        std::vector<QString> labels;
        std::vector<QString> amounts;
        qreal labelWidth = 0;
        qreal amountWidth = 0;
        for (std::size_t index = 0; index < totals.size(); ++index) {
            labels.push_back(QString::fromStdString(report_.totals[index]));
            amounts.push_back(QString::fromStdString(data::formatCurrency(totals.value(index))));
            labelWidth = std::max(labelWidth, headingMetrics_.horizontalAdvance(labels.back()));
            amountWidth = std::max(amountWidth, cellMetrics_.horizontalAdvance(amounts.back()));
        }
        const Column label{QString(), data::FieldKind::String, 0, 0, labelWidth + 2 * padding_};
        const Column amount{QString(), data::FieldKind::Currency, 0, label.width,
                            amountWidth + 4 * padding_};
        nextLine();
        ++linesOnPage_;  // a blank line after the rows
        nextLine();
        paintText(QStringLiteral("Totais"), label, lineTop(), headingFont_, headingMetrics_);
        ++linesOnPage_;
        for (std::size_t index = 0; index < totals.size(); ++index) {
            nextLine();
            paintText(labels[index], label, lineTop(), headingFont_, headingMetrics_);
            paintText(amounts[index], amount, lineTop(), cellFont_, cellMetrics_);
            ++linesOnPage_;
        }
    }

    QPagedPaintDevice& device_;
    const ReportDefinition& report_;
    QFont cellFont_;
    QFont headingFont_;
    QFont titleFont_;
    QFontMetricsF cellMetrics_;
    QFontMetricsF headingMetrics_;
    QFontMetricsF titleMetrics_;
    ShapedTexts cellTexts_;
    QString title_;
    QString info_;
    QString printedAt_;
    std::vector<Column> columns_;
    QPainter painter_;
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
    std::size_t plannedRows_ = 0;
    std::size_t rowsPainted_ = 0;
};

// True when the export goes on: no one to ask, or the one asked answers yes.
bool goOn(const Progress& progress, std::size_t done, std::size_t total) {
    return !progress || progress(done, total);
}

// The PDF writer's output into a replacing file. A write fault is kept, not thrown through Qt's
// code, and raised once the painting is over.
class ReplacingFileDevice : public QIODevice {
public:
    explicit ReplacingFileDevice(ReplacingFile& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    bool failed() const { return fault_.has_value(); }
    void raiseFault() const {
        if (fault_) throw *fault_;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (fault_) return -1;
        try {
            file_.write(std::string_view(data, static_cast<std::size_t>(length)));
        } catch (const ExportError& error) {
            fault_ = error;
            return -1;
        }
        return length;
    }

private:
    ReplacingFile& file_;
    std::optional<ExportError> fault_;
};

struct PaintResult {
    Outcome outcome;
    bool rowsChanged;  // the file gained or lost rows between measuring and painting
};

PaintResult paint(QPagedPaintDevice& device, engine::Driver& driver, const ReportDefinition& report,
                  const PageHeading& heading, const Progress& progress) {
    // 1. Open the file, and measure the columns over every row.
    ReportReader reader(driver, report, ReportReader::WithTotals);
    PagePainter pages(device, report, heading);
    for (;;) {
        const std::vector<ReportRow>& batch = reader.nextBatch();
        if (batch.empty()) break;
        for (const ReportRow& row : batch) pages.measure(row);
        if (!goOn(progress, reader.rowsRead(), 0)) return {Outcome::Cancelled, false};
    }
    // 2. Choose the orientation, place the columns, count the pages.
    pages.plan(reader.rowsRead());
    // 3. Paint every row again from the first, summing the totals as they pass.
    reader.rewind();
    const std::string refusal = "Não foi possível imprimir o relatório " + report.title +
                                ": a impressora ou o arquivo não aceitou as páginas";
    if (!pages.begin()) throw ExportError(refusal);
    Totals totals(report);
    for (;;) {
        const std::vector<ReportRow>& batch = reader.nextBatch();
        if (batch.empty()) break;
        for (const ReportRow& row : batch) {
            totals.add(row);
            pages.paintRow(row);
        }
        if (!goOn(progress, reader.rowsRead(), std::max(pages.plannedRows(), reader.rowsRead())))
            return {Outcome::Cancelled, false};
    }
    // 4. The totals and the last foot.
    if (!pages.finish(totals)) throw ExportError(refusal);
    return {Outcome::Written, pages.rowsPainted() != pages.plannedRows()};
}

}  // namespace

Outcome paintReport(QPagedPaintDevice& device, engine::Driver& driver,
                    const ReportDefinition& report, const PageHeading& heading,
                    const Progress& progress) {
    return paint(device, driver, report, heading, progress).outcome;
}

Outcome writePdf(engine::Driver& driver, const ReportDefinition& report, const std::string& path,
                 const PageHeading& heading, const Progress& progress) {
    // A file that gained or lost rows while it was read twice is painted again, so that
    // "Página N de M" counts the pages there are.
    for (int attempt = 1;; ++attempt) {
        ReplacingFile file(path);
        ReplacingFileDevice output(file);
        QPdfWriter writer(&output);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QString::fromStdString(report.title));
        writer.setCreator(QStringLiteral("QUORVANE"));
        const Progress stopOnFault = [&](std::size_t done, std::size_t total) {
            return !output.failed() && goOn(progress, done, total);
        };
        const PaintResult result = paint(writer, driver, report, heading, stopOnFault);
        output.raiseFault();
        if (result.outcome == Outcome::Cancelled) return Outcome::Cancelled;
        if (result.rowsChanged && attempt < kPdfAttempts) continue;
        file.commit();
        return Outcome::Written;
    }
}

}  // namespace reports
