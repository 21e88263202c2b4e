/*
 * Gives report tests a folder to write into, readers that turn the files found there into plain
 * values, and an in-memory engine to report from. The PDF readers run poppler's command-line tools
 * through one helper and pick their answers out of the printed text, so those tools must be
 * installed. The engine side is a driver that owns the tables and hands out file objects that
 * refer to them: rows enter through the driver, and reads through a file pass the driver's hook
 * before they look at the rows.
 */
#include "report_fixture.h"

#include <QDir>
#include <QProcess>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "data/regional.h"
#include "data/schema.h"
#include "engine/alias.h"

void ReportTest::SetUp() {
    FormFixture::SetUp();
    ASSERT_TRUE(output_.isValid());
    driver_ = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", aliasDirectory()});
}

void ReportTest::TearDown() {
    // Regional settings outlive a test, so they go back to their defaults here; otherwise a test
    // that changed the separators would alter the numbers of the next one.
    data::setRegionalSettings(data::RegionalSettings{});
    FormFixture::TearDown();
}

std::string ReportTest::outputPath(const std::string& name) const {
    return QDir(output_.path()).filePath(QString::fromStdString(name)).toStdString();
}

std::vector<std::string> ReportTest::outputFiles() const {
    std::vector<std::string> names;
    const QDir folder(output_.path());
    // Folders are listed too, so a stray subfolder shows up in a test that expects an exact set of
    // names.
    for (const QString& name : folder.entryList(
             QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream content;
    // Inserting from a stream that did not open adds no characters, which is how an unreadable
    // file comes out as an empty string.
    content << input.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t at = 0;
    // Captures the position by reference, so the message gives the offset, counted from 0, at
    // which parsing stood when the rule broke.
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error(what + " at byte " + std::to_string(at));
    };
    while (at < text.size()) {
        // One field: quoted, or plain up to the next ";" or CR.
        field.clear();
        if (text[at] == '"') {
            ++at;
            for (;;) {
                if (at >= text.size()) fail("unterminated quoted field");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
        } else {
            while (at < text.size() && text[at] != ';' && text[at] != '\r') {
                if (text[at] == '"' || text[at] == '\n')
                    fail("quote or line feed in a plain field");
                field += text[at++];
            }
        }
        // Both kinds of field end here, empty ones included. The text a;"b""c" with CR LF after it
        // gives one record of two fields, a and b"c, and a blank line gives a record of one empty
        // field.
        record.push_back(field);
        if (at < text.size() && text[at] == ';') {
            ++at;
            continue;
        }
        // After a field only ";" or CR LF may follow, so text after a closing quote, a lone CR and
        // a last record without its line end all fail here.
        if (text.compare(at, 2, "\r\n") != 0) fail("record not ended by CR LF");
        at += 2;
        records.push_back(record);
        record.clear();
    }
    return records;
}

namespace {

std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait is in milliseconds, two minutes in all. It also returns false when the program
    // could not be started, so a missing tool throws just as a failing one does.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput().toStdString();
}

}  // namespace

std::string pdfText(const std::string& path, int page) {
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    arguments << QString::fromStdString(path) << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), arguments);
}

std::vector<PdfWord> pdfWords(const std::string& path) {
    const std::string boxes =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QString::fromStdString(path), QStringLiteral("-")});
    // The groups are left, top, right, bottom and then the text. The text is taken as printed, so
    // character entities in it stay undecoded.
    static const std::regex kWord(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
        "yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    int page = 0;
    std::size_t at = 0;
    for (;;) {
        // Each pass scans the stretch up to the next page tag. The first stretch is the heading
        // before any page, scanned as page 0, and the count rises as each tag is passed, so words
        // after the first tag get page 1.
        const std::size_t nextPage = boxes.find("<page ", at);
        const std::size_t end = nextPage == std::string::npos ? boxes.size() : nextPage;
        for (auto word = std::sregex_iterator(boxes.begin() + static_cast<long>(at),
                                              boxes.begin() + static_cast<long>(end), kWord);
             word != std::sregex_iterator(); ++word)
            words.push_back({(*word)[5].str(), page, std::stod((*word)[1].str()),
                             std::stod((*word)[2].str()), std::stod((*word)[3].str()),
                             std::stod((*word)[4].str())});
        if (nextPage == std::string::npos) break;
        ++page;
        // Stepping one past the tag's start keeps the next search from finding the same tag again
        // and looping forever.
        at = nextPage + 1;
    }
    return words;
}

std::string pdfInfo(const std::string& path, const std::string& field) {
    std::istringstream lines(run(QStringLiteral("pdfinfo"), {QString::fromStdString(path)}));
    std::string line;
    while (std::getline(lines, line)) {
        // The colon is part of the comparison, so asking for "Page" does not match the line
        // "Pages:". The first line that matches gives the answer.
        if (line.rfind(field + ":", 0) != 0) continue;
        const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
        return value == std::string::npos ? "" : line.substr(value);
    }
    return "";
}

