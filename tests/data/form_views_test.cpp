// The fifteen views of the window: opening them in order with their field checks, what survives
// closing them, and files that are missing, lack a field, hold the wrong kind or are no database.

#include "data/form_views.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "data/errors.h"
#include "data_fixtures.h"

namespace {

using data::DataSetState;
using test_store::DriverKind;
using test_store::TestAlias;

// The tests on this fixture use the base's `alias`, `driver` and `seed`. GoogleTest names a suite
// after its class, so the empty subclass gives them their own suite, which the INSTANTIATE line
// further down repeats for each driver in everyDriver().
class FormViewsOnAlias : public data_test::AliasTest {};

TEST_P(FormViewsOnAlias, OpensTheFifteenViewsInOrderOnTheirFirstRows) {
    seed("tabela.db", {"Arroz"});
    data::FormViews views;
    views.openViews(*driver);
    // The array position has to agree with the view's name, index 0 being "Table1" and index 14
    // "Table15". The bad-file test below walks the same array and relies on this being the opening
    // order.
    for (std::size_t index = 0; index < 15; ++index) {
        const data::Table& view = *views.views[index];
        SCOPED_TRACE(view.name());
        EXPECT_EQ(view.name(), "Table" + std::to_string(index + 1));
        EXPECT_EQ(view.state(), DataSetState::Browse);
        EXPECT_FALSE(view.Filtered());
    }
    EXPECT_EQ(views.Table1Produtos.AsString(), "Arroz");
    EXPECT_EQ(views.Table6Produtos.AsString(), "Arroz");
    // An empty data set stands at its beginning and its end at once, so both flags together mean
    // no rows. The seed call named only tabela.db, which is not the file behind Table4.
    EXPECT_TRUE(views.Table4.Bof() && views.Table4.Eof());
    // The addresses are compared, so the data source has to point at the Table8 inside this very
    // object, not merely at a table with equal contents.
    EXPECT_EQ(views.DataSource8.dataSet(), &views.Table8);
    views.closeViews();
    for (data::Table* view : views.views) EXPECT_FALSE(view->active());
}

// Each field object is bound to the field its name names: view name plus the field name's ASCII
// letters and digits.
TEST(FormViewsBinding, EveryFieldObjectIsTheFieldItsNameNames) {
    // No driver is opened here: the names, sizes and field lists have to be complete as soon as
    // the object is constructed.
    data::FormViews views;
// One argument yields both the address and the expected name, so the two cannot drift apart:
// BOUND(Table1CU) becomes the pair of &views.Table1CU and "Table1CU". A function could not do
// this, because turning a member's name into text needs the preprocessor.
#define BOUND(member) std::pair<data::Field*, const char*>(&views.member, #member)
    const std::pair<data::Field*, const char*> bound[] = {
        BOUND(Table1Nome),        BOUND(Table1CNPJ),        BOUND(Table1IE),
        BOUND(Table1Produtos),    BOUND(Table1Codigo),      BOUND(Table1Valor),
        BOUND(Table1CU),          BOUND(Table1Endereo),     BOUND(Table1ICMS),
        BOUND(Table2Data),        BOUND(Table2Quantidade),  BOUND(Table2CU),
        BOUND(Table2Nmero),       BOUND(Table2Valor),       BOUND(Table2Produto),
        BOUND(Table2Total),       BOUND(Table2ICMS),        BOUND(Table3Data),
        BOUND(Table3CU),          BOUND(Table3Quantidade),  BOUND(Table3PIS),
        BOUND(Table3COFINS),      BOUND(Table3ICMS),        BOUND(Table3Receita),
        BOUND(Table3Lucro),       BOUND(Table3PV),          BOUND(Table3Produto),
        BOUND(Table3Total),       BOUND(Table3Impostos),    BOUND(Table4Data),
        BOUND(Table4Produto),     BOUND(Table4Quantidade),  BOUND(Table4CU),
        BOUND(Table4Total),       BOUND(Table5Nome),        BOUND(Table5Endereo),
        BOUND(Table5CNPJ),        BOUND(Table5IE),          BOUND(Table5Produtos),
        BOUND(Table6Produtos),    BOUND(Table7PV),          BOUND(Table7PIS),
        BOUND(Table7COFINS),      BOUND(Table7ICMS),        BOUND(Table7Receita),
        BOUND(Table7Lucro),       BOUND(Table8Produtos),    BOUND(Table8Codigo),
        BOUND(Table8Valor),       BOUND(Table8CU),          BOUND(Table8ICMS),
        BOUND(Table8Nome),        BOUND(Table9Data),        BOUND(Table9Produto),
        BOUND(Table9Quantidade),  BOUND(Table9CU),          BOUND(Table9Total),
        BOUND(Table10Data),       BOUND(Table10Produto),    BOUND(Table10Quantidade),
        BOUND(Table10CU),         BOUND(Table10Total),      BOUND(Table11Produto),
        BOUND(Table11PV),         BOUND(Table11Receita),    BOUND(Table11PIS),
        BOUND(Table11COFINS),     BOUND(Table11ICMS),       BOUND(Table11Lucro),
        BOUND(Table12Data),       BOUND(Table12Quantidade), BOUND(Table12CU),
        BOUND(Table12Total),      BOUND(Table12ICMS),       BOUND(Table12Nmero),
        BOUND(Table12Valor),      BOUND(Table12Produto),    BOUND(Table13Data),
        BOUND(Table13CU),         BOUND(Table13Quantidade), BOUND(Table13Total),
        BOUND(Table13Produto),    BOUND(Table14Data),       BOUND(Table14CU),
        BOUND(Table14Quantidade), BOUND(Table14Total),      BOUND(Table14Produto),
        BOUND(Table15Data),       BOUND(Table15CU),         BOUND(Table15Quantidade),
        BOUND(Table15Total),      BOUND(Table15Produto),
    };
#undef BOUND
    // The loop over `bound` can only check fields that are listed. Comparing its length with the
    // number of fields the views hold catches a field that was added to a view but not to the
    // list.
    std::size_t declared = 0;
    for (data::Table* view : views.views) declared += view->fields().size();
    EXPECT_EQ(std::size(bound), declared);
    for (const auto& [field, member] : bound) EXPECT_EQ(field->componentName(), member);
    // These three show what a component name loses: "C.U." drops its dots and gives CU, "Endereço"
    // drops the ç and gives Endereo, "Número" drops the ú and gives Nmero. The file's field name
    // itself keeps those characters.
    EXPECT_EQ(views.Table1CU.fieldName(), "C.U.");
    EXPECT_EQ(views.Table1Endereo.fieldName(), "Endereço");
    EXPECT_EQ(views.Table2Nmero.fieldName(), "Número");
    // The same product name at three widths; the stock file's is declared without a size.
    EXPECT_EQ(views.Table1Produtos.size(), 30);
    EXPECT_EQ(views.Table2Produto.size(), 15);
    EXPECT_EQ(views.Table3Produto.size(), 15);
    for (data::Field* produto : {&views.Table4Produto, &views.Table13Produto, &views.Table14Produto,
                                 &views.Table15Produto}) {
        EXPECT_EQ(produto->size(), 20);
    }
    // Table5 declares its file with an upper-case extension, while the other tests write
    // "tabela.db". The comparison is exact, so the name has to be kept as declared and not
    // normalised.
    EXPECT_EQ(views.Table5.fileName(), "tabela.DB");
}

// Two sessions on one alias. The first posts a row through Table2 and leaves another unposted in
// Table4; the second has a new driver and new views, so whatever it finds must have come from the
// store.
TEST_P(FormViewsOnAlias, PostedRowsOutliveTheViewsAndPendingRowsDoNot) {
    {
        // The inner scope destroys the views while the driver they were opened on still exists.
        // The driver is let go only after that.
        data::FormViews views;
        views.openViews(*driver);
        // Insert, then the field values, then Post: the row counts as stored only after the last
        // step, which is exactly what the Table4 row further down lacks.
        views.Table2.Insert();
        views.Table2Data.setAsString("21/12/2024");
        views.Table2Quantidade.setAsFloat(3);
        views.Table2CU.setAsFloat(8.3);
        views.Table2Produto.setAsString("Arroz");
        views.Table2.Post();
        views.Table4.Insert();  // left pending when the program ends
        views.Table4Produto.setAsString("Arroz");
    }
    // Assigning straight away would run open() while the old driver was still held. Resetting
    // first makes sure the first session has let go before the second begins.
    driver.reset();
    driver = alias->open();
    data::FormViews views;
    views.openViews(*driver);
    EXPECT_EQ(views.Table2Data.AsString(), "21/12/2024");
    EXPECT_DOUBLE_EQ(views.Table2Quantidade.AsFloat(), 3);
    EXPECT_DOUBLE_EQ(views.Table2CU.AsFloat(), 8.3);
    EXPECT_EQ(views.Table2CU.DisplayText(), "R$ 8,30");
    // Table2Valor was never assigned in the first session. It has to come back as null, not as a
    // zero that the store or the view filled in.
    EXPECT_TRUE(views.Table2Valor.isNull());
    // Nothing was written through Table12. It finds the row posted through Table2 because both
    // views show the same stored rows.
    EXPECT_EQ(views.Table12Produto.AsString(), "Arroz");
    EXPECT_TRUE(views.Table4.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Files the views cannot open

INSTANTIATE_TEST_SUITE_P(Drivers, FormViewsOnAlias, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// `engineKind` decides which exception a case expects: when set, an EngineError of that kind; when
// empty, a ViewError whose text equals `message`. `failingView` is the first view that has to be
// found closed afterwards.
struct BadFileCase {
    const char* name;
    // Runs on an alias that has no files yet, so it must create the good files as well as the bad
    // one.
    std::function<void(const TestAlias&, engine::Driver&)> spoil;
    const char* message;  // exact text; empty: the engine's, only its kind is checked
    std::optional<engine::ErrorKind> engineKind;
    const char* failingView;
    std::optional<DriverKind> onlyOn = std::nullopt;  // a case that one kind of store alone has
};

// The four files as the admin tool makes them, with one of them replaced.
void createAllBut(engine::Driver& driver, const std::string& fileName,
                  const std::function<void(engine::TableSchema&)>& change) {
    // The schema is taken by value, so `change` edits a copy and the list from tableSchemas()
    // stays intact for the next case. A name that equals no schema's fileName leaves all files as
    // they are.
    for (engine::TableSchema schema : data::tableSchemas()) {
        if (schema.fileName == fileName) {
            // A null `change` means the file is not created at all, which is how the missing-file
            // case is made.
            if (!change) continue;
            change(schema);
        }
        driver.create(schema);
    }
}

// Builds a `change` for createAllBut: without a kind the column is removed, with one it is
// redeclared. A name that no column has leaves the schema untouched without any error, so a
// misspelt name would show up only as a case that opens.
std::function<void(engine::TableSchema&)> withColumn(const std::string& name,
                                                     std::optional<engine::ColumnKind> kind) {
    // Captured by value because the returned function is called after this one has returned, when
    // the reference `name` may no longer refer to anything.
    return [=](engine::TableSchema& schema) {
        auto& columns = schema.columns;
        for (auto column = columns.begin(); column != columns.end(); ++column) {
            if (column->name != name) continue;
            if (!kind) {
                // Erasing invalidates the iterator, so the function must return here rather than
                // carry on with the loop.
                columns.erase(column);
                return;
            }
            column->kind = *kind;
            // The width is set along with the kind. A number turned into text gets 20, and a text
            // column turned into money does not keep its old text width.
            column->width = *kind == engine::ColumnKind::Text ? 20 : 0;
            return;
        }
    };
}

// Fresh aliases with no file yet, on the driver that the parameter names.
class FormViewsOpening : public testing::TestWithParam<DriverKind> {
protected:
    // A skip in SetUp keeps the test body from running, so a driver that cannot be used here is
    // reported with its reason instead of failing every case.
    void SetUp() override {
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
    }
};

TEST_P(FormViewsOpening, EachBadFileGivesItsMessageAndStopsThere) {
    using engine::ColumnKind;
    const BadFileCase cases[] = {
        {"missing file",
         [](auto&, engine::Driver& driver) { createAllBut(driver, "tabela3.db", nullptr); }, "",
         engine::ErrorKind::Missing, "Table3"},
        {"missing field",
         [](auto&, engine::Driver& driver) {
             createAllBut(driver, "tabela.db", withColumn("Nome", std::nullopt));
         },
         "Table1: Field 'Nome' not found", std::nullopt, "Table1"},
        {"missing field of a later view",
         [](auto&, engine::Driver& driver) {
             // Table4 is the first view to need tabela2.db, so Table1 to Table3 have already
             // opened when this fails. The closing loop checks that they stay open.
             createAllBut(driver, "tabela2.db", withColumn("Total", std::nullopt));
         },
         "Table4: Field 'Total' not found", std::nullopt, "Table4"},
        {"text where a number belongs",
         [](auto&, engine::Driver& driver) {
             createAllBut(driver, "tabela.db", withColumn("CNPJ", ColumnKind::Text));
         },
         "Table1: Type mismatch for field 'CNPJ', expecting: Float actual: String", std::nullopt,
         "Table1"},
        {"money where text belongs",
         [](auto&, engine::Driver& driver) {
             createAllBut(driver, "tabela4.db", withColumn("Data", ColumnKind::Money));
         },
         "Table2: Type mismatch for field 'Data', expecting: String actual: Currency", std::nullopt,
         "Table2"},
        {"text where money belongs",
         [](auto&, engine::Driver& driver) {
             createAllBut(driver, "tabela3.db", withColumn("Lucro", ColumnKind::Text));
         },
         "Table3: Type mismatch for field 'Lucro', expecting: Currency actual: String",
         std::nullopt, "Table3"},
        {"another program's table",
         [](const TestAlias& alias, engine::Driver& driver) {
             // All the files have to exist before one of them is replaced, so that the only thing
             // wrong is the foreign table.
             createAllBut(driver, "", nullptr);
             alias.replaceWithForeign("tabela4.db");
         },
         "", engine::ErrorKind::Schema, "Table2"},
        {"not a database",
         [](const TestAlias& alias, engine::Driver& driver) {
             createAllBut(driver, "tabela2.db", nullptr);
             // The stream is a temporary, closed at the end of this statement. Its bytes are
             // therefore in the file before openViews reads it.
             std::ofstream(alias.place() + "/tabela2.db")
                 << "These are not the rows you are looking for.\n"
                 << std::string(4096, 'x');
         },
         "", engine::ErrorKind::Corrupt, "Table4", DriverKind::Sqlite},
    };
    for (const BadFileCase& c : cases) {
        if (c.onlyOn && *c.onlyOn != GetParam()) continue;
        SCOPED_TRACE(c.name);
        // Each case gets its own alias, so a file spoiled by one case cannot affect the next.
        TestAlias alias(GetParam());
        auto driver = alias.open();
        c.spoil(alias, *driver);
        data::FormViews views;
        try {
            views.openViews(*driver);
            // ADD_FAILURE does not leave the function, unlike FAIL, so the open views are still
            // checked and the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const data::ViewError& error) {
            EXPECT_FALSE(c.engineKind.has_value()) << error.what();
            EXPECT_STREQ(error.what(), c.message);
        } catch (const engine::EngineError& error) {
            // This has to be an ASSERT: the next line dereferences engineKind, which must not
            // happen when it is empty.
            ASSERT_TRUE(c.engineKind.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.engineKind) << error.what();
            EXPECT_NE(std::string(error.what()), "");
        }
        // Views opened before the failing one stay open; it and the later ones do not.
        bool before = true;
        for (data::Table* view : views.views) {
            // The flag drops before the check, so the failing view itself is expected closed. With
            // Table3 failing, Table1 and Table2 must be active and Table3 to Table15 must not.
            if (view->name() == c.failingView) before = false;
            EXPECT_EQ(view->active(), before) << view->name();
        }
    }
}

// Each case lets another program redeclare one column of tabela.db, then opens the views. The view
// must either accept the column or name its actual type in the message.
TEST_P(FormViewsOpening, ColumnsOfOtherKindsAreATypeMismatch) {
    struct Case {
        const char* field;
        const char* sqlite;    // the column's type as another program declared it in SQLite
        const char* postgres;  // and on the PostgreSQL server
        const char* actual;    // as the message names it; nullptr when the view accepts it
    };
    const Case cases[] = {
        {"CNPJ", "INTEGER", "integer", "Integer"},
        {"CNPJ", "DATE", "date", "Date"},
        {"CNPJ", "BOOLEAN", "boolean", "Boolean"},
        {"CNPJ", "BLOB", "bytea", "Blob"},
        {"CNPJ", "", "json", "Unknown"},
        {"CNPJ", "DECIMAL(10,2)", "numeric(10,2)", "Numeric"},
        {"CNPJ", "NUMERIC", "money", "Numeric"},
        {"Nome", "INTEGER", "bigint", "Integer"},
        {"Nome", "BLOB", "bytea", "Blob"},
        {"Nome", "", "json", "Unknown"},
        {"CNPJ", "DOUBLE PRECISION", "real", nullptr},
        {"Nome", "TEXT", "text", nullptr},
    };
    for (const Case& testCase : cases) {
        const std::string declared =
            GetParam() == DriverKind::Sqlite ? testCase.sqlite : testCase.postgres;
        SCOPED_TRACE(std::string(testCase.field) + " " + declared);
        TestAlias alias(GetParam());
        // The driver is a temporary that is gone at the end of this statement, so it holds no
        // connection while the other program alters the table.
        createAllBut(*alias.open(), "", nullptr);
        // The quotes keep the capitals of the name. PostgreSQL folds unquoted names to lower case
        // and would look for cnpj.
        const std::string column = std::string("\"") + testCase.field + "\"";
        // For CNPJ and DATE this drops "CNPJ" and then adds "CNPJ" DATE. The new column lands at
        // the end of the table, so the accepted cases also show that fields are found by name and
        // not by position.
        alias.otherProgram("tabela.db", "ALTER TABLE tabela DROP COLUMN " + column +
                                            "; ALTER TABLE tabela ADD COLUMN " + column + " " +
                                            declared);
        auto driver = alias.open();
        data::FormViews views;
        try {
            views.openViews(*driver);
            // Reaching this line is right only for the cases that expect acceptance, whose
            // `actual` is null.
            EXPECT_EQ(testCase.actual, nullptr) << "opened";
        } catch (const data::ViewError& error) {
            const std::string expecting =
                std::string(testCase.field) == "Nome" ? "String" : "Float";
            // "(accepted)" stands in for a null `actual`, which must not be used to build a
            // string. If a column that should be accepted is refused, the texts differ and the
            // test fails with a readable message.
            EXPECT_EQ(std::string(error.what()),
                      std::string("Table1: Type mismatch for field '") + testCase.field +
                          "', expecting: " + expecting +
                          " actual: " + (testCase.actual ? testCase.actual : "(accepted)"));
        }
    }
}

// Money and plain number columns may stand in for each other, unlike the integer and numeric
// columns refused above. CNPJ and Valor swap kinds here and the views must still open.
TEST_P(FormViewsOpening, EitherFloatingPointColumnServesEitherKind) {
    TestAlias alias(GetParam());
    auto driver = alias.open();
    createAllBut(*driver, "tabela.db", [](engine::TableSchema& schema) {
        withColumn("CNPJ", engine::ColumnKind::Money)(schema);
        withColumn("Valor", engine::ColumnKind::Number)(schema);
        // Widths of text columns are not compared.
        for (auto& column : schema.columns) {
            if (column.name == "Nome") column.width = 60;
        }
    });
    data::FormViews views;
    views.openViews(*driver);
    // The table was only just created and has no rows, so the test also depends on Edit, a value
    // and Post working on an empty view.
    views.Table1.Edit();
    views.Table1Valor.setAsFloat(2.5);
    views.Table1.Post();
    EXPECT_EQ(views.Table1Valor.DisplayText(), "R$ 2,50");  // shown as the view declares it
}

// Each parameterised fixture needs its own instantiation; without one its tests would have no
// parameters to run with.
INSTANTIATE_TEST_SUITE_P(Drivers, FormViewsOpening, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
