// The import of NF-e files written for these tests: what it stores field by field against figures
// worked out here, each refusal storing nothing, one unit of work per invoice, never twice.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>

#include "data/data_fixtures.h"
#include "data/schema.h"
#include "import/nfe_import.h"
#include "nfe_files.h"

namespace {

namespace fs = std::filesystem;
using nfe_test::TestInvoice;
using nfe_test::TestItem;
using Row = std::map<std::string, engine::Value>;

// Imports generated invoices through the nfe calls and compares the rows left in the alias's files
// with figures worked out by hand. The fixture registers an earlier product and balance, writes
// invoices into a folder and reads the results back through a separate driver, so that a test sees
// what reached the files. One suite runs on each driver and covers storing, repeats, rollback, dry
// runs and the table of imported keys; the other feeds malformed or unacceptable files and expects
// a reason and no new row. The last test checks the access key's digit alone, against the
// independent calculation in the test helpers.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The net unit cost as the purchasing screens define it: (value - ICMS) / quantity carried in
// extended precision, rounded to a double once.
double netUnitCost(double value, double icms, double quantity) {
    // Casting the first operand carries the subtraction and the division in long double. The tests
    // compare stored doubles with ==, so doing these steps in double could differ in the last bit
    // and fail.
    return static_cast<double>((static_cast<long double>(value) - icms) / quantity);
}
// Takes the unit cost after it was rounded to a double, as it is stored; the beans' total is
// therefore 7.5 times the rounded 7.392, not 63 - 7.56 directly.
double cost(double quantity, double unitCost) {
    return static_cast<double>(static_cast<long double>(quantity) * unitCost);
}

engine::Value text(const char* value) {
    return std::string(value);
}
// What a column holds when nothing was written to it, such as the IE of a supplier marked ISENTO.
const engine::Value kEmpty{};

// A registered product with its stock balance; invoices are written into a folder of files.
class NfeImport : public data_test::AliasTest {
protected:
    // A skip in the base SetUp only returns from that function, so it has to be asked about here
    // before going on.
    void SetUp() override {
        AliasTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(folder);
    }

    // Casa Norte's rice, registered with a unit cost of 20 and a balance of 10 units worth 200.
    void registerRice() {
        // The CNPJ is kept as a number, which drops the leading zero of 04252011000110. The name
        // is shorter than the one on the invoice, yet the import must recognise the supplier, so
        // the match cannot rest on the name.
        store("tabela.db", {{"Nome", text("Casa Norte")},
                            {"CNPJ", 4252011000110.0},
                            {"Produtos", text("Arroz Tipo 1 5kg")},
                            {"Codigo", text("ARZ01")},
                            {"Valor", 24.0},
                            {"C.U.", 20.0}});
        store("tabela2.db", {{"Data", text("01/05/2024")},
                             {"Produto", text("Arroz Tipo 1 5kg")},
                             {"Quantidade", 10.0},
                             {"C.U.", 20.0},
                             {"Total", 200.0}});
    }

    // Places values by column name, whatever the column order of the file. Columns the row does
    // not mention stay empty, and a name the file does not have is passed over silently, so a
    // misspelt one shows up only in later comparisons.
    void store(const std::string& fileName, const Row& row) {
        auto file = driver->open(fileName);
        std::vector<engine::Value> values(file->columns().size());
        for (std::size_t column = 0; column < values.size(); ++column)
            if (auto found = row.find(file->columns()[column].name); found != row.end())
                values[column] = found->second;
        file->insert(std::nullopt, values);
    }

    // Every row of a file in its order, read by a driver of its own.
    std::vector<Row> rows(const std::string& fileName) {
        auto reader = alias->open();
        auto file = reader->open(fileName);
        std::vector<Row> all;
        for (const engine::Row& row : file->readForward(std::nullopt, 1000)) {
            Row named;
            // Keyed by column name, so a test can compare a whole row with == and an unexpected
            // value in a column it did not think of fails too.
            for (std::size_t column = 0; column < row.values.size(); ++column)
                named[file->columns()[column].name] = row.values[column];
            all.push_back(named);
        }
        return all;
    }
    std::size_t importedKeys() {
        auto reader = alias->open();
        // The false asks for the table without making it; a file that lacks it yields null and
        // counts as 0 keys. Making it here would spoil the test that looks for its absence.
        auto keys = reader->openSideTable("tabela4.db", data::importedInvoicesTable(), false);
        return keys ? keys->readForward(std::nullopt, 1000).size() : 0;
    }
    // Adds up the rows of the three files and the keys, so an equal sum before and after stands
    // for "nothing stored". It counts rows only: a value changed in place, such as a product's
    // unit cost, needs its own check.
    std::size_t storedRows() {
        return rows("tabela.db").size() + rows("tabela2.db").size() + rows("tabela4.db").size() +
               importedKeys();
    }