// --- The in-memory engine ---------------------------------------------------------------------

struct MemoryDriver::Table {
    std::vector<engine::ColumnSpec> columns;
    std::vector<std::vector<engine::Value>> rows;
};

namespace {

// Row keys are their places, zero-padded so that they compare as the rows stand.
std::string keyOf(std::size_t place) {
    std::string digits = std::to_string(place);
    // Place 7 becomes 000000000007. A place of more than 12 digits would make the padding length
    // wrap around.
    return std::string(12 - digits.size(), '0') + digits;
}

// Holds a reference to the driver's table, not a copy, so rows appended after opening are seen.
// The driver must outlive it, and the table must not be created anew while it is in use.
class MemoryFile : public engine::TableFile {
public:
    MemoryFile(MemoryDriver::Table& table, std::function<void()> beforeRead)
        : table_(table), beforeRead_(std::move(beforeRead)) {}

    const std::vector<engine::ColumnSpec>& columns() const override { return table_.columns; }

    std::vector<engine::Row> readForward(const std::optional<std::string>& afterKey,
                                         std::size_t limit) override {
        // Runs before the size of the table is looked at, so rows the hook appends can already be
        // part of this window.
        beforeRead_();
        std::vector<engine::Row> rows;
        // The key is turned back into a place and reading starts one after it: after 000000000004
        // with a limit of 2, places 5 and 6 come back as row numbers 6 and 7. Without a key
        // reading starts at place 0, and past the last row the window is empty.
        for (std::size_t place = afterKey ? std::stoul(*afterKey) + 1 : 0;
             place < table_.rows.size() && rows.size() < limit; ++place)
            rows.push_back(
                {static_cast<std::int64_t>(place + 1), keyOf(place), table_.rows[place]});
        return rows;
    }

    std::vector<engine::Row> readBackward(const std::optional<std::string>&, std::size_t) override {
        throw std::logic_error("reports read forward only");
    }
    std::optional<engine::Row> findForward(const std::optional<std::string>&, std::size_t,
                                           const std::string&) override {
        throw std::logic_error("reports do not search");
    }
    std::optional<engine::Row> readRow(std::int64_t) override {
        throw std::logic_error("reports read windows of rows");
    }
    // A row's key is its place, and no row here is ever given another.
    std::string currentKey(std::int64_t, const std::string& lastKnown) override {
        return lastKnown;
    }
    engine::Row insert(const std::optional<std::string>&,
                       const std::vector<engine::Value>&) override {
        throw std::logic_error("reports write no rows");
    }
    engine::Row update(std::int64_t, const std::vector<engine::FieldChange>&) override {
        throw std::logic_error("reports write no rows");
    }
    void remove(std::int64_t) override { throw std::logic_error("reports write no rows"); }

private:
    MemoryDriver::Table& table_;
    std::function<void()> beforeRead_;
};

}  // namespace

MemoryDriver::MemoryDriver() {
    for (const engine::TableSchema& schema : data::tableSchemas()) create(schema);
}

// Defined here because destroying the map's tables needs the full Table type, which the header
// only declares.
MemoryDriver::~MemoryDriver() = default;

MemoryDriver::Table& MemoryDriver::table(const std::string& fileName) {
    for (auto& [name, table] : tables_)
        if (data::sameFileName(name, fileName)) return *table;
    throw engine::EngineError(engine::ErrorKind::Missing, "no file " + fileName);
}

void MemoryDriver::append(const std::string& fileName, const StoredRow& row) {
    Table& target = table(fileName);
    std::vector<engine::Value> values;
    for (const engine::ColumnSpec& column : target.columns) {
        // Values follow the order of the columns, not of the given row. A column the row lacks
        // gets a default value, and a name that is no column is ignored.
        auto found = row.find(column.name);
        values.push_back(found == row.end() ? engine::Value{} : found->second);
    }
    target.rows.push_back(std::move(values));
}

bool MemoryDriver::exists(const std::string& fileName) {
    for (auto& [name, table] : tables_)
        if (data::sameFileName(name, fileName)) return true;
    return false;
}

std::unique_ptr<engine::TableFile> MemoryDriver::open(const std::string& fileName) {
    // The count is shared by every file opened from this driver and is 1 at the first read. The
    // hook is looked up at each read, so a test may set it after opening the file.
    return std::make_unique<MemoryFile>(table(fileName), [this] {
        ++reads_;
        if (beforeRead) beforeRead(reads_);
    });
}

engine::Creation MemoryDriver::create(const engine::TableSchema& schema) {
    auto table = std::make_unique<Table>();
    table->columns = schema.columns;
    // Creating a file under the same name again replaces its table and drops the rows it held.
    tables_[schema.fileName] = std::move(table);
    return engine::Creation::Made;
}
