// Places of rows in a table's order, as a grid's scroll bar asks for them: counted by each driver
// in its own way, and by the stepping versions that a driver inherits.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/place_estimates.h"
#include "engine/table_rules.h"
#include "engine_fixtures.h"
#include "support/store_work.h"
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

    // Where `row` stands among `rows`, the file's rows in order; a failure when it is none of them.
    static std::size_t indexIn(const std::vector<Row>& rows, const std::optional<Row>& row) {
        for (std::size_t index = 0; index < rows.size(); ++index)
            if (row && rows[index].id == row->id) return index;
        ADD_FAILURE() << "not a row of the file: " << nameOf(row);
        return rows.size();
    }

    // Drags a scroll bar of `shown` rows over `rows` to `parts - 1` places spread along it: each
    // lands on a row after the one before, within a tenth of the rows of its place. Gives each
    // place with the index of the row it landed on.
    std::vector<std::pair<std::size_t, std::size_t>> dragAlong(const std::vector<Row>& rows,
                                                               std::size_t shown,
                                                               std::size_t parts) {
        std::vector<std::pair<std::size_t, std::size_t>> landings;
        std::size_t lastLanded = 0;
        for (std::size_t part = 1; part < parts; ++part) {
            const std::size_t place = shown * part / parts;
            SCOPED_TRACE("dragged to " + std::to_string(place));
            const std::size_t landed = indexIn(rows, file_->rowNearPlace(place));
            EXPECT_NEAR(static_cast<double>(landed) / static_cast<double>(rows.size()),
                        static_cast<double>(place) / static_cast<double>(shown), 0.1);
            EXPECT_GE(landed, lastLanded);
            lastLanded = landed;
            landings.emplace_back(place, std::min(landed, rows.size() - 1));
        }
        return landings;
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

// --- Places in proportion, for a scroll bar --------------------------------------------------

TEST_P(RowPlaces, EstimatesOfAnEmptyFileOrOneRowAreExact) {
    EXPECT_EQ(file_->estimatePlaceOf(1, "a0").rowsBefore, 0u);
    EXPECT_EQ(file_->estimatePlaceOf(1, "a0").rowCount, 0u);
    EXPECT_FALSE(file_->rowNearPlace(0));
    EXPECT_FALSE(file_->rowNearPlace(5));
    const Row only = file_->insert(std::nullopt, supplier("only"));
    for (const std::size_t place : {0, 1, 1000}) {
        SCOPED_TRACE("near place " + std::to_string(place));
        EXPECT_EQ(nameOf(file_->rowNearPlace(place)), "only");
    }
    const RowPlace place = file_->estimatePlaceOf(only.id, only.orderKey);
    EXPECT_EQ(place.rowsBefore, 0u);
    EXPECT_EQ(place.rowCount, 1u);
}

TEST_P(RowPlaces, InAFileOfFewRowsEveryEstimateIsExact) {
    const auto everyPlaceIsExact = [&] {
        const std::vector<Row> rows = file_->readForward(std::nullopt, 10000);
        for (std::size_t index = 0; index < rows.size(); index += 23) {
            SCOPED_TRACE("row " + std::to_string(index));
            const RowPlace place = file_->estimatePlaceOf(rows[index].id, rows[index].orderKey);
            EXPECT_EQ(place.rowsBefore, index);
            EXPECT_EQ(place.rowCount, rows.size());
            EXPECT_EQ(nameOf(file_->rowNearPlace(index)), nameOf(rows[index]));
        }
        EXPECT_EQ(nameOf(file_->rowNearPlace(100000)), nameOf(rows.back()));
    };
    {
        SCOPED_TRACE("rows placed at the ends and between");
        fill(700);
        everyPlaceIsExact();
    }
    {
        // More rows than either end counts, fewer than both; the ids of a stretch are gone.
        SCOPED_TRACE("rows whose ids another program left holes in");
        std::vector<std::string> names;
        for (int i = 0; i < 2200; ++i) names.push_back("row" + std::to_string(i));
        alias_->otherProgram("tabela.db", "DELETE FROM tabela");
        alias_->appendRows("tabela.db", "Nome", names, true);
        alias_->otherProgram("tabela.db", "DELETE FROM tabela WHERE " + engine::kIdColumn +
                                              " % 3000 BETWEEN 1000 AND 1399");
        everyPlaceIsExact();
    }
}

// A file with more rows than are counted around its two ends, as another program filled it and
// changed it.
TEST_P(RowPlaces, InALargeFilePlacesAreExactNearTheEndsAndInProportionBetween) {
    constexpr std::size_t kRows = 3 * engine::kExactPlaces + 900;
    constexpr std::size_t kNear = engine::kExactPlaces;
    const auto names = [](const std::string& prefix, std::size_t count) {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < count; ++i) made.push_back(prefix + std::to_string(i));
        return made;
    };
    const std::string table = "tabela";
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"rows appended in order", [] {}},
        {"another program removes a stretch in the middle",
         [&] {
             alias_->otherProgram("tabela.db", "DELETE FROM " + table + " WHERE " +
                                                   engine::kIdColumn +
                                                   " % 5000 BETWEEN 1500 AND 2200");
         }},
        {"another program appends rows",
         [&] { alias_->appendRows("tabela.db", "Nome", names("more", 900)); }},
        {"another program removes the first rows",
         [&] {
             alias_->otherProgram("tabela.db",
                                  "DELETE FROM " + table + " WHERE " + engine::kOrderColumn +
                                      " IN (SELECT " + engine::kOrderColumn + " FROM " + table +
                                      " ORDER BY " + engine::kOrderColumn + " LIMIT 600)");
         }},
    };
    for (const bool shuffled : {false, true}) {
        alias_->otherProgram("tabela.db", "DELETE FROM " + table);
        alias_->appendRows("tabela.db", "Nome", names("row", kRows), shuffled);
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + (shuffled ? ", ids shuffled" : ""));
            change.make();
            // The first place asked is at the first row, reached from between the ends: where
            // the store tells no change, the sample is taken again there.
            const std::vector<Row> rows = file_->readForward(std::nullopt, 10 * kRows);
            const std::size_t count = rows.size();
            const auto indexOf = [&](const std::optional<Row>& row) { return indexIn(rows, row); };
            // The rows in all, and every place near either end, exact or in step with them.
            const RowPlace first = file_->estimatePlaceOf(rows.front().id, rows.front().orderKey);
            const std::size_t shown = first.rowCount;
            EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(count), count / 10.0);
            for (const std::size_t index : {std::size_t{0}, std::size_t{1}, kNear}) {
                SCOPED_TRACE("row " + std::to_string(index) + " from either end");
                const Row& early = rows[index];
                const Row& late = rows[count - 1 - index];
                EXPECT_EQ(file_->estimatePlaceOf(early.id, early.orderKey).rowsBefore, index);
                const RowPlace place = file_->estimatePlaceOf(late.id, late.orderKey);
                EXPECT_EQ(place.rowsBefore, shown - 1 - index);
                EXPECT_EQ(place.rowCount, shown);
                EXPECT_EQ(indexOf(file_->rowNearPlace(index)), index);
                EXPECT_EQ(indexOf(file_->rowNearPlace(shown - 1 - index)), count - 1 - index);
            }
            EXPECT_EQ(indexOf(file_->rowNearPlace(shown + 100)), count - 1);
            // Between the ends: in proportion, in order, and a row found at a place is shown
            // about there.
            for (const auto& [place, landed] : dragAlong(rows, shown, 16)) {
                SCOPED_TRACE("place " + std::to_string(place));
                const Row& row = rows[landed];
                EXPECT_NEAR(
                    static_cast<double>(file_->estimatePlaceOf(row.id, row.orderKey).rowsBefore),
                    static_cast<double>(place), shown / 20.0);
                const std::size_t index = count * place / shown;
                EXPECT_NEAR(
                    static_cast<double>(
                        file_->estimatePlaceOf(rows[index].id, rows[index].orderKey).rowsBefore) /
                        shown,
                    static_cast<double>(index) / count, 0.1);
            }
            // The view is left between the ends for the next change.
            const Row& middle = rows[count / 2];
            EXPECT_GT(file_->estimatePlaceOf(middle.id, middle.orderKey).rowsBefore, kNear);
        }
    }
}

