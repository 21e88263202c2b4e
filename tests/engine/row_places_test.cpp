// Places of rows in a table's order, as a grid's scroll bar asks for them: counted by each driver
// in its own way, and by the stepping versions that a driver inherits.

#include <gtest/gtest.h>

#include <random>

#include "engine_fixtures.h"
#include "support/test_store.h"

namespace {

using engine::Row;
using engine::RowPlace;
using engine::TableFile;
using engine::Value;
using engine_test::supplier;
using test_store::DriverKind;

std::string nameOf(const std::optional<Row>& row) {
    return row ? std::get<std::string>(row->values[0]) : "(none)";
}

// A file that counts by stepping through its rows: every operation but the two place questions
// goes to the driver's file.
class SteppingFile : public TableFile {
public:
    explicit SteppingFile(std::unique_ptr<TableFile> file) : file_(std::move(file)) {}
    const std::vector<engine::ColumnSpec>& columns() const override { return file_->columns(); }
    std::vector<Row> readForward(const std::optional<std::string>& afterKey,
                                 std::size_t limit) override {
        return file_->readForward(afterKey, limit);
    }
    std::vector<Row> readBackward(const std::optional<std::string>& beforeKey,
                                  std::size_t limit) override {
        return file_->readBackward(beforeKey, limit);
    }
    std::optional<Row> findForward(const std::optional<std::string>& afterKey, std::size_t column,
                                   const std::string& text) override {
        return file_->findForward(afterKey, column, text);
    }
    std::optional<Row> readRow(std::int64_t id) override { return file_->readRow(id); }
    Row insert(const std::optional<std::string>& beforeKey,
               const std::vector<Value>& values) override {
        return file_->insert(beforeKey, values);
    }
    Row update(std::int64_t id, const std::vector<engine::FieldChange>& changes) override {
        return file_->update(id, changes);
    }
    void remove(std::int64_t id) override { file_->remove(id); }

private:
    std::unique_ptr<TableFile> file_;
};

struct Counting {
    const char* name;
    bool stepping;
};
void PrintTo(const Counting& counting, std::ostream* out) {
    *out << counting.name;
}

class RowPlaces : public testing::TestWithParam<std::tuple<DriverKind, Counting>> {
protected:
    void SetUp() override {
        if (auto why = test_store::unavailable(std::get<0>(GetParam()))) GTEST_SKIP() << *why;
        alias_ = std::make_unique<test_store::TestAlias>(std::get<0>(GetParam()));
        driver_ = alias_->open();
        driver_->create(engine_test::supplierSchema());
        file_ = open();
    }

    std::unique_ptr<TableFile> open() {
        std::unique_ptr<TableFile> file = driver_->open("tabela.db");
        if (std::get<1>(GetParam()).stepping)
            return std::make_unique<SteppingFile>(std::move(file));
        return file;
    }

    // Fills the file with `count` rows placed at the end, at the front and in the middle, and
    // keeps the model of their order: names and keys, first to last.
    void fill(std::size_t count) {
        std::mt19937 random(11);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t place = keys_.size();
            if (i % 3 == 1) place = 0;
            if (i % 3 == 2)
                place = std::uniform_int_distribution<std::size_t>(0, keys_.size())(random);
            const std::optional<std::string> before =
                place < keys_.size() ? std::optional<std::string>(keys_[place]) : std::nullopt;
            const Row stored = file_->insert(before, supplier("row" + std::to_string(i)));
            names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(place), nameOf(stored));
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(place), stored.orderKey);
        }
    }

    std::unique_ptr<test_store::TestAlias> alias_;
    std::unique_ptr<engine::Driver> driver_;
    std::unique_ptr<TableFile> file_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;
};

TEST_P(RowPlaces, AnEmptyFileHasNoPlaces) {
    const RowPlace place = file_->placeOf("a0");
    EXPECT_EQ(place.rowsBefore, 0u);
    EXPECT_EQ(place.rowCount, 0u);
    EXPECT_FALSE(file_->rowAtPlace(0));
    EXPECT_FALSE(file_->rowAtPlace(5));
}

