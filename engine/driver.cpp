// What a driver that cannot copy or replace its files, or judge what they hold, answers.

#include "engine/driver.h"

namespace engine {

namespace {

[[noreturn]] void refuse(const Driver& driver, const char* what) {
    throw EngineError(ErrorKind::Other,
                      std::string(what) + " não é possível neste alias: " + driver.location());
}

}  // namespace

void Driver::copyFilesAtOneMoment(const std::vector<std::string>&, const std::string&) {
    refuse(*this, "Copiar os arquivos de tabela");
}

FileCheck Driver::checkFile(const std::string&, PageCheck) {
    refuse(*this, "Verificar um arquivo de tabela");
}

void Driver::declareSchema(const TableSchema&) {}

void Driver::replaceFiles(const std::vector<FileReplacement>&) {
    refuse(*this, "Substituir os arquivos de tabela");
}

}  // namespace engine
