/*
 * Gives tests a store to work on and doubles that observe what views do with it. A fixture sets
 * default regional settings, opens a driver on a new alias and creates the table files; tests then
 * fill and read those files through the engine itself, so results don't depend on the views under
 * test. To measure reading, a counting driver wraps another driver and hands out wrapped files
 * that all add to one counter. A recording link attaches to a data source in place of a control,
 * holding typed text until it is asked to write. The wrappers and the link keep references, so the
 * driver, counter and field they are given must outlive them.
 */
#pragma once

// Aliases with the four table files on each driver, views over them, and doubles for bound
// controls.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/admin.h"
#include "data/regional.h"
#include "data/schema.h"
#include "data/table.h"
#include "engine/sqlite/sqlite_driver.h"
#include "support/declared_view.h"
#include "support/test_store.h"

namespace data_test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the six trailing X characters in place, so the pattern must be a
        // writable string that ends in them; the finished name is read back from it afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvane-data-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The overload taking an error code reports a failed removal through it instead of
        // throwing, which inside a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, because the first copy destroyed would delete the directory under the other.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    std::string path() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using test_support::declaredView;

// Counts the rows a driver's files hand out, to show what a view reads.
class CountingFile : public engine::TableFile {
public:
    // Takes ownership of the file but only borrows the counter, which several files may share.
    CountingFile(std::unique_ptr<engine::TableFile> file, std::size_t& rowsRead)
        : file_(std::move(file)), rowsRead_(rowsRead) {}
    const std::vector<engine::ColumnSpec>& columns() const override { return file_->columns(); }
    std::vector<engine::Row> readForward(const std::optional<std::string>& afterKey,
                                         std::size_t limit) override {
        auto rows = file_->readForward(afterKey, limit);
        // Adds the rows that came back, not the limit: asking for 100 when 5 are left adds 5.
        rowsRead_ += rows.size();
        return rows;
    }
    std::vector<engine::Row> readBackward(const std::optional<std::string>& beforeKey,
                                          std::size_t limit) override {
        auto rows = file_->readBackward(beforeKey, limit);
        rowsRead_ += rows.size();
        return rows;
    }
    std::optional<engine::Row> findForward(const std::optional<std::string>& afterKey,
                                           std::size_t column, const std::string& text) override {
        auto row = file_->findForward(afterKey, column, text);
        // A hit adds one, however many rows the wrapped file passed over to reach it; a miss adds
        // nothing.
        if (row) ++rowsRead_;
        return row;
    }
    std::optional<engine::Row> readRow(std::int64_t id) override {
        auto row = file_->readRow(id);
        if (row) ++rowsRead_;
        return row;
    }
    // The row that a write returns is not counted, so the counter shows reading alone; keys and
    // places are left out too.
    engine::Row insert(const std::optional<std::string>& beforeKey,
                       const std::vector<engine::Value>& values) override {
        return file_->insert(beforeKey, values);
    }
    engine::Row insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                             const std::vector<engine::Value>& values) override {
        return file_->insertBefore(beforeId, beforeKey, values);
    }
    std::string currentKey(std::int64_t id, const std::string& lastKnown) override {
        return file_->currentKey(id, lastKnown);
    }
    std::vector<engine::Row> readAfterRow(std::int64_t id, const std::string& lastKnown,
                                          std::size_t limit) override {
        auto rows = file_->readAfterRow(id, lastKnown, limit);
        rowsRead_ += rows.size();
        return rows;
    }
    std::vector<engine::Row> readBeforeRow(std::int64_t id, const std::string& lastKnown,
                                           std::size_t limit) override {
        auto rows = file_->readBeforeRow(id, lastKnown, limit);
        rowsRead_ += rows.size();
        return rows;
    }
    engine::Row update(std::int64_t id, const std::vector<engine::FieldChange>& changes) override {
        return file_->update(id, changes);
    }
    void remove(std::int64_t id) override { file_->remove(id); }
    engine::RowPlace placeOf(const std::string& key) override { return file_->placeOf(key); }
    std::optional<engine::Row> rowAtPlace(std::size_t rowsBefore) override {
        auto row = file_->rowAtPlace(rowsBefore);
        if (row) ++rowsRead_;
        return row;
    }
    engine::RowPlace estimatePlaceOf(std::int64_t id, const std::string& lastKnown) override {
        return file_->estimatePlaceOf(id, lastKnown);
    }
    std::optional<engine::Row> rowNearPlace(std::size_t rowsBefore) override {
        auto row = file_->rowNearPlace(rowsBefore);
        if (row) ++rowsRead_;
        return row;
    }

private:
    std::unique_ptr<engine::TableFile> file_;
    std::size_t& rowsRead_;
};

