// What every driver's table files do alike: made and found under any case, rows kept whole and
// in their places, windows read in order, and the update rule between two handles on one row.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "engine_fixtures.h"
#include "support/test_store.h"

namespace {

using engine::ColumnKind;
using engine::EngineError;
using engine::ErrorKind;
using engine::FieldChange;
using engine::Row;
using engine::TableFile;
using engine::Value;
using engine_test::errorOf;
using engine_test::nameOf;
using engine_test::namesBackward;
using engine_test::namesForward;
using engine_test::supplier;
using test_store::DriverKind;
using test_store::TestAlias;

// Positions in the order of the schema's columns; the first test below checks them against the
// names and kinds the file reports.
constexpr std::size_t kNome = 0;
constexpr std::size_t kEndereco = 1;
constexpr std::size_t kCnpj = 2;
constexpr std::size_t kCustoUnitario = 3;

// A fresh alias on one driver.
class OnADriver : public testing::Test {
protected:
    // Makes the alias, or skips the test when the driver cannot run here.
    void makeAlias(DriverKind kind) {
        // GTEST_SKIP returns from this function only, not from the SetUp that called it. After a
        // skip alias_ stays null, so a SetUp that goes on to use it must look at IsSkipped()
        // first.
        if (auto why = test_store::unavailable(kind)) GTEST_SKIP() << *why;
        alias_ = std::make_unique<TestAlias>(kind);
    }

    // A driver as the program opens it; tests that wait on a lock wait briefly.
    std::unique_ptr<engine::Driver> driver() {
        // Each call opens a new driver on the same alias, which is how the tests stand in for a
        // program started again or a second program.
        return alias_->open(std::chrono::milliseconds(100));
    }
    // The driver made here is destroyed on return, so the returned file has to keep working
    // without it.
    std::unique_ptr<TableFile> createSuppliers() {
        auto made = driver();
        made->create(engine_test::supplierSchema());
        return made->open("tabela.db");
    }

