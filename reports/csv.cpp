/*
 * Streams a report to a semicolon-separated file. Rows come from the reader in batches, each cell
 * becomes a field by its column's format, and each finished line goes to a temporary file that
 * replaces the target only at commit. Escaping has two layers, the spreadsheet formula inside and
 * the CSV quoting outside, and must be applied in that order.
 */
#include "reports/csv.h"

#include <algorithm>

#include "data/numbers.h"
#include "reports/output_file.h"
#include "reports/reader.h"

namespace reports {

namespace {

// The search set in quoted() names this character too; change both together, or fields holding the
// separator would split.
constexpr char kSeparator = ';';
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kCentDecimals = 2;

// Only texts are tested: csvField sends numbers another way, so a negative amount keeps its minus
// sign and stays a number.
bool startsLikeFormula(const std::string& text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

std::string quoted(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string field = "\"";
    for (char character : text) {
        if (character == '"') field += '"';
        field += character;
    }
    return field + "\"";
}

// The formula ="text": a spreadsheet shows the text as it stands, never as a number or a formula.
std::string asTextFormula(const std::string& text) {
    // Quotes are doubled once for the formula and again by quoted() for the CSV: 00123 becomes
    // ="00123" and is written "=""00123""".
    std::string formula = "=\"";
    for (char character : text) {
        if (character == '"') formula += '"';
        formula += character;
    }
    return quoted(formula + "\"");
}

std::string textField(std::string text) {
    // For a text of blanks alone the search gives npos, which plus 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return startsLikeFormula(text) ? asTextFormula(text) : quoted(text);
}

void writeLine(ReplacingFile& file, const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) line += kSeparator;
        line += fields[index];
    }
    line += kLineEnd;
    file.write(line);
}

}  // namespace

std::string csvField(const engine::Value& value, CellFormat format) {
    if (const std::string* text = std::get_if<std::string>(&value)) return textField(*text);
    const double* number = std::get_if<double>(&value);
    if (!number) return "";
    std::optional<std::string> keptAsText;
    if (format == CellFormat::Cnpj) keptAsText = cnpjOfNumber(*number);
    if (format == CellFormat::Digits) keptAsText = digitsOfNumber(*number);
    // A number that does not fit its CNPJ or digits format has no text here and goes out as a
    // plain number below.
    if (keptAsText) return asTextFormula(*keptAsText);
    if (format == CellFormat::Money) return data::formatFixed(*number, kCentDecimals, U',');
    return data::formatGeneral(*number, U',');
}

ExportSummary writeCsv(engine::Driver& driver, const ReportDefinition& report,
                       const std::string& path, const Progress& progress, const Period& period) {
    // 1. Open the report's file and count its rows, then the temporary output beside `path`.
    ReportReader reader(driver, report, ReportReader::ColumnsOnly, period);
    // Opening and counting come before the output is created, so a failure here makes no temporary
    // file.
    const std::size_t counted = reader.countRows();
    ReplacingFile file(path);
    std::vector<CellFormat> formats;
    std::vector<std::string> fields;
    for (const data::FieldDecl& field : report.columns) {
        formats.push_back(cellFormatOf(field));
        // This also sizes the vector that every row then overwrites by index.
        fields.push_back(quoted(field.name));
    }
    // 2. The byte-order mark and the heading line.
    file.write(kByteOrderMark);
    writeLine(file, fields);
    // 3. The rows, a batch at a time; a cancel drops the temporary file.
    while (!reader.atEnd()) {
        for (const ReportRow& row : reader.nextBatch()) {
            for (std::size_t index = 0; index < formats.size(); ++index)
                fields[index] = csvField(row.cells[index], formats[index]);
            writeLine(file, fields);
        }
        // Rows may be added after the count; taking the larger figure keeps the total from falling
        // below the rows done.
        const ExportProgress step{reader.rowsRead(), std::max(counted, reader.rowsRead()), false};
        // The last batch is reported as well, so a stop answered there still discards the complete
        // but uncommitted file.
        if (progress && !progress(step)) return {Outcome::Cancelled, 0, 0};
    }
    // 4. Put the complete file in its place.
    file.commit();
    return {Outcome::Written, reader.rowsListed(), reader.undatedRows()};
}

}  // namespace reports