    // The file is named after the invoice number, so importing the same invoice again overwrites
    // and rereads the same path.
    nfe::InvoiceOutcome import(const TestInvoice& invoice, bool dryRun = false) {
        return import(invoice.writeTo(folder / ("nota-" + invoice.number + ".xml")), dryRun);
    }
    nfe::InvoiceOutcome import(const std::string& path, bool dryRun = false) {
        // Each call gets a target of its own over the shared driver. The time of import is fixed,
        // which lets the refusal of a repeat be compared word for word.
        nfe::ImportTarget target(*driver, dryRun);
        return nfe::importFile(target, path, {dryRun, "02/06/2024 14:03:11"});
    }

    // A taxed, a reduced-base and an exempt item; the rice is registered, the others are new.
    static TestInvoice casaNorte() {
        TestInvoice invoice;
        invoice.items = {
            {"ARZ01", "Arroz Tipo 1 5kg", "UN", "12.0000", "25.0000000000", "300.00",
             nfe_test::icms00("300.00", "18.00", "54.00"), "<vFrete>10.00</vFrete>"},
            {"FEJ02", "Feijão Carioca 1kg", "KG", "7.5000", "8.4000000000", "63.00",
             nfe_test::icms20("33.33", "42.00", "18.00", "7.56"), "<vDesc>5.00</vDesc>"},
            {"OLEO-SOJA-900", "Óleo de Soja Refinado Tipo 1 Garrafa PET 900ml", "UN", "24", "6.25",
             "150.00", nfe_test::icms40()},
        };
        // The ICMS of the items: 54.00 + 7.56, the exempt one adding nothing.
        invoice.icmsTotal = "61.56";
        invoice.moreTotals = "<vFrete>10.00</vFrete><vDesc>5.00</vDesc>";
        // Products 300 + 63 + 150 = 513, plus 10 freight, less 5 discount. The products' total is
        // left empty, so the XML carries the sum of whatever items a test keeps.
        invoice.invoiceTotal = "518.00";
        return invoice;
    }

    // A Simples Nacional supplier in layout 3.10, a bare NFe: the same new product twice.
    static TestInvoice sitioBoaVista() {
        TestInvoice invoice;
        invoice.version = "3.10";
        invoice.processed = false;
        // Layout 3.10 writes the date alone, and the access key takes its year and month, 1403,
        // from the same text.
        invoice.issuedAt = "2014-03-03";
        invoice.number = "77";
        invoice.cnpj = "12345678000195";
        invoice.name = "Sítio Boa Vista ME";
        invoice.street = "Estrada do Mel";
        invoice.streetNumber = "s/n";
        invoice.district = "Zona Rural";
        // Not a number, so the numeric IE column is expected to stay empty.
        invoice.stateRegistration = "ISENTO";
        // The credit is 2.56% of each value: 17.92 of 700 and 4.48 of 175. Both lines name one
        // product, so the second has to find what the first has just written.
        invoice.items = {
            {"MEL500", "Mel Silvestre 500g", "UN", "40", "17.50", "700.00",
             nfe_test::icmsSn101("2.56", "17.92")},
            {"MEL500", "Mel Silvestre 500g", "UN", "10", "17.50", "175.00",
             nfe_test::icmsSn101("2.56", "4.48")},
        };
        return invoice;
    }

