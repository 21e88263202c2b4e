// Rows placed where no short key is left: neighbours are given new keys in the same write, on
// every driver, and whoever holds a key read before finds its row again by id.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/order_key.h"
#include "engine_fixtures.h"
#include "support/test_store.h"

namespace {

using engine::ErrorKind;
using engine::Row;
using engine::TableFile;
using engine_test::errorOf;
using engine_test::nameOf;
using engine_test::namesForward;
using engine_test::supplier;
using test_store::DriverKind;
using test_store::TestAlias;
using Names = std::vector<std::string>;

// The ids, keys and names of every row of a file in order.
std::vector<Row> everyRow(TableFile& file) {
    return file.readForward(std::nullopt, 100000);
}

std::size_t longestKey(TableFile& file) {
    std::size_t longest = 0;
    for (const Row& row : everyRow(file)) longest = std::max(longest, row.orderKey.size());
    return longest;
}

class Relabelling : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
        alias_ = std::make_unique<TestAlias>(GetParam());
        driver_ = alias_->open(std::chrono::milliseconds(100));
        driver_->create(engine_test::supplierSchema());
        file_ = driver_->open("tabela.db");
    }

    // Rows A to D, of which B and C hold keys with no short key left between them, as an earlier
    // version may have left them: a row placed before C relabels B and C.
    void seedCrowded() {
        for (const char* name : {"A", "B", "C", "D"})
            rows_.push_back(file_->insert(std::nullopt, supplier(name)));
        const std::string crowded = alias_->crowdAfter("tabela.db", rows_[1].orderKey, rows_[2].id);
        rows_[2] = *file_->readRow(rows_[2].id);
        ASSERT_EQ(rows_[2].orderKey, crowded);
    }

    std::unique_ptr<TestAlias> alias_;
    std::unique_ptr<engine::Driver> driver_;
    std::unique_ptr<TableFile> file_;
    std::vector<Row> rows_;  // as seedCrowded stored them
};

struct Pattern {
    const char* name;
    // The place the next row goes to among `count` rows, given the places of the row stored last
    // and of the one stored before it.
    std::size_t (*place)(std::size_t count, std::size_t last, std::size_t previous,
                         std::mt19937& random);
};

TEST_P(Relabelling, KeysStayWithinTheBoundUnderEveryPatternOfInserts) {
    const Pattern patterns[] = {
        // Each row between the two stored last: before, after, before...
        {"ZigZag", [](std::size_t, std::size_t last, std::size_t previous,
                      std::mt19937&) { return std::max(last, previous); }},
        {"BeforeTheRowJustStored",
         [](std::size_t, std::size_t last, std::size_t, std::mt19937&) { return last; }},
        {"AfterTheRowJustStored",
         [](std::size_t, std::size_t last, std::size_t, std::mt19937&) { return last + 1; }},
        {"Random",
         [](std::size_t count, std::size_t, std::size_t, std::mt19937& random) {
             return std::uniform_int_distribution<std::size_t>(0, count)(random);
         }},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        alias_->otherProgram("tabela.db", "DELETE FROM tabela");
        // The order as the rows were placed, each row with its key as stored then: a view goes on
        // placing rows before rows whose keys a later insert changed.
        std::vector<Row> placed{file_->insert(std::nullopt, supplier("first"))};
        std::string last = "first";
        std::string previous = "first";
        std::mt19937 random(11);
        const auto placeOf = [&](const std::string& name) {
            return static_cast<std::size_t>(
                std::find_if(placed.begin(), placed.end(),
                             [&](const Row& row) { return nameOf(row) == name; }) -
                placed.begin());
        };
        // Rows are stored twenty to a unit of work, as saves store them, so that the file is not
        // written through to the disk for each.
        for (int row = 1; row < 400; ++row) {
            if (row % 20 == 1) driver_->beginWork();
            const std::size_t place =
                std::min(pattern.place(placed.size(), placeOf(last), placeOf(previous), random),
                         placed.size());
            const std::string name = "row" + std::to_string(row);
            const Row stored =
                place < placed.size()
                    ? file_->insertBefore(placed[place].id, placed[place].orderKey, supplier(name))
                    : file_->insert(std::nullopt, supplier(name));
            placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(place), stored);
            previous = last;
            last = name;
            if (row % 20 == 0) driver_->commitWork();
        }
        driver_->commitWork();
        Names names;
        for (const Row& row : placed) names.push_back(nameOf(row));
        EXPECT_EQ(namesForward(*file_), names);
        EXPECT_LE(longestKey(*file_), engine::order_key::kLongestKey);
    }
}