// Files whose ids tell little of their rows: the estimate made from the ids alone would be far
// off, yet the ends stay exact, the rows in all near the truth, and a drag lands in order.
TEST_P(RowPlaces, WhereTheIdsMisleadTheEstimateTheEndsAndTheOrderStayRight) {
    constexpr std::size_t kRows = 3 * engine::kExactPlaces + 900;
    const std::string table = "tabela";
    const std::string id = engine::kIdColumn;
    struct Shape {
        const char* name;
        std::string sql;  // run by another program over rows appended in order
    };
    const Shape shapes[] = {
        {"ids far apart", "UPDATE " + table + " SET " + id + " = " + id + " * 997 + 10000000"},
        {"one id far past the rest", "UPDATE " + table + " SET " + id + " = 1000000000 WHERE " +
                                         id + " = (SELECT max(" + id + ") FROM " + table + ")"},
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kRows; ++i) names.push_back("row" + std::to_string(i));
    // The server makes the ids itself: another program must first take that from it.
    const bool server = std::get<0>(GetParam()) == DriverKind::Postgresql;
    const auto idsMade = [&](const char* how) {
        return "ALTER TABLE " + table + " ALTER COLUMN " + id + " SET GENERATED " + how;
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        alias_->otherProgram("tabela.db", "DELETE FROM " + table);
        alias_->appendRows("tabela.db", "Nome", names);
        if (server) alias_->otherProgram("tabela.db", idsMade("BY DEFAULT"));
        alias_->otherProgram("tabela.db", shape.sql);
        if (server) alias_->otherProgram("tabela.db", idsMade("ALWAYS"));
        file_ = open();
        const std::vector<Row> rows = file_->readForward(std::nullopt, 2 * kRows);
        ASSERT_EQ(rows.size(), kRows);
        const auto indexOf = [&](const std::optional<Row>& row) { return indexIn(rows, row); };
        const RowPlace first = file_->estimatePlaceOf(rows.front().id, rows.front().orderKey);
        EXPECT_EQ(first.rowsBefore, 0u);
        EXPECT_NEAR(static_cast<double>(first.rowCount), static_cast<double>(kRows), kRows / 10.0);
        const std::size_t shown = first.rowCount;
        const RowPlace last = file_->estimatePlaceOf(rows.back().id, rows.back().orderKey);
        EXPECT_EQ(last.rowsBefore, shown - 1);
        EXPECT_EQ(indexOf(file_->rowNearPlace(0)), 0u);
        EXPECT_EQ(indexOf(file_->rowNearPlace(shown - 1)), kRows - 1);
        EXPECT_EQ(indexOf(file_->rowNearPlace(shown + 100)), kRows - 1);
        dragAlong(rows, shown, 8);
    }
}

