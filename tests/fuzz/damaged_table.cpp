// A real table file with a few bytes changed at random, checked as the admin tool checks it, then
// opened through the engine and one of the views the window declares over it, read and written:
// a clear refusal or a good open, never a crash, a sanitizer report or a hang, and a check that
// leaves the file as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/admin.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/table.h"
#include "engine/sqlite/sqlite_driver.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kFile = "tabela.db";

// Stores a few suppliers with their products, names with accents, empty fields and large values.
void storeRows(engine::Driver& driver) {
    auto file = driver.open(kFile);
    const auto& columns = file->columns();
    for (int number = 0; number < 20; ++number) {
        std::vector<engine::Value> values(columns.size());
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (number % 7 == column % 7) continue;  // an empty field now and then
            if (columns[column].kind == engine::ColumnKind::Text)
                values[column] = "Fornecedor Ação " + std::to_string(number);
            else
                values[column] = number * 1234.5678 * (number % 2 ? 1 : -1e200);
        }
        file->insert(std::nullopt, values);
    }
}

// An alias directory holding the four table files, the suppliers' file with rows.
struct Alias {
    fuzz::AliasDirectory directory;
    std::string pristine;  // the bytes of the sound suppliers' file

    Alias() {
        {
            auto driver = engine::sqlite::openDriver(directory.string());
            std::ostringstream out;
            if (data::createTableFiles(*driver, out) != data::AdminOk)
                fuzz::fail("create", out.str());
            storeRows(*driver);
        }
        std::ifstream file(directory.path() / kFile, std::ios::binary);
        pristine.assign(std::istreambuf_iterator<char>(file), {});
        if (pristine.empty()) fuzz::fail("the sound file is empty");
    }
};

// Runs one operation of a view; the refusals the program shows in its error box are fine.
template <typename Operation>
void refusedOrDone(Operation operation) {
    try {
        operation();
    } catch (const engine::EngineError&) {
    } catch (const data::Error&) {
    } catch (const std::exception& error) {
        fuzz::fail("an unexpected failure", error.what());
    }
}

// Reads every field of the current row in each of its texts.
void readRow(const data::Table& view) {
    for (const auto& field : view.fields()) {
        field->AsString();
        field->AsFloat();
        field->Text();
        field->DisplayText();
    }
}

void workThrough(engine::Driver& driver, const data::ViewDeclaration& declared) {
    data::Table view(declared.name, declared.fileName, declared.fields);
    refusedOrDone([&] { view.open(driver); });
    if (!view.active()) return;
    refusedOrDone([&] {
        for (int step = 0; step < 60 && !view.Eof(); ++step) {
            readRow(view);
            view.Next();
        }
    });
    refusedOrDone([&] {
        view.Last();
        for (int step = 0; step < 10 && !view.Bof(); ++step) {
            readRow(view);
            view.Prior();
        }
    });
    refusedOrDone([&] {
        view.Edit();
        view.fields().front()->setText("Alterado");
        view.Post();
    });
    refusedOrDone([&] { view.Cancel(); });
    refusedOrDone([&] {
        view.Append();
        for (const auto& field : view.fields()) field->setText("1");
        view.Post();
    });
    refusedOrDone([&] { view.Cancel(); });
    refusedOrDone([&] { view.Refresh(); });
    refusedOrDone([&] { view.First(); });
    refusedOrDone([&] { view.Delete(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const Alias sound;
    FuzzedDataProvider input(bytes, size);
    std::string damaged = sound.pristine;
    const int changes = input.ConsumeIntegralInRange(1, 8);
    for (int change = 0; change < changes && input.remaining_bytes() > 0; ++change) {
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, damaged.size() - 1);
        damaged[at] = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    }
    if (input.ConsumeBool())
        damaged.resize(input.ConsumeIntegralInRange<std::size_t>(0, damaged.size()));
    for (const char* leftOver : {"-wal", "-shm", "-journal"})
        fs::remove(sound.directory.path() / (kFile + leftOver));
    std::ofstream(sound.directory.path() / kFile, std::ios::binary | std::ios::trunc) << damaged;

    std::vector<const data::ViewDeclaration*> views;
    for (const data::ViewDeclaration& declared : data::viewDeclarations())
        if (data::sameFileName(declared.fileName, kFile)) views.push_back(&declared);
    const auto* view = views[input.ConsumeIntegralInRange<std::size_t>(0, views.size() - 1)];
    auto driver = engine::sqlite::openDriver(sound.directory.string());
    const auto depth = input.ConsumeBool() ? engine::PageCheck::Full : engine::PageCheck::Quick;
    refusedOrDone([&] { driver->checkFile(kFile, depth); });
    {
        std::ifstream checked(sound.directory.path() / kFile, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(checked), {}) != damaged)
            fuzz::fail("the check changed the file");
    }
    workThrough(*driver, *view);
    return 0;
}
