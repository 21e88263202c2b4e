// What a driver that cannot copy or replace its files, keep side tables, judge what its files
// hold, or whose commits never end in doubt, answers, what a table file whose units lock every
// file from their start does for a lock of some rows, and what a table file does without a
// statement of its own for finding a row's key and reading on from it, or a way of its own to
// append many rows.

#include "engine/driver.h"

namespace engine {

namespace {

[[noreturn]] void refuse(const Driver& driver, const char* what) {
    throw EngineError(ErrorKind::Other,
                      std::string(what) + " não é possível neste alias: " + driver.location());
}

// Each row inserted as it comes, a write of its own or part of the unit of work.
class RowByRow : public RowAppender {
public:
    explicit RowByRow(TableFile& file) : file_(file) {}
    void append(const std::vector<Value>& values) override { file_.insert(std::nullopt, values); }
    void finish() override {}

private:
    TableFile& file_;
};

}  // namespace

std::unique_ptr<RowAppender> TableFile::appendRows() {
    return std::make_unique<RowByRow>(*this);
}

Row TableFile::insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                            const std::vector<Value>& values) {
    return insert(currentKey(beforeId, beforeKey), values);
}

std::string TableFile::currentKey(std::int64_t id, const std::string& lastKnown) {
    const std::optional<Row> row = readRow(id);
    return row ? row->orderKey : lastKnown;
}

std::vector<Row> TableFile::readAfterRow(std::int64_t id, const std::string& lastKnown,
                                         std::size_t limit) {
    return readForward(currentKey(id, lastKnown), limit);
}

std::vector<Row> TableFile::readBeforeRow(std::int64_t id, const std::string& lastKnown,
                                          std::size_t limit) {
    return readBackward(currentKey(id, lastKnown), limit);
}

void TableFile::lockRowsHolding(std::size_t, const std::string&) {}

void Driver::copyFilesAtOneMoment(const std::vector<std::string>&, const std::string&) {
    refuse(*this, "Copiar os arquivos de tabela");
}

FileCheck Driver::checkFile(const std::string&, PageCheck) {
    refuse(*this, "Verificar um arquivo de tabela");
}

bool Driver::workStored(const std::string&) {
    refuse(*this, "Perguntar por uma gravação em dúvida");
}

void Driver::declareSchema(const TableSchema&) {}

std::unique_ptr<TableFile> Driver::openSideTable(const std::string&, const SideTable&, bool) {
    refuse(*this, "Abrir uma tabela auxiliar");
}

void Driver::replaceFiles(const std::vector<FileReplacement>&) {
    refuse(*this, "Substituir os arquivos de tabela");
}

}  // namespace engine
