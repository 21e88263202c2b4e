// What a driver that cannot copy or replace its files answers, and what a table file does
// without a statement of its own for it.

#include "engine/driver.h"

namespace engine {

namespace {

[[noreturn]] void refuse(const Driver& driver, const char* what) {
    throw EngineError(ErrorKind::Other,
                      std::string(what) + " não é possível neste alias: " + driver.location());
}

}  // namespace

Row TableFile::insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                            const std::vector<Value>& values) {
    return insert(currentKey(beforeId, beforeKey), values);
}

std::string TableFile::currentKey(std::int64_t id, const std::string& lastKnown) {
    const std::optional<Row> row = readRow(id);
    return row ? row->orderKey : lastKnown;
}

void Driver::copyFilesAtOneMoment(const std::vector<std::string>&, const std::string&) {
    refuse(*this, "Copiar os arquivos de tabela");
}

FileCheck Driver::checkFile(const std::string&, PageCheck) {
    refuse(*this, "Verificar um arquivo de tabela");
}

void Driver::replaceFiles(const std::vector<FileReplacement>&) {
    refuse(*this, "Substituir os arquivos de tabela");
}

}  // namespace engine