TEST_P(RowPlaces, EveryRowIsFoundAtItsPlaceAndEveryPlaceGivesItsRow) {
    // Far more rows than one count reaches at first, visited in an order that jumps about and
    // steps to neighbours, so that every known place serves as a start.
    fill(700);
    std::vector<std::size_t> visits;
    for (std::size_t index = 0; index < keys_.size(); index += 97) visits.push_back(index);
    for (std::size_t index : {0, 1, 2, 500, 501, 499, 699, 698, 3, 350, 349, 351})
        visits.push_back(index);
    std::mt19937 random(5);
    for (int i = 0; i < 40; ++i)
        visits.push_back(std::uniform_int_distribution<std::size_t>(0, keys_.size() - 1)(random));
    for (std::size_t index : visits) {
        SCOPED_TRACE("place of row " + std::to_string(index));
        const RowPlace place = file_->placeOf(keys_[index]);
        EXPECT_EQ(place.rowsBefore, index);
        EXPECT_EQ(place.rowCount, keys_.size());
    }
    for (std::size_t index : visits) {
        SCOPED_TRACE("row at place " + std::to_string(index));
        EXPECT_EQ(nameOf(file_->rowAtPlace(index)), names_[index]);
    }
}

TEST_P(RowPlaces, AKeyNoRowHoldsCountsTheRowsBeforeItsPlaceAndPlacesBeyondGiveTheLastRow) {
    fill(300);
    const Row gone = file_->readForward(keys_[150], 1).at(0);  // row 151
    file_->remove(gone.id);
    names_.erase(names_.begin() + 151);
    const std::string goneKey = keys_[151];
    keys_.erase(keys_.begin() + 151);
    EXPECT_EQ(file_->placeOf(goneKey).rowsBefore, 151u);
    EXPECT_EQ(file_->placeOf(goneKey).rowCount, 299u);
    EXPECT_EQ(nameOf(file_->rowAtPlace(299)), names_.back());
    EXPECT_EQ(nameOf(file_->rowAtPlace(100000)), names_.back());
}

TEST_P(RowPlaces, PlacesFollowRowsAddedAndRemovedByThisProgramAndByAnother) {
    fill(200);
    std::unique_ptr<TableFile> otherView = open();
    auto otherDriver = alias_->open();
    std::unique_ptr<TableFile> otherProgram = otherDriver->open("tabela.db");
    const std::string middle = keys_[100];
    ASSERT_EQ(file_->placeOf(middle).rowsBefore, 100u);

    struct Change {
        const char* name;
        std::function<void()> make;
        std::size_t rowsBefore;
        std::size_t rowCount;
    };
    const Change changes[] = {
        {"another view of this program adds a row at the front",
         [&] { otherView->insert(keys_.front(), supplier("front")); }, 101, 201},
        {"another program adds a row at the end",
         [&] { otherProgram->insert(std::nullopt, supplier("end")); }, 101, 202},
        {"another program removes the first rows",
         [&] {
             for (const Row& row : otherProgram->readForward(std::nullopt, 3))
                 otherProgram->remove(row.id);
         },
         98, 199},
        {"this file adds a row just before", [&] { file_->insert(middle, supplier("before")); }, 99,
         200},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const RowPlace place = file_->placeOf(middle);
        EXPECT_EQ(place.rowsBefore, change.rowsBefore);
        EXPECT_EQ(place.rowCount, change.rowCount);
        EXPECT_EQ(nameOf(file_->rowAtPlace(change.rowsBefore)), names_[100]);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowPlaces,
                         testing::Combine(testing::ValuesIn(test_store::everyDriver()),
                                          testing::Values(Counting{"counted", false},
                                                          Counting{"stepped", true})),
                         [](const auto& info) {
                             return test_store::driverName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