    // Lives in the base fixture, so drivers and files held by a derived fixture or by a test body
    // are gone before the alias is.
    std::unique_ptr<TestAlias> alias_;
};

class TableFiles : public OnADriver, public testing::WithParamInterface<DriverKind> {
protected:
    // Nothing follows makeAlias here, so no check for a skip is needed; the test body does not run
    // after a skipped SetUp.
    void SetUp() override { makeAlias(GetParam()); }
};

TEST_P(TableFiles, CreateMakesAFileThatOpensUnderAnyCase) {
    auto made = driver();
    EXPECT_FALSE(made->exists("tabela.db"));
    made->create(engine_test::supplierSchema());
    // The table was created as "tabela.db", so this already needs a lookup that ignores case.
    EXPECT_TRUE(made->exists("TABELA.db"));

    for (const char* name : {"tabela.db", "tabela.DB", "Tabela.Db"}) {
        // A fresh driver for each spelling, so the columns are read from what was stored and not
        // from anything the creating driver remembers.
        auto file = driver()->open(name);
        const std::vector<engine::ColumnSpec>& columns = file->columns();
        // Ends the test on a wrong count, because the lines below index the columns without a
        // check.
        ASSERT_EQ(columns.size(), 4u) << name;
        EXPECT_EQ(columns[kNome].name, "Nome");
        EXPECT_EQ(columns[kNome].kind, ColumnKind::Text);
        EXPECT_EQ(columns[kNome].width, 40);
        EXPECT_EQ(columns[kEndereco].name, "Endereço");
        EXPECT_EQ(columns[kCnpj].kind, ColumnKind::Number);
        EXPECT_EQ(columns[kCustoUnitario].name, "C.U.");
        EXPECT_EQ(columns[kCustoUnitario].kind, ColumnKind::Money);
    }
}

TEST_P(TableFiles, CreateRefusesAFileThatExistsUnderAnotherCase) {
    createSuppliers()->insert(std::nullopt, supplier("Acme"));
    const EngineError error =
        errorOf([&] { driver()->create(engine_test::supplierSchema("TABELA.DB")); });
    EXPECT_EQ(error.kind(), ErrorKind::Other);
    EXPECT_NE(std::string(error.what()).find("tabela"), std::string::npos) << error.what();
    // The row put in beforehand must still be there: a create that replaced the table before
    // failing would pass the checks above but not this one.
    EXPECT_EQ(namesForward(*driver()->open("tabela.db")), std::vector<std::string>{"Acme"});
}

TEST_P(TableFiles, RowSurvivesClosingAndReopeningTheDriver) {
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so a driver that rounded or printed with 15
    // digits would give back 0.3. It goes into the money column, which must therefore keep the
    // full double as well.
    const std::vector<Value> values{std::string("Comércio São João Ltda."),
                                    std::string("Rua das Flores, 12"), 12345678000190.0, 0.1 + 0.2};
    {
        // The inner block closes this handle before the table is opened again, so the values read
        // below cannot come from it.
        auto file = createSuppliers();
        file->insert(std::nullopt, values);
    }
    auto reopened = driver()->open("tabela.db");
    const auto rows = reopened->readForward(std::nullopt, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values, values);
    ASSERT_TRUE(reopened->readRow(rows[0].id));
    EXPECT_EQ(reopened->readRow(rows[0].id)->values, values);
}

TEST_P(TableFiles, NumbersAndTextsReadBackBitForBit) {
    auto file = createSuppliers();
    // Values that a detour through decimal text or a narrower type easily damages: an endless
    // fraction, the smallest subnormal, the largest finite number, an infinity and a very small
    // exponent.
    const double numbers[] = {1.0 / 3,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::infinity(),
                              123456789.123456789,
                              1e-300};
    // Quotes, a backslash, multibyte characters and a piece of SQL would break or alter a
    // statement that had the text pasted into it instead of passed as a value.
    const std::string texts[] = {"", " ", "aspas ' e \" e \\", "ç ã é ü ß 日本 🙂",
                                 "$1; DROP TABLE tabela; --"};
    for (const double number : numbers) {
        SCOPED_TRACE(number);
        const Row stored = file->insert(std::nullopt, supplier("n", number));
        const double read = std::get<double>(file->readRow(stored.id)->values[kCnpj]);
        // Compares the bytes instead of using ==, which would, for instance, treat 0.0 and -0.0 as
        // the same.
        EXPECT_EQ(std::memcmp(&read, &number, sizeof number), 0) << read;
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Row stored = file->insert(std::nullopt, supplier(text));
        EXPECT_EQ(nameOf(*file->readRow(stored.id)), text);
        // The search begins at the first row. The rows from the number loop are all named "n" and
        // the texts differ from each other, so a looser match would stop at an earlier row with
        // another id.
        EXPECT_EQ(file->findForward(std::nullopt, kNome, text)->id, stored.id);
    }
}

TEST_P(TableFiles, EmptyFieldsAreStoredAsNull) {
    auto file = createSuppliers();
    const Row stored = file->insert(std::nullopt, std::vector<Value>(4));
    EXPECT_EQ(stored.values, std::vector<Value>(4));
    // Asks the database with SQL of its own, because a driver could store some filler for an empty
    // field and hide it again when reading.
    EXPECT_EQ(
        alias_->otherProgramText("tabela.db",
                                 "SELECT count(*) FROM tabela WHERE \"Nome\" IS NULL AND \"C.U.\" "
                                 "IS NULL"),
        "1");
}

TEST_P(TableFiles, InsertsAtTheEndBeforeTheFirstAndInTheMiddleKeepTheirPlaces) {
    // A model of the table's order checked against the file after every batch of inserts.
    auto file = createSuppliers();
    // expected holds the names and keys the order keys, position by position; both get the same
    // insertion, so keys[place] is the key of the row now standing at that place.
    std::vector<std::string> expected;
    std::vector<std::string> keys;
    // The fixed seed makes a failing sequence of places come back on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 600; ++i) {
        const std::string name = "row" + std::to_string(i);
        std::size_t place = keys.size();
        switch (i % 3) {
            case 0:
                place = keys.size();
                break;
            case 1:
                place = 0;
                break;
            default:
                // Both ends of the range are included, so this branch too can choose the front or
                // the end.
                place = std::uniform_int_distribution<std::size_t>(0, keys.size())(random);
        }
        // A place equal to the size has no row after it and becomes nullopt, which means "at the
        // end"; with three rows, place 1 passes the key of the second.
        const std::optional<std::string> before =
            place < keys.size() ? std::optional<std::string>(keys[place]) : std::nullopt;
        const Row stored = file->insert(before, supplier(name));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(place), name);
        // The keys are never read again from the file, so later inserts work only if a row's key
        // stays the same while others are placed around it.
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(place), stored.orderKey);
        // True at i = 99, 199 and so on up to 599, which gives six full comparisons instead of
        // reading the whole table after each insert.
        if (i % 100 == 99) {
            ASSERT_EQ(namesForward(*file), expected) << "after " << i + 1 << " inserts";
        }
    }
    EXPECT_EQ(namesBackward(*file), std::vector<std::string>(expected.rbegin(), expected.rend()));
    // Squeezing rows between neighbours tends to lengthen the keys. After 600 inserts, a third of
    // them at the very front, the longest key may have 40 characters at most.
    EXPECT_LE(std::max_element(keys.begin(), keys.end(),
                               [](const auto& a, const auto& b) { return a.size() < b.size(); })
                  ->size(),
              40u);
}