TEST_P(Relabelling, NeighboursGivenNewKeysKeepTheirIdsValuesAndPlaces) {
    seedCrowded();
    const Row placed = file_->insert(rows_[2].orderKey, supplier("new"));
    const std::vector<Row> stored = everyRow(*file_);
    std::vector<std::int64_t> ids;
    for (const Row& row : stored) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{rows_[0].id, rows_[1].id, placed.id, rows_[2].id,
                                              rows_[3].id}));
    EXPECT_NE(stored[3].orderKey, rows_[2].orderKey) << "C was relabelled";
    EXPECT_EQ(stored[0].orderKey, rows_[0].orderKey) << "A, far from the place, was not";
    EXPECT_EQ(stored[4].orderKey, rows_[3].orderKey) << "D, far from the place, was not";
    for (const Row& row : stored) {
        EXPECT_LE(row.orderKey.size(), engine::order_key::kLongestKey) << row.orderKey;
        EXPECT_TRUE(engine::order_key::isValid(row.orderKey)) << row.orderKey;
        EXPECT_EQ(file_->readRow(row.id)->values, row.values);
    }
    EXPECT_EQ(nameOf(stored[3]), "C");
}

TEST_P(Relabelling, ARelabelInAUnitThatIsRolledBackLeavesEveryKeyAsItWas) {
    seedCrowded();
    const std::vector<Row> before = everyRow(*file_);
    driver_->beginWork();
    file_->insert(rows_[2].orderKey, supplier("new"));
    ASSERT_NE(file_->readRow(rows_[2].id)->orderKey, rows_[2].orderKey) << "relabelled";
    driver_->rollbackWork();
    const std::vector<Row> after = everyRow(*file_);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t row = 0; row < after.size(); ++row) {
        EXPECT_EQ(after[row].id, before[row].id);
        EXPECT_EQ(after[row].orderKey, before[row].orderKey);
        EXPECT_EQ(after[row].values, before[row].values);
    }
}

TEST_P(Relabelling, AHandleHoldingARelabelledKeyFindsItsRowById) {
    for (const bool otherProgram : {false, true}) {
        SCOPED_TRACE(otherProgram ? "another program" : "another handle of this program");
        alias_->otherProgram("tabela.db", "DELETE FROM tabela");
        rows_.clear();
        seedCrowded();
        std::unique_ptr<engine::Driver> otherDriver =
            otherProgram ? alias_->open(std::chrono::milliseconds(100)) : nullptr;
        std::unique_ptr<TableFile> holder =
            (otherDriver ? *otherDriver : *driver_).open("tabela.db");
        // The holder reads C; this handle then places a row before C, which relabels it.
        const Row held = *holder->readRow(rows_[2].id);
        file_->insert(held.orderKey, supplier("new"));
        const std::string relabelled = file_->readRow(held.id)->orderKey;
        ASSERT_NE(relabelled, held.orderKey);

        EXPECT_EQ(holder->currentKey(held.id, held.orderKey), relabelled);
        EXPECT_EQ(holder->currentKey(987654, held.orderKey), held.orderKey) << "a row gone";
        const std::vector<Row> following = holder->readForward(relabelled, 1);
        ASSERT_EQ(following.size(), 1u);
        EXPECT_EQ(nameOf(following[0]), "D");
        EXPECT_EQ(holder->placeOf(relabelled).rowsBefore, 3u) << "A, B and the new row";
        holder->insertBefore(held.id, held.orderKey, supplier("held"));
        EXPECT_EQ(namesForward(*file_), (Names{"A", "B", "new", "held", "C", "D"}));
        EXPECT_LE(longestKey(*file_), engine::order_key::kLongestKey);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Relabelling, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// Clerks placing rows in one table at the same moment: a relabel and the rows placed by keys
// it changes never overlap. (SQLite files take one write at a time anyway.)
class ServerRelabelling : public Relabelling {};

TEST_P(ServerRelabelling, ARelabelWaitsForTheRowAnotherClerkIsPlacing) {
    seedCrowded();
    auto otherDriver = alias_->open(std::chrono::milliseconds(100));
    auto other = otherDriver->open("tabela.db");
    otherDriver->beginWork();
    other->insert(rows_[3].orderKey, supplier("X"));
    // The relabel would read the rows without that one: it waits, and gives up writing nothing.
    EXPECT_EQ(errorOf([&] { file_->insert(rows_[2].orderKey, supplier("new")); }).kind(),
              ErrorKind::Locked);
    EXPECT_EQ(file_->readRow(rows_[2].id)->orderKey, rows_[2].orderKey);
    otherDriver->commitWork();
    file_->insert(rows_[2].orderKey, supplier("new"));
    EXPECT_EQ(namesForward(*file_), (Names{"A", "B", "new", "C", "X", "D"}));
}

TEST_P(ServerRelabelling, ARowWaitsWhileAnotherClerkRelabels) {
    seedCrowded();
    driver_->beginWork();
    file_->insert(rows_[2].orderKey, supplier("new"));
    auto otherDriver = alias_->open(std::chrono::milliseconds(100));
    auto other = otherDriver->open("tabela.db");
    // Keys read now would be those the relabel is changing.
    EXPECT_EQ(errorOf([&] { other->insert(rows_[2].orderKey, supplier("X")); }).kind(),
              ErrorKind::Locked);
    driver_->commitWork();
    other->insertBefore(rows_[2].id, rows_[2].orderKey, supplier("X"));
    EXPECT_EQ(namesForward(*file_), (Names{"A", "B", "new", "X", "C", "D"}));
}

INSTANTIATE_TEST_SUITE_P(Server, ServerRelabelling, testing::Values(DriverKind::Postgresql),
                         test_store::nameOfDriver);

}  // namespace
