#include "data/admin.h"

#include <algorithm>
#include <string>

#include "data/schema.h"
#include "data/table.h"

namespace data {

AdminStatus createTableFiles(engine::Driver& driver, std::ostream& out) {
    AdminStatus status = AdminOk;
    int created = 0;
    for (const engine::TableSchema& schema : tableSchemas()) {
        try {
            if (driver.exists(schema.fileName)) {
                out << schema.fileName << ": already exists, left untouched\n";
                continue;
            }
            driver.create(schema);
            ++created;
            out << schema.fileName << ": created with " << schema.columns.size() << " fields\n";
        } catch (const engine::EngineError& error) {
            out << schema.fileName << ": " << error.what() << '\n';
            status = AdminProblem;
        }
    }
    if (created == 0 && status == AdminOk) {
        out << "Nothing created in " << driver.location() << ": every table file exists\n";
        return AdminProblem;
    }
    if (status == AdminOk)
        out << "Created " << created << " table files in " << driver.location() << '\n';
    return status;
}

AdminStatus checkTableFiles(engine::Driver& driver, std::ostream& out) {
    std::vector<bool> present;
    try {
        for (const engine::TableSchema& schema : tableSchemas()) {
            present.push_back(driver.exists(schema.fileName));
        }
    } catch (const engine::EngineError& error) {
        out << error.what() << '\n';
        return AdminProblem;
    }
    if (std::find(present.begin(), present.end(), true) == present.end()) {
        out << "Nothing exists yet in " << driver.location()
            << ": none of the four table files; run \"quorvane-db create\"\n";
        return AdminNothingYet;
    }

    AdminStatus status = AdminOk;
    const std::vector<engine::TableSchema>& schemas = tableSchemas();
    for (std::size_t index = 0; index < schemas.size(); ++index) {
        const std::string& fileName = schemas[index].fileName;
        if (!present[index]) {
            out << fileName << ": missing\n";
            status = AdminProblem;
            continue;
        }
        std::unique_ptr<engine::TableFile> file;
        try {
            file = driver.open(fileName);
        } catch (const engine::EngineError& error) {
            out << fileName << ": " << error.what() << '\n';
            status = AdminProblem;
            continue;
        }
        std::string viewNames;
        bool sound = true;
        for (const ViewDeclaration& view : viewDeclarations()) {
            if (!sameFileName(view.fileName, fileName)) continue;
            viewNames += (viewNames.empty() ? "" : ", ") + view.name;
            for (const ViewError& problem :
                 checkDeclaredFields(view.name, view.fields, file->columns())) {
                out << fileName << ": " << problem.what() << '\n';
                sound = false;
            }
        }
        if (sound) {
            out << fileName << ": ok (" << viewNames << ")\n";
        } else {
            status = AdminProblem;
        }
    }
    return status;
}

}  // namespace data