TEST_P(TableFiles, InsertBeforeARemovedRowTakesThatRowsPlace) {
    auto file = createSuppliers();
    file->insert(std::nullopt, supplier("A"));
    const Row removed = file->insert(std::nullopt, supplier("B"));
    file->insert(std::nullopt, supplier("C"));
    file->remove(removed.id);
    // The key belongs to a row that no longer exists, yet it still marks the place between A and
    // C, so a caller whose view is out of date can insert where it meant to.
    file->insert(removed.orderKey, supplier("new"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"A", "new", "C"}));
}

TEST_P(TableFiles, ReadsStopAtTheLimitAndStartStrictlyPastTheKey) {
    auto file = createSuppliers();
    std::vector<Row> rows;
    for (const char* name : {"A", "B", "C", "D"})
        rows.push_back(file->insert(std::nullopt, supplier(name)));
    // Starting from B's key leaves B itself out. Passing the key of the last row read therefore
    // continues a window without repeating a row.
    const auto forward = file->readForward(rows[1].orderKey, 2);
    ASSERT_EQ(forward.size(), 2u);
    EXPECT_EQ(nameOf(forward[0]), "C");
    EXPECT_EQ(nameOf(forward[1]), "D");
    // Backward reads give the nearest row first, so from C come B and then A, and a limit of 5
    // simply ends at the first row.
    const auto backward = file->readBackward(rows[2].orderKey, 5);
    ASSERT_EQ(backward.size(), 2u);
    EXPECT_EQ(nameOf(backward[0]), "B");
    EXPECT_EQ(nameOf(backward[1]), "A");
    EXPECT_TRUE(file->readForward(std::nullopt, 0).empty());
    // With a 64-bit size this limit does not fit a signed 64-bit number, where a plain conversion
    // would turn it into -1; it has to behave as no limit.
    EXPECT_EQ(file->readForward(std::nullopt, std::numeric_limits<std::size_t>::max()).size(), 4u);
    EXPECT_EQ(nameOf(file->readBackward(std::nullopt, 1).at(0)), "D");
    file->remove(rows[0].id);
    EXPECT_FALSE(file->readRow(rows[0].id));
}