    data_test::TemporaryDirectory home;
    // Must stay below home: members are initialised in the order they are declared, and this one
    // reads home's path.
    fs::path folder = fs::path(home.path()) / "notas";
};

// Adds nothing to the fixture; a suite name of its own lets these tests run on every driver while
// the refusals run on one.
class NfeImportEachDriver : public NfeImport {};

TEST_P(NfeImportEachDriver, EachItemIsStoredAsTheScreensStoreIt) {
    registerRice();
    const nfe::InvoiceOutcome outcome = import(casaNorte());
    ASSERT_EQ(outcome.status, nfe::InvoiceOutcome::Status::Stored) << outcome.refusal;
    EXPECT_FALSE(outcome.newSupplier);
    // The whole list is compared, so nothing else may warn. Lengths are in characters, not bytes:
    // the oil's name has 46, though its accented letter takes two bytes in UTF-8. The shorter cuts
    // in the acquisition and stock files go unreported, as with the rice's 16 characters cut to
    // 15.
    EXPECT_EQ(outcome.warnings,
              (std::vector<std::string>{
                  "item 3: \"Produtos\" cortado em 30 caracteres (tinha 46): \"Óleo de Soja "
                  "Refinado Tipo 1 Garrafa PET 900ml\"",
                  "item 3: \"Codigo\" cortado em 7 caracteres (tinha 13): \"OLEO-SOJA-900\""}));

    // Worked out by hand: (300 - 54) / 12 = 20.5; (63 - 7.56) / 7.5 = 7.392; 150 / 24 = 6.25.
    const std::string oil = "Óleo de Soja Refinado Tipo 1 G";
    const double beansCost = netUnitCost(63.0, 7.56, 7.5);
    // Ties the helper to the figure worked out by hand; from here on the helper's exact double is
    // what the stored rows must equal.
    EXPECT_NEAR(beansCost, 7.392, 1e-12);
    // The name as the acquisition (15 characters) and the stock row (20) keep it.
    const struct {
        const char *acquired, *stocked;
        // The balance is a running one. The rice continues from 10 units worth 200, so 10 + 12 =
        // 22 and 200 + 246 = 446; the beans and the oil have no earlier row and start with their
        // own quantity and total.
        double quantity, value, icms, unitCost, total, balanceQuantity, balanceTotal;
    } expected[] = {
        {"Arroz Tipo 1 5k", "Arroz Tipo 1 5kg", 12, 300, 54, 20.5, 246, 22, 446},
        {"Feijão Carioca ", "Feijão Carioca 1kg", 7.5, 63, 7.56, beansCost, cost(7.5, beansCost),
         7.5, cost(7.5, beansCost)},
        {"Óleo de Soja Re", "Óleo de Soja Refinad", 24, 150, 0, 6.25, 150, 24, 150},
    };
    EXPECT_NEAR(cost(7.5, beansCost), 55.44, 1e-12);

    const std::vector<Row> acquisitions = rows("tabela4.db");
    const std::vector<Row> stock = rows("tabela2.db");
    const std::vector<Row> products = rows("tabela.db");
    // Three new acquisitions; three new balances on top of the registered one; two new products
    // beside the rice. These are ASSERTs because the loop below indexes by these sizes.
    ASSERT_EQ(acquisitions.size(), 3u);
    ASSERT_EQ(stock.size(), 4u);
    ASSERT_EQ(products.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        const auto& want = expected[index];
        SCOPED_TRACE(want.stocked);
        EXPECT_EQ(acquisitions[index], (Row{{"Data", text("31/05/2024")},
                                            {"Número", 1234.0},
                                            {"Quantidade", want.quantity},
                                            {"Valor", want.value},
                                            {"C.U.", want.unitCost},
                                            {"Total", want.total},
                                            {"ICMS", want.icms},
                                            {"Produto", text(want.acquired)}}));
        // The newest balance row first: the oil's, then the beans', then the rice's.
        EXPECT_EQ(stock[2 - index], (Row{{"Data", text("31/05/2024")},
                                         {"Produto", text(want.stocked)},
                                         {"Quantidade", want.balanceQuantity},
                                         {"C.U.", want.unitCost},
                                         {"Total", want.balanceTotal}}));
        // For the rice this is a change in place, from the registered 20 to 20.5, while the other
        // two are new rows.
        EXPECT_EQ(products[index].at("C.U."), engine::Value(want.unitCost));
    }
    EXPECT_EQ(stock[3].at("Total"), engine::Value(200.0)) << "the earlier balance stays";
    // The rice's row keeps what the clerk registered; the new rows are as "Compras" stores them.
    EXPECT_EQ(products[0].at("Nome"), text("Casa Norte"));
    // The invoice charges 25 a unit, but the registered price is not overwritten; only the unit
    // cost follows the purchase.
    EXPECT_EQ(products[0].at("Valor"), engine::Value(24.0));
    // The supplier's data comes from the invoice, full name included, although the rice's row has
    // the shorter one. Street, number and district are joined into one address, and the unit price
    // goes to "Valor". The product's own ICMS column stays empty, since the tax belongs to the
    // acquisition.
    EXPECT_EQ(products[1], (Row{{"Nome", text("Casa Norte Distribuidora Ltda")},
                                {"Endereço", text("Rua das Flores, 120 - Centro")},
                                {"CNPJ", 4252011000110.0},
                                {"IE", 244123456119.0},
                                {"Produtos", text("Feijão Carioca 1kg")},
                                {"Codigo", text("FEJ02")},
                                {"Valor", 8.4},
                                {"C.U.", beansCost},
                                {"ICMS", kEmpty}}));
    EXPECT_EQ(products[2].at("Produtos"), engine::Value(oil));
    EXPECT_EQ(products[2].at("Codigo"), text("OLEO-SO"));
    EXPECT_EQ(products[2].at("Valor"), engine::Value(6.25));
    // One key for the whole invoice, not one for each of its three items.
    EXPECT_EQ(importedKeys(), 1u);

    // The summary lists freight and discount apart from the cost.
    const std::vector<std::string> lines = nfe::summaryLines(outcome);
    std::string summary;
    for (const std::string& line : lines) summary += line + "\n";
    // The totals 513 and 518 differ by the freight and discount, which the stored unit costs above
    // do not contain.
    EXPECT_TRUE(contains(summary,
                         "3 itens, 2 produtos novos; produtos R$ 513,00, ICMS R$ 61,56, "
                         "nota R$ 518,00"))
        << summary;
    EXPECT_TRUE(contains(summary,
                         "frete R$ 10,00, descontos R$ 5,00: listados, não somados ao "
                         "custo"))
        << summary;
}

TEST_P(NfeImportEachDriver, SimplesNacionalCreditAndTheSameProductTwiceIn310) {
    // No rice is registered here, so the supplier and the product both start out unknown.
    const nfe::InvoiceOutcome outcome = import(sitioBoaVista());
    ASSERT_EQ(outcome.status, nfe::InvoiceOutcome::Status::Stored) << outcome.refusal;
    EXPECT_TRUE(outcome.newSupplier);
    // A bare NFe has no authorisation block; that brings a warning but does not stop the import.
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_TRUE(contains(outcome.warnings[0], "protNFe")) << outcome.warnings[0];
    ASSERT_EQ(outcome.items.size(), 2u);
    EXPECT_TRUE(outcome.items[0].newProduct);
    // Both items are in one unit of work, so the look-up for the second must see the row the first
    // has written and not add a duplicate.
    EXPECT_FALSE(outcome.items[1].newProduct) << "the first item registered it";

    // (700 - 17.92) / 40 = 17.052 and (175 - 4.48) / 10 = 17.052.
    const double first = netUnitCost(700, 17.92, 40), second = netUnitCost(175, 4.48, 10);
    EXPECT_NEAR(first, 17.052, 1e-12);
    EXPECT_NEAR(second, 17.052, 1e-12);
    const std::vector<Row> products = rows("tabela.db");
    ASSERT_EQ(products.size(), 1u);
    // A single row, with the unit cost of the later item: the last purchase wins.
    EXPECT_EQ(products[0], (Row{{"Nome", text("Sítio Boa Vista ME")},
                                {"Endereço", text("Estrada do Mel, s/n - Zona Rural")},
                                {"CNPJ", 12345678000195.0},
                                {"IE", kEmpty},
                                {"Produtos", text("Mel Silvestre 500g")},
                                {"Codigo", text("MEL500")},
                                {"Valor", 17.5},
                                {"C.U.", second},
                                {"ICMS", kEmpty}}));
    const std::vector<Row> acquisitions = rows("tabela4.db");
    ASSERT_EQ(acquisitions.size(), 2u);
    EXPECT_EQ(acquisitions[0].at("Data"), text("03/03/2014"));
    EXPECT_EQ(acquisitions[0].at("Número"), engine::Value(77.0));
    EXPECT_EQ(acquisitions[0].at("ICMS"), engine::Value(17.92));
    EXPECT_EQ(acquisitions[1].at("ICMS"), engine::Value(4.48));
    EXPECT_EQ(acquisitions[1].at("Total"), engine::Value(cost(10, second)));
    const std::vector<Row> stock = rows("tabela2.db");
    ASSERT_EQ(stock.size(), 2u);
    // The second item's balance is the first's plus its own.
    EXPECT_EQ(stock[0].at("Quantidade"), engine::Value(50.0));
    // Adds two totals already rounded to doubles, 682.08 and 170.52, giving about 852.60. Working
    // it out as 50 times one unit cost could miss the stored value by a bit.
    EXPECT_EQ(stock[0].at("Total"),
              engine::Value(static_cast<double>(static_cast<long double>(cost(40, first)) +
                                                cost(10, second))));
    EXPECT_EQ(stock[1].at("Total"), engine::Value(cost(40, first)));
}

TEST_P(NfeImportEachDriver, ASecondImportSaysWhenTheFirstWasAndStoresNothing) {
    ASSERT_EQ(import(casaNorte()).status, nfe::InvoiceOutcome::Status::Stored);
    const std::size_t before = storedRows();
    // A dry run must give the same refusal as a real one, since it foretells what the import would
    // do.
    for (bool dryRun : {false, true}) {
        const nfe::InvoiceOutcome again = import(casaNorte(), dryRun);
        EXPECT_EQ(again.status, nfe::InvoiceOutcome::Status::Refused);
        EXPECT_EQ(again.refusal,
                  "esta NF-e já foi importada em 02/06/2024 14:03:11; nada foi gravado de novo");
        EXPECT_EQ(storedRows(), before);
    }
}

TEST_P(NfeImportEachDriver, ARefusalMidInvoiceStoresNoneOfItsRows) {
    registerRice();
    const std::size_t before = storedRows();
    {
        // The acquisition file refuses the first item's row, after its product and stock rows:
        // another program makes it so once the files are open, for a file holding its trigger
        // is refused at opening.
        nfe::ImportTarget target(*driver, false);
        // Declared outside the inner block so the result outlives the refusal, which is in force
        // only for that block.
        nfe::InvoiceOutcome outcome;
        {
            auto refusal = alias->refuseNewRows("tabela4.db", "nota fiscal recusada");
            outcome = nfe::importFile(target, casaNorte().writeTo(folder / "nota-recusada.xml"),
                                      {false, "02/06/2024 14:03:11"});
        }
        EXPECT_EQ(outcome.status, nfe::InvoiceOutcome::Status::Refused);
        EXPECT_TRUE(contains(outcome.refusal, "nota fiscal recusada")) << outcome.refusal;
        // Checked while the target still exists: the rows must be undone by the time importFile
        // returns, not when the target is destroyed.
        EXPECT_EQ(storedRows(), before);
        // The row count cannot show this: the product's unit cost is updated in place, and it must
        // be back at 20 and not at 20.5.
        EXPECT_EQ(rows("tabela.db")[0].at("C.U."), engine::Value(20.0));
    }
    // Once the cause is gone the same file stores everything, once.
    EXPECT_EQ(import(casaNorte()).status, nfe::InvoiceOutcome::Status::Stored);
    // Three acquisitions, three balances, two new products and one key. The rice adds no product
    // row.
    EXPECT_EQ(storedRows(), before + 3 + 3 + 2 + 1);
}

TEST_P(NfeImportEachDriver, ADryRunComputesEverythingAndStoresNothing) {
    registerRice();
    const std::size_t before = storedRows();
    const nfe::InvoiceOutcome outcome = import(casaNorte(), true);
    EXPECT_EQ(outcome.status, nfe::InvoiceOutcome::Status::WouldBeStored) << outcome.refusal;
    ASSERT_EQ(outcome.items.size(), 3u);
    // The balances rest on the registered 10 units worth 200, so the dry run reads the real files:
    // 10 + 12 and 200 + 246.
    EXPECT_EQ(outcome.items[0].balance.quantity, 22);
    EXPECT_EQ(outcome.items[0].balance.total, 446);
    EXPECT_TRUE(outcome.items[1].newProduct);
    EXPECT_EQ(storedRows(), before);
}

TEST_P(NfeImportEachDriver, TheKeysTableIsMadeByCreateAddedToOlderFilesAndAcceptedByCheck) {
    // Gives an empty string when the check passes and its printed findings otherwise, so a failed
    // comparison shows the reason.
    const auto check = [&] {
        std::ostringstream out;
        auto reader = alias->open();
        return data::checkTableFiles(*reader, out) == data::AdminOk ? std::string() : out.str();
    };
    EXPECT_EQ(importedKeys(), 0u);
    EXPECT_EQ(check(), "");
    // A count of 0 keys would also fit a file without the table, so its presence is asked for
    // separately.
    ASSERT_TRUE(driver->openSideTable("tabela4.db", data::importedInvoicesTable(), false))
        << "create made it";

    // A file of an earlier version, without the table: a dry run leaves it so, an import adds it.
    alias->otherProgram("tabela4.db", "DROP TABLE nfe_importadas");
    // A fresh driver, so that what follows works on the file as it is after the table was dropped.
    driver = alias->open();
    EXPECT_FALSE(driver->openSideTable("tabela4.db", data::importedInvoicesTable(), false));
    // The table may be absent: an older file still passes the check, just as one with the table
    // does.
    EXPECT_EQ(check(), "");
    EXPECT_EQ(import(casaNorte(), true).status, nfe::InvoiceOutcome::Status::WouldBeStored);
    EXPECT_FALSE(driver->openSideTable("tabela4.db", data::importedInvoicesTable(), false));
    EXPECT_EQ(import(casaNorte()).status, nfe::InvoiceOutcome::Status::Stored);
    EXPECT_EQ(importedKeys(), 1u);
    EXPECT_EQ(check(), "");
    // Its key column holds each key once, whoever writes it.
    auto keys = driver->openSideTable("tabela4.db", data::importedInvoicesTable(), false);
    // Goes past the import's own look-up and writes the key directly. The second row must be
    // rejected by the table itself, even though its other value differs.
    EXPECT_THROW(keys->insert(std::nullopt, {casaNorte().key(), std::string("agora")}),
                 engine::EngineError);
}

// A stock file that refuses every new row of one product, as a locked or full file would.
class RefusingStock : public data_test::CountingFile {
public:
    RefusingStock(std::unique_ptr<engine::TableFile> file, std::size_t& rowsRead)
        : CountingFile(std::move(file), rowsRead) {}
    engine::Row insert(const std::optional<std::string>& beforeKey,
                       const std::vector<engine::Value>& values) override {
        // Comes before the write, so a refused row never reaches the real file. Both ways of
        // inserting are covered, whichever one the import uses for a new balance.
        refuseBeans(values);
        return CountingFile::insert(beforeKey, values);
    }
    engine::Row insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                             const std::vector<engine::Value>& values) override {
        refuseBeans(values);
        return CountingFile::insertBefore(beforeId, beforeKey, values);
    }

private:
    static void refuseBeans(const std::vector<engine::Value>& values) {
        // Looks at every column, so it does not depend on where the product stands. The name has
        // 18 characters and fits the 20 the stock file keeps, so it arrives here uncut.
        for (const engine::Value& value : values)
            if (value == engine::Value(std::string("Feijão Carioca 1kg")))
                throw engine::EngineError(engine::ErrorKind::Locked, "estoque do feijão bloqueado");
    }
};
class RefusingDriver : public data_test::CountingDriver {
public:
    // The wrapped driver is not owned and must outlive this object; the fixture's driver does.
    explicit RefusingDriver(engine::Driver& driver) : CountingDriver(driver), inner_(driver) {}
    std::unique_ptr<engine::TableFile> open(const std::string& fileName) override {
        // Only the stock file is wrapped. Products and acquisitions go to the real files, so the
        // beans fail after their product row was written, which leaves something to undo.
        if (fileName != "tabela2.db") return inner_.open(fileName);
        return std::make_unique<RefusingStock>(inner_.open(fileName), rowsRead);
    }
    std::unique_ptr<engine::TableFile> openSideTable(const std::string& fileName,
                                                     const engine::SideTable& table,
                                                     bool make) override {
        // Handed straight to the real driver, so keys are looked up as in an ordinary import.
        return inner_.openSideTable(fileName, table, make);
    }

private:
    engine::Driver& inner_;
};

