#pragma once

// Report tests: the temporary alias of the whole-program fixture with an output folder beside
// it, an engine that keeps files of many rows in memory, a strict RFC 4180 reader, and the text
// that poppler's tools read from a PDF.

#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "gui_support/form_fixture.h"

class ReportTest : public FormFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    engine::Driver& driver() { return *driver_; }
    // A path in the output folder.
    std::string outputPath(const std::string& name) const;
    // The names of every file in the output folder, hidden ones included, sorted.
    std::vector<std::string> outputFiles() const;

private:
    QTemporaryDir output_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Parses CSV by RFC 4180 with ";" between fields: every record ends in CR LF, a field is either
// plain (no quote, CR or LF in it) or quoted with inner quotes doubled. Throws
// std::runtime_error saying where the text breaks the rules.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

// The text pdftotext reads from page `page` (every page when 0), laid out as on the page.
std::string pdfText(const std::string& path, int page = 0);
// A word poppler reads from a PDF, with its page (from 1) and its box in points.
struct PdfWord {
    std::string text;
    int page;
    double left, top, right, bottom;
};
// Every word of the PDF at `path`, page by page in the order poppler reads them.
std::vector<PdfWord> pdfWords(const std::string& path);
// One field of pdfinfo's answer ("Pages", "Page size"), as it stands after the colon.
std::string pdfInfo(const std::string& path, const std::string& field);

// An engine that keeps the four table files in memory and stores rows only at the end: for
// files of many rows, and for files that change while they are read.
class MemoryDriver : public engine::Driver {
public:
    MemoryDriver();
    ~MemoryDriver() override;

    // Adds a row at the end of a file.
    void append(const std::string& fileName, const StoredRow& row);
    // Runs before every read of a window of rows, with the number of reads so far.
    std::function<void(int reads)> beforeRead;

    std::string location() const override { return "memória"; }
    bool exists(const std::string& fileName) override;
    std::unique_ptr<engine::TableFile> open(const std::string& fileName) override;
    engine::Creation create(const engine::TableSchema& schema) override;
    // The reports only read, and rows stored here stay stored: a unit of work is refused.
    void beginWork() override { throw engine::EngineError(engine::ErrorKind::Other, "no unit"); }
    void commitWork() override { throw engine::EngineError(engine::ErrorKind::Other, "no unit"); }
    void rollbackWork() noexcept override {}

    struct Table;

private:
    Table& table(const std::string& fileName);
    std::map<std::string, std::unique_ptr<Table>> tables_;
    int reads_ = 0;
};