// Passes each call on to the wrapped driver and only replaces the files it opens. Files opened
// directly on the wrapped driver stay uncounted.
class CountingDriver : public engine::Driver {
public:
    explicit CountingDriver(engine::Driver& driver) : driver_(driver) {}
    std::string location() const override { return driver_.location(); }
    bool exists(const std::string& fileName) override { return driver_.exists(fileName); }
    std::unique_ptr<engine::TableFile> open(const std::string& fileName) override {
        return std::make_unique<CountingFile>(driver_.open(fileName), rowsRead);
    }
    engine::Creation create(const engine::TableSchema& schema) override {
        return driver_.create(schema);
    }
    engine::FileCheck checkFile(const std::string& fileName, engine::PageCheck depth) override {
        return driver_.checkFile(fileName, depth);
    }
    void beginWork() override { driver_.beginWork(); }
    void commitWork() override { driver_.commitWork(); }
    void rollbackWork() noexcept override { driver_.rollbackWork(); }
    bool workStored(const std::string& identity) override { return driver_.workStored(identity); }
    // Total over every file opened here. Nothing in this class resets it, so a test that measures
    // one step sets it to zero first or compares two readings.
    std::size_t rowsRead = 0;

private:
    engine::Driver& driver_;
};

// An alias holding the four empty table files, made as the admin tool makes them, on the driver
// that the test's parameter names.
class AliasTest : public ::testing::TestWithParam<test_store::DriverKind> {
protected:
    // A skip or a failed assertion returns from this function alone. A derived SetUp carries on
    // after calling it, and must test IsSkipped() and HasFatalFailure() before using the driver,
    // which is null after a skip.
    void SetUp() override {
        data::setRegionalSettings(data::RegionalSettings{});
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
        alias = std::make_unique<test_store::TestAlias>(GetParam());
        driver = alias->open();
        std::ostringstream out;
        ASSERT_EQ(data::createTableFiles(*driver, out), data::AdminOk) << out.str();
    }
    // Runs after a skipped test as well, so settings changed by one test don't reach the next.
    void TearDown() override { data::setRegionalSettings(data::RegionalSettings{}); }

    // Stores rows straight through the engine, one per product name, after the last row; the
    // other fields hold the row's place (Quantidade 1, 2, ...) where the file has them.
    void seed(const std::string& fileName, const std::vector<std::string>& products) {
        auto file = driver->open(fileName);
        const auto& columns = file->columns();
        // A double, since numbers are stored as that alternative of the value. It restarts with
        // each call: seeding two products and then three gives 1, 2, 1, 2, 3.
        double place = 0;
        for (const std::string& product : products) {
            std::vector<engine::Value> values(columns.size());
            ++place;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const std::string& name = columns[column].name;
                if (name == "Produto" || name == "Produtos") values[column] = product;
                if (name == "Quantidade" || name == "CNPJ") values[column] = place;
            }
            file->insert(std::nullopt, values);
        }
    }

    // The values of one field of every stored row, in the file's order, read by the engine.
    std::vector<std::string> stored(const std::string& fileName, const std::string& fieldName) {
        auto file = driver->open(fileName);
        std::size_t column = 0;
        while (file->columns()[column].name != fieldName) ++column;
        std::vector<std::string> texts;
        std::optional<std::string> after;
        for (;;) {
            auto rows = file->readForward(after, 100);
            for (const engine::Row& row : rows) {
                const engine::Value& value = row.values[column];
                if (auto* text = std::get_if<std::string>(&value)) {
                    texts.push_back(*text);
                } else if (auto* number = std::get_if<double>(&value)) {
                    // std::to_string writes six decimals, so a stored 10 is compared as
                    // "10.000000".
                    texts.push_back(std::to_string(*number));
                } else {
                    texts.push_back("<empty>");
                }
            }
            // A short page is the last one: 250 rows come as 100, 100 and 50. With exactly 200 a
            // third, empty page ends the loop here, before back() would be called on no rows.
            if (rows.size() < 100) break;
            after = rows.back().orderKey;
        }
        return texts;
    }

    // Declared before the driver so that it is destroyed after it.
    std::unique_ptr<test_store::TestAlias> alias;
    std::unique_ptr<engine::Driver> driver;
};

// A bound control: holds text "typed" into it until the view asks it to write, and remembers
// what the view told it.
class RecordingLink : public data::DataLink {
public:
    RecordingLink(data::DataSource& source, data::Field& field) : field_(field) {
        // Attached in the body, once all members are initialised, so a notification arriving
        // during the call would find them ready.
        setDataSource(&source);
    }
    // Leaves the field alone; typing again before a write replaces the earlier text.
    void type(const std::string& text) {
        typed_ = text;
        hasTyped_ = true;
    }
    void updateData() override {
        // Counted before the check below, so requests that find nothing typed are included.
        ++writeRequests;
        if (!hasTyped_) return;
        field_.setText(typed_);
        // Cleared after the write, so one typed text is written once and a later request doesn't
        // set the field again.
        hasTyped_ = false;
    }
    // A null field drops the typed text just as a change of the link's own field does; a change of
    // another field is recorded but leaves the text waiting.
    void dataChanged(const data::Field* field) override {
        changes.push_back(field);
        // Showing its field again drops the text typed and not yet written.
        if (field == nullptr || field == &field_) hasTyped_ = false;
    }
    int writeRequests = 0;
    // Notifications in order of arrival, null entries included; the fields are not owned.
    std::vector<const data::Field*> changes;

private:
    data::Field& field_;
    std::string typed_;
    bool hasTyped_ = false;
};

}  // namespace data_test