TEST_P(NfeImportEachDriver, ADryRunOfSeveralComputesEachAfterTheOnesBeforeItThatItKeeps) {
    registerRice();
    TestInvoice rice = casaNorte(), beans = casaNorte(), moreRice = casaNorte();
    // Each invoice keeps one item. Its products' total is summed from the items when the XML is
    // written, so it still agrees: 300.00 for the rice and 63.00 for the beans.
    rice.items = {rice.items[0]};
    beans.number = "1300";
    beans.items = {beans.items[1]};
    // A different number gives a different access key; with the same one this would be refused as
    // a repeat of the first.
    moreRice.number = "1400";
    moreRice.items = {moreRice.items[0]};
    for (TestInvoice* invoice : {&rice, &beans, &moreRice}) invoice->moreTotals.clear();
    std::vector<nfe::Purchase> purchases;
    for (const TestInvoice* invoice : {&rice, &beans, &moreRice})
        purchases.push_back(
            nfe::readPurchaseFile(invoice->writeTo(folder / (invoice->number + ".xml"))));
    const std::size_t before = storedRows();

    // The beans are refused once their product row is written: the others are done again
    // without them, so the second rice still follows the first.
    RefusingDriver refusing(*driver);
    // A single target takes all three invoices, which is what lets a later one build on an earlier
    // one though nothing is kept in the files.
    nfe::ImportTarget target(refusing, true);
    const std::vector<nfe::InvoiceOutcome> outcomes =
        target.importPurchases(purchases, {true, "02/06/2024 14:03:11"});
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].status, nfe::InvoiceOutcome::Status::WouldBeStored);
    EXPECT_EQ(outcomes[1].status, nfe::InvoiceOutcome::Status::Refused);
    EXPECT_EQ(outcomes[1].refusal, "estoque do feijão bloqueado");
    ASSERT_EQ(outcomes[2].status, nfe::InvoiceOutcome::Status::WouldBeStored)
        << outcomes[2].refusal;
    EXPECT_EQ(outcomes[0].items[0].balance.quantity, 22);
    // The second rice adds to the first, not to the registered balance: 22 + 12 = 34 units and 446
    // + 246 = 692. Were the first lost when the beans are undone, this would be 22 and 446 again.
    EXPECT_EQ(outcomes[2].items[0].balance.quantity, 34);
    EXPECT_EQ(outcomes[2].items[0].balance.total, 692);
    EXPECT_EQ(storedRows(), before);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NfeImportEachDriver, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// A separate name so that the refusals are instantiated with the Sqlite driver alone.
