#pragma once

// A view built as the window declares it, for tests and fuzz targets that work without the window.

#include <memory>
#include <stdexcept>
#include <string>

#include "data/schema.h"
#include "data/table.h"

namespace test_support {

// A closed view named `name` ("Table1") with the file and the fields the window declares.
inline std::unique_ptr<data::Table> declaredView(const std::string& name) {
    for (const data::ViewDeclaration& view : data::viewDeclarations()) {
        if (view.name == name)
            return std::make_unique<data::Table>(view.name, view.fileName, view.fields);
    }
    throw std::logic_error("no view " + name);
}

}  // namespace test_support
