#include "reports/csv.h"

#include "data/numbers.h"
#include "reports/output_file.h"
#include "reports/reader.h"

namespace reports {

namespace {

constexpr char kSeparator = ';';
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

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

std::string textField(const std::string& stored) {
    const std::string text = startsLikeFormula(stored) ? "'" + stored : stored;
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char character : text) {
        if (character == '"') quoted += '"';
        quoted += character;
    }
    return quoted + "\"";
}

void writeLine(ReplacingFile& file, const std::vector<engine::Value>& values) {
    std::string line;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) line += kSeparator;
        line += csvField(values[index]);
    }
    line += kLineEnd;
    file.write(line);
}

}  // namespace

std::string csvField(const engine::Value& value) {
    if (const double* number = std::get_if<double>(&value))
        return data::formatGeneral(*number, U',');
    if (const std::string* text = std::get_if<std::string>(&value)) return textField(*text);
    return "";
}

Outcome writeCsv(engine::Driver& driver, const ReportDefinition& report, const std::string& path,
                 const Progress& progress) {
    // 1. Open the report's file, then the temporary output beside `path`.
    ReportReader reader(driver, report, ReportReader::ColumnsOnly);
    ReplacingFile file(path);
    // 2. The byte-order mark and the heading line.
    std::vector<engine::Value> headings;
    for (const data::FieldDecl& field : report.columns) headings.emplace_back(field.name);
    file.write(kByteOrderMark);
    writeLine(file, headings);
    // 3. The rows, a batch at a time; a cancel drops the temporary file.
    for (;;) {
        const std::vector<ReportRow>& batch = reader.nextBatch();
        if (batch.empty()) break;
        for (const ReportRow& row : batch) writeLine(file, row.cells);
        if (progress && !progress(reader.rowsRead(), 0)) return Outcome::Cancelled;
    }
    // 4. Put the complete file in its place.
    file.commit();
    return Outcome::Written;
}

}  // namespace reports