class NfeRefusal : public NfeImport {};

TEST_P(NfeRefusal, EachRefusalSaysWhyAndStoresNothing) {
    registerRice();
    const std::size_t before = storedRows();
    // Starts each case from an invoice that would be accepted and alters it, so the refusal can be
    // put down to that change. It returns the XML text, as the broken files in the table are plain
    // text too.
    const auto changed = [](std::function<void(TestInvoice&)> change) {
        TestInvoice invoice = casaNorte();
        change(invoice);
        return invoice.xml();
    };
    std::string wrongDigit = casaNorte().key();
    // Moves the last digit on by one, 9 becoming 0: still 44 digits, with only the check digit
    // wrong.
    wrongDigit.back() = wrongDigit.back() == '9' ? '0' : static_cast<char>(wrongDigit.back() + 1);
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"no XML", "NOTA FISCAL 1234\n", "XML inválido na linha 1"},
        {"XML that is no NF-e",
         "<?xml version=\"1.0\"?><pedido xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>",
         "não é uma NF-e: o elemento raiz é <pedido>"},
        {"the right root in another namespace", "<NFe xmlns=\"urn:outra\"><infNFe/></NFe>",
         "não é uma NF-e"},
        {"a DTD with entities",
         "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<infNFe><emit><xNome>&b;</xNome></emit></infNFe></NFe>",
         "declara um tipo de documento (DOCTYPE)"},
        {"an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE NFe SYSTEM \"file:///etc/passwd\"><NFe/>",
         "declara um tipo de documento (DOCTYPE)"},
        {"a wrong check digit",
         changed([&](TestInvoice& invoice) { invoice.keyOverride = wrongDigit; }),
         "tem o dígito verificador errado"},
        {"an Id that disagrees with nNF", changed([](TestInvoice& invoice) {
             // The order matters: the key is fixed from the old parts first, so it stays valid in
             // itself and disagrees only with the number written afterwards.
             invoice.keyOverride = invoice.key();
             invoice.number = "1235";
         }),
         "a chave de acesso diz o número (nNF) 000001234 e a nota diz \"1235\""},
        {"an Id that disagrees with the issuer", changed([](TestInvoice& invoice) {
             // As with the number, the key is taken before the change and keeps the former CNPJ.
             invoice.keyOverride = invoice.key();
             invoice.cnpj = "04252011000291";
         }),
         "a chave de acesso diz o CNPJ do emitente 04252011000110"},
        {"an entry the issuer made", changed([](TestInvoice& invoice) { invoice.operation = "0"; }),
         "é uma nota de entrada (tpNF 0)"},
        {"items that sum to two cents less",
         changed([](TestInvoice& invoice) { invoice.productsTotal = "513.02"; }),
         "a soma dos itens (vProd) dá 513.00 e o total dos produtos da nota diz 513.02"},
        {"a quantity of 0",
         changed([](TestInvoice& invoice) { invoice.items[1].quantity = "0.0000"; }),
         "item 2: a quantidade (qCom) é 0"},
        {"two ICMS groups",
         changed([](TestInvoice& invoice) { invoice.items[2].icms += nfe_test::icms40(); }),
         "item 3: imposto/ICMS tem 2 grupos"},
        {"a value with a comma",
         changed([](TestInvoice& invoice) { invoice.items[0].value = "300,00"; }),
         "item 1: o valor do produto (vProd) \"300,00\" não é um valor da NF-e"},
        {"an authorisation of another invoice", changed([](TestInvoice& invoice) {
             // The other key is a well-formed one with a right check digit; only its belonging to
             // another invoice can cause the refusal.
             TestInvoice other = invoice;
             other.number = "9";
             invoice.authorisedKey = other.key();
         }),
         "a autorização (protNFe) é da chave"},
        {"an authorisation denied", changed([](TestInvoice& invoice) { invoice.status = "110"; }),
         "a nota não foi autorizada: protNFe diz 110"},
        {"a file larger than 5 MB", changed([](TestInvoice& invoice) {
             // The padding alone is 5 × 1,048,576 = 5,242,880 characters, so with the rest of the
             // XML the file passes the limit.
             invoice.items[0].moreProd = "<infAdProd>" + std::string(5 << 20, 'x') + "</infAdProd>";
         }),
         "o arquivo tem mais de 5 MB"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const fs::path path = folder / "nota.xml";
        // The same path is truncated for each case, so nothing of the previous one remains.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << testCase.bytes;
        const nfe::InvoiceOutcome outcome = import(path.string());
        EXPECT_EQ(outcome.status, nfe::InvoiceOutcome::Status::Refused);
        EXPECT_TRUE(contains(outcome.refusal, testCase.message)) << outcome.refusal;
        // Compared with the count taken before the first case, so a row left by an earlier one
        // would show as well.
        EXPECT_EQ(storedRows(), before);
    }

    // What is no regular file is refused without being opened for long: a FIFO, a folder.
    const fs::path fifo = folder / "fila.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    EXPECT_EQ(import(fifo.string()).refusal, "não é um arquivo comum: é um pipe nomeado (FIFO)");
    EXPECT_EQ(import((folder / "falta.xml").string()).refusal, "arquivo não encontrado");
    EXPECT_EQ(storedRows(), before);

    // A sum one cent off is the rounding of the items, and is imported.
    TestInvoice rounded = casaNorte();
    // The items sum to 513.00. Together with the 513.02 refused above, this marks the limit: one
    // cent apart passes, two do not.
    rounded.productsTotal = "513.01";
    EXPECT_EQ(import(rounded).status, nfe::InvoiceOutcome::Status::Stored);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NfeRefusal, testing::Values(test_store::DriverKind::Sqlite),
                         test_store::nameOfDriver);