// A table that the server's statistics size as large, and that another program grew since they
// were taken: the rows in all are theirs, so that a place near an end takes one statement, and
// the ends and the drags land as they did.
TEST_P(RowPlaces, ALargeTableIsSizedByTheServersStatisticsAndItsEndsStayExact) {
    if (std::get<0>(GetParam()) != DriverKind::Postgresql || std::get<1>(GetParam()).stepping)
        GTEST_SKIP() << "only the server keeps statistics at no cost";
    const auto names = [](const std::string& prefix, std::size_t count) {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < count; ++i) made.push_back(prefix + std::to_string(i));
        return made;
    };
    alias_->appendRows("tabela.db", "Nome", names("row", engine::kStatisticsRows + 10000));
    // Too few rows after for the server to take its statistics again meanwhile.
    alias_->otherProgram("tabela.db", "VACUUM ANALYZE tabela");
    alias_->appendRows("tabela.db", "Nome", names("more", 5000));
    file_ = open();
    const std::vector<Row> rows = file_->readForward(std::nullopt, 2 * engine::kStatisticsRows);
    const std::size_t count = rows.size();
    RowPlace first;
    const store_work::Work work =
        store_work::workOf([&] { first = file_->estimatePlaceOf(rows[1].id, rows[1].orderKey); });
    EXPECT_EQ(work.statements, 1);
    EXPECT_EQ(first.rowsBefore, 1u);
    EXPECT_NEAR(static_cast<double>(first.rowCount), static_cast<double>(count), count / 20.0);
    const std::size_t shown = first.rowCount;
    const RowPlace last = file_->estimatePlaceOf(rows.back().id, rows.back().orderKey);
    EXPECT_EQ(last.rowsBefore, shown - 1);
    EXPECT_EQ(last.rowCount, shown);
    EXPECT_EQ(indexIn(rows, file_->rowNearPlace(0)), 0u);
    EXPECT_EQ(indexIn(rows, file_->rowNearPlace(shown - 2)), count - 2);
    EXPECT_EQ(indexIn(rows, file_->rowNearPlace(shown + 100)), count - 1);
    dragAlong(rows, shown, 8);
}

TEST_P(RowPlaces, ReadingOnFromAHeldRowStartsWhereTheRowStandsNow) {
    for (const char* name : {"A", "B", "C", "D", "E"}) file_->insert(std::nullopt, supplier(name));
    const std::vector<Row> rows = file_->readForward(std::nullopt, 5);
    const Row held = rows[2];  // C, as a view read it
    const auto namesOf = [](const std::vector<Row>& read) {
        std::string shown;
        for (const Row& row : read) shown += engine_test::nameOf(row);
        return shown;
    };
    // Another program gives C and D keys past C's old one, keeping the order: from C's old key
    // the rows after it would begin with C itself.
    const std::string table = "tabela";
    const auto rekey = [&](const Row& row, const std::string& key) {
        alias_->otherProgram("tabela.db", "UPDATE " + table + " SET " + engine::kOrderColumn +
                                              " = '" + key + "' WHERE " + engine::kIdColumn +
                                              " = " + std::to_string(row.id));
    };
    rekey(rows[3], rows[3].orderKey + "V");
    rekey(rows[2], rows[3].orderKey);
    EXPECT_EQ(namesOf(file_->readAfterRow(held.id, held.orderKey, 10)), "DE");
    EXPECT_EQ(namesOf(file_->readBeforeRow(held.id, held.orderKey, 10)), "BA");
    EXPECT_EQ(namesOf(file_->readAfterRow(held.id, held.orderKey, 1)), "D");
    // Removed, it reads on from where it stood.
    file_->remove(held.id);
    EXPECT_EQ(namesOf(file_->readAfterRow(held.id, held.orderKey, 10)), "DE");
    EXPECT_EQ(namesOf(file_->readBeforeRow(held.id, held.orderKey, 10)), "BA");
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