TEST_P(TableFiles, WriteWhileAnotherProgramHoldsTheRowsFailsAsLockedAndWorksOnceItLetsGo) {
    auto file = createSuppliers();
    const Row row = file->insert(std::nullopt, supplier("Acme"));
    {
        // The rows stay held for as long as this object lives, so the closing brace of the block
        // is what lets the writes through again.
        auto held = alias_->holdRows("tabela.db");
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { file->insert(std::nullopt, supplier("B")); },
                 [&] {
                     // The old value matches the empty field, so the lock is the only reason for
                     // this update to fail.
                     file->update(row.id, {{kCnpj, std::monostate{}, 9.0}});
                 }}) {
            const EngineError error = errorOf(write);
            EXPECT_EQ(error.kind(), ErrorKind::Locked) << error.what();
            EXPECT_NE(std::string(error.what()).find(alias_->place()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(namesForward(*file), std::vector<std::string>{"Acme"});  // reads go on
    }
    // The same handle is used again on purpose: a failed write must not leave it unusable. The
    // single "B" and the still empty CNPJ then show that neither refused write was carried out
    // later.
    file->insert(std::nullopt, supplier("B"));
    EXPECT_EQ(namesForward(*file), (std::vector<std::string>{"Acme", "B"}));
    EXPECT_TRUE(engine::isEmpty(file->readRow(row.id)->values[kCnpj]));
}

// Takes in every driver, including one that cannot run here; its tests are then skipped in SetUp
// with the reason.
INSTANTIATE_TEST_SUITE_P(Drivers, TableFiles, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// Two handles on one file: two views of one program, or two programs.
struct HandlePair {
    const char* name;
    // When false, both handles come from one driver object; when true, each has its own, with no
    // state shared through the driver.
    bool separateDrivers;
};

class UpdateRule : public OnADriver,
                   public testing::WithParamInterface<std::tuple<DriverKind, HandlePair>> {
protected:
    void SetUp() override {
        makeAlias(std::get<0>(GetParam()));
        // The skip inside makeAlias does not end this function, and createSuppliers would go on to
        // use a null alias_.
        if (IsSkipped()) return;
        createSuppliers();
        firstDriver_ = driver();
        // Null means that the handles share firstDriver_, which is what the choice two lines below
        // tests.
        secondDriver_ = std::get<1>(GetParam()).separateDrivers ? driver() : nullptr;
        first_ = firstDriver_->open("tabela.db");
        // Opened under another case, so both spellings must lead to the same table for the two
        // handles to see each other's changes.
        second_ = (secondDriver_ ? *secondDriver_ : *firstDriver_).open("tabela.DB");
        // Inserted after both handles were opened, so the second has to find a row that was not
        // there when it opened the table.
        row_ = first_->insert(std::nullopt,
                              {std::string("Acme"), std::string("Rua A"), 1.0, std::monostate{}});
    }
    // Reads the row afresh on each call; value() throws if the row is gone, so this is only for
    // tests in which it still exists.
    std::vector<Value> stored() { return first_->readRow(row_.id).value().values; }

    // The drivers are declared before the files, so on destruction the files close first and the
    // drivers go last.
    std::unique_ptr<engine::Driver> firstDriver_;
    std::unique_ptr<engine::Driver> secondDriver_;
    std::unique_ptr<TableFile> first_;
    std::unique_ptr<TableFile> second_;
    // The row as first inserted. Its id and order key stay valid, but its values are out of date
    // as soon as either handle updates it.
    Row row_;
};

TEST_P(UpdateRule, WritesOnlyTheChangedFieldsOverAnotherHandlesChange) {
    second_->update(row_.id, {{kEndereco, std::string("Rua A"), std::string("Rua B")}});
    // The first handle never saw "Rua B", yet the row it gets back contains it: update returns the
    // row as stored after the change, not the caller's older copy with the edits laid over it.
    const Row result =
        first_->update(row_.id, {{kNome, std::string("Acme"), std::string("Acme S.A.")},
                                 {kCustoUnitario, std::monostate{}, 2.5}});
    const std::vector<Value> expected{std::string("Acme S.A."), std::string("Rua B"), 1.0, 2.5};
    EXPECT_EQ(result.values, expected);
    EXPECT_EQ(result.orderKey, row_.orderKey);
    EXPECT_EQ(stored(), expected);
}

TEST_P(UpdateRule, RefusesAndWritesNothingWhenAChangedFieldWasChangedMeanwhile) {
    second_->update(row_.id, {{kCnpj, 1.0, 2.0}});
    const EngineError error = errorOf([&] {
        // Nome still has the expected old value, but CNPJ is now 2.0 and not 1.0. One mismatch
        // refuses the whole update, so Nome must stay "Acme", and the message names the field that
        // differs.
        first_->update(row_.id,
                       {{kNome, std::string("Acme"), std::string("Outra")}, {kCnpj, 1.0, 3.0}});
    });
    EXPECT_EQ(error.kind(), ErrorKind::Conflict);
    EXPECT_EQ(std::string(error.what()),
              "Registro alterado desde que foi lido em tabela.db: campo \"CNPJ\"");
    EXPECT_EQ(stored(), (std::vector<Value>{std::string("Acme"), std::string("Rua A"), 2.0,
                                            std::monostate{}}));
}

TEST_P(UpdateRule, ComparesEmptyFieldsAsEqual) {
    second_->update(row_.id, {{kCustoUnitario, std::monostate{}, 4.0}});
    // The caller expects an empty field but 4.0 is stored, so empty against a number counts as a
    // change.
    EXPECT_EQ(errorOf([&] {
                  first_->update(row_.id, {{kCustoUnitario, std::monostate{}, 5.0}});
              }).kind(),
              ErrorKind::Conflict);
    second_->update(row_.id, {{kCustoUnitario, 4.0, std::monostate{}}});
    // The field was filled and emptied again, so the old value matches. In SQL, NULL = NULL is not
    // true, and a driver comparing with a plain = would report a conflict here.
    first_->update(row_.id, {{kCustoUnitario, std::monostate{}, 5.0}});
    EXPECT_EQ(stored()[kCustoUnitario], Value(5.0));
}

TEST_P(UpdateRule, ReportsARowRemovedMeanwhile) {
    second_->remove(row_.id);
    const EngineError error = errorOf([&] { first_->update(row_.id, {{kCnpj, 1.0, 2.0}}); });
    EXPECT_EQ(error.kind(), ErrorKind::RowGone);
    EXPECT_NE(std::string(error.what()).find("tabela.db"), std::string::npos) << error.what();
    // Even an update with no changes must look for the row, so an empty list does not pass as a
    // success on a removed one.
    EXPECT_EQ(errorOf([&] { first_->update(row_.id, {}); }).kind(), ErrorKind::RowGone);
    first_->remove(row_.id);  // already gone: nothing happens
    EXPECT_TRUE(first_->readForward(std::nullopt, 5).empty());
}

// Pairs every driver with both kinds of handle, so each update rule runs twice per driver.
INSTANTIATE_TEST_SUITE_P(Handles, UpdateRule,
                         testing::Combine(testing::ValuesIn(test_store::everyDriver()),
                                          testing::Values(HandlePair{"TwoViews", false},
                                                          HandlePair{"TwoPrograms", true})),
                         [](const auto& info) {
                             // Joins both parameters into one name, such as a driver's name
                             // followed by "_TwoViews", because the names within a suite must be
                             // unique.
                             return test_store::driverName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