TEST(NfeAccessKey, TheCheckDigitIsTheModElevenOfTheFirst43Digits) {
    // Keys of every kind of remainder, their digits computed by the manual's rule.
    const char* prefixes[] = {
        "3524050425201100011055001000001234110203040",
        "5206043300991100250655012000000780026730161",
        "0000000000000000000000000000000000000000000",
        "9999999999999999999999999999999999999999999",
        "3514031234567800019555001000000077110203040",
    };
    // The program returns a number and the helper a character, hence the - '0'. For the prefix of
    // 43 nines the weights add up to 5 × 44 + 2 + 3 + 4 = 229; 229 × 9 = 2061 leaves 4 when
    // divided by 11, so the digit is 7.
    for (const char* prefix : prefixes)
        EXPECT_EQ(nfe::accessKeyCheckDigit(prefix), nfe_test::checkDigitOf(prefix) - '0') << prefix;
    // The prefixes come from a formula, not a random source, so a failure repeats on the next run.
    for (int seed = 0; seed < 200; ++seed) {
        std::string prefix;
        // Exactly 43 digits, the key without its check digit. The largest sum is below six
        // million, so the int does not overflow and the remainder is a digit from 0 to 9; seed 0
        // begins 0026.
        for (int digit = 0; digit < 43; ++digit)
            prefix += static_cast<char>('0' + (seed * 7919 + digit * 104729 + digit * digit) % 10);
        EXPECT_EQ(nfe::accessKeyCheckDigit(prefix), nfe_test::checkDigitOf(prefix) - '0') << prefix;
    }
}

}  // namespace
