/*
 * Creates and checks the table files listed by tableSchemas(), writing its report in Portuguese to
 * the given stream and folding the outcome of every file into one AdminStatus. Both entry points
 * declare the schemas to the driver before touching a file, then walk the list with the try block
 * inside the loop, so an engine error on one file is reported and the next ones are still handled.
 * Creation asks leftHalfMade() about a file that already exists, while checking hands the columns
 * reported by the driver to fieldsSound(), which compares them with the declared views.
 */
#include "data/admin.h"

#include <string>

#include "data/schema.h"
#include "data/table.h"

namespace data {
namespace {

// True when the existing file was left half made by an interrupted create, which makes it
// again; otherwise says why it stays as it is.
bool leftHalfMade(engine::Driver& driver, const std::string& fileName, std::ostream& out,
                  AdminStatus& status) {
    try {
        driver.checkFile(fileName, engine::PageCheck::Quick);
        out << fileName << ": já existe, deixado como está\n";
    } catch (const engine::EngineError& error) {
        // Leaves status alone and prints nothing, because createTableFiles() goes on to make this
        // file again and prints its line.
        if (error.kind() == engine::ErrorKind::HalfMade) return true;
        out << fileName << ": já existe mas não pode ser usado, deixado como está: " << error.what()
            << '\n';
        status = AdminProblem;
    }
    return false;
}

// Prints what is wrong with each field the views declared over the file read; true when nothing.
bool fieldsSound(const std::string& fileName, const std::vector<engine::ColumnSpec>& columns,
                 std::ostream& out) {
    std::string viewNames;
    bool sound = true;
    for (const ViewDeclaration& view : viewDeclarations()) {
        if (!sameFileName(view.fileName, fileName)) continue;
        // The names are used only in the ok line: views A and B over one file give "ok (A, B)".
        viewNames += (viewNames.empty() ? "" : ", ") + view.name;
        for (const ViewError& problem : checkDeclaredFields(view.name, view.fields, columns)) {
            out << fileName << ": " << problem.what() << '\n';
            sound = false;
        }
    }
    if (sound) out << fileName << ": ok (" << viewNames << ")\n";
    return sound;
}

}  // namespace

AdminStatus createTableFiles(engine::Driver& driver, std::ostream& out) {
    declareTableSchemas(driver);
    AdminStatus status = AdminOk;
    int created = 0;
    for (const engine::TableSchema& schema : tableSchemas()) {
        try {
            if (driver.exists(schema.fileName) &&
                !leftHalfMade(driver, schema.fileName, out, status))
                continue;
            const engine::Creation creation = driver.create(schema);
            // Reached only when create() did not throw, so a failed file is not counted.
            ++created;
            out << schema.fileName
                << (creation == engine::Creation::Remade
                        ? ": criado de novo, uma criação interrompida o deixara pela metade,"
                        : ": criado")
                << " com " << schema.columns.size() << " campos\n";
        } catch (const engine::EngineError& error) {
            out << schema.fileName << ": " << error.what() << '\n';
            status = AdminProblem;
        }
    }
    // Both tests matter: when nothing was created because a file failed, its own line has told so,
    // and saying that every table exists could be false.
    if (created == 0 && status == AdminOk) {
        out << "Nada criado em " << driver.location() << ": todas as tabelas já existem\n";
        return AdminProblem;
    }
    if (status == AdminOk)
        out << "Criadas " << created << " tabelas em " << driver.location() << '\n';
    return status;
}

AdminStatus checkTableFiles(engine::Driver& driver, std::ostream& out, engine::PageCheck depth) {
    declareTableSchemas(driver);
    AdminStatus status = AdminOk;
    int present = 0;
    bool incomplete = false;  // a file is missing or left half made
    bool holdsRows = false;
    for (const engine::TableSchema& schema : tableSchemas()) {
        const std::string& fileName = schema.fileName;
        try {
            if (!driver.exists(fileName)) {
                out << fileName << ": não encontrado\n";
                incomplete = true;
                continue;
            }
            // Counted before checkFile() can throw, so a half made file is present too: one of
            // those and three absent files give 1, which selects "Nem todas" below instead of
            // "Nada existe".
            ++present;
            const engine::FileCheck checked = driver.checkFile(fileName, depth);
            // One file with rows is enough to turn a missing companion from an unfinished setup
            // into a problem.
            holdsRows = holdsRows || checked.rows > 0;
            if (!fieldsSound(fileName, checked.columns, out)) status = AdminProblem;
        } catch (const engine::EngineError& error) {
            out << fileName << ": " << error.what() << '\n';
            if (error.kind() == engine::ErrorKind::HalfMade)
                incomplete = true;
            else
                status = AdminProblem;
        }
    }
    // A problem outranks missing files; from here on, something is missing or half made and
    // nothing else is wrong.
    if (status != AdminOk || !incomplete) return status;
    if (holdsRows) {
        out << "Faltam tabelas em " << driver.location()
            << ", ao lado de outras que têm registros: restaure as que faltam de uma cópia de "
               "segurança, ou crie-as vazias com \"quorvane-db create\"\n";
        return AdminProblem;
    }
    if (present == 0)
        out << "Nada existe ainda em " << driver.location()
            << ": nenhuma das quatro tabelas; execute \"quorvane-db create\"\n";
    else
        out << "Nem todas as tabelas existem ainda em " << driver.location()
            << ", e nenhuma tem registros; execute \"quorvane-db create\" para terminar\n";
    return AdminNothingYet;
}

}  // namespace data
