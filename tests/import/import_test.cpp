// The import of the old program's Paradox tables, made here with pxlib's writing API: what the
// views read back, what is cut and warned about, and refusals that store nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/data_fixtures.h"
#include "data/form_views.h"
#include "import/paradox_import.h"
#include "paradox_files.h"
#include "support/child_process.h"
#include "support/killing_vfs.h"

namespace {

namespace fs = std::filesystem;
using paradox_test::OldField;
using paradox_test::OldTable;
using paradox_test::OldValue;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened reads as an empty string, so comparing against bytes taken earlier
// also catches a file that has vanished.
std::string fileBytes(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// The old program's directory of tables and a fresh alias beside it.
class ImportTest : public testing::Test {
protected:
    // Empties both streams first, so a test that imports several times checks only the texts of
    // the last run. It uses whatever `driver` the test has set, which is how a test puts a page
    // limit or a new alias under the import.
    data::AdminStatus runImport(paradox::ImportOptions options = {}) {
        output.str("");
        problems.str("");
        return paradox::importTables(*driver, oldDirectory.string(), options, output, problems);
    }
    // Writes `tables` as they stand at the call, so records and changed fields have to be in place
    // before it. `oldDirectory` must exist already: SetUp makes it, and a test that removes it
    // makes it again.
    void writeOldTables() { paradox_test::writeTables(oldDirectory, tables, codePage); }

    // Rows of an alias file as a driver of its own reads them.
    std::size_t storedRows(const std::string& fileName) {
        // A second driver shows what the files hold, apart from anything the driver under test may
        // still keep to itself.
        auto reader = engine::sqlite::openDriver(aliasDirectory.string());
        // A missing file counts as no rows, so the same check serves after a refusal that came
        // before the alias had files.
        if (!reader->exists(fileName)) return 0;
        // The limit only has to lie above what a test stores; the largest file here gets 1000
        // rows.
        return reader->open(fileName)->readForward(std::nullopt, 100000).size();
    }
    // The objects that the alias's files keep for their lookups, by file, as text.
    std::string lookupObjects() {
        // Builds one text from the type, name and SQL of each matching object, one per line with
        // the file's name in front. The query orders by name, so two snapshots are equal as
        // strings when the definitions are the same, whatever order the objects were made in.
        std::string objects;
        for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"}) {
            sqlite3* database = nullptr;
            // Opened read-only, so that taking a snapshot neither creates a file nor writes to
            // one.
            sqlite3_open_v2((aliasDirectory / name).c_str(), &database, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_stmt* query = nullptr;
            sqlite3_prepare_v2(database,
                               "SELECT type, name, sql FROM sqlite_master WHERE name LIKE "
                               "'quorvane%' ORDER BY name",
                               -1, &query, nullptr);
            while (sqlite3_step(query) == SQLITE_ROW)
                for (int column = 0; column < 3; ++column) {
                    // SQLite returns a null pointer for an SQL NULL, which must not reach the
                    // string; it is written as an empty text.
                    const unsigned char* text = sqlite3_column_text(query, column);
                    objects += std::string(name) + " " + (text ? (const char*)text : "") + "\n";
                }
            sqlite3_finalize(query);
            sqlite3_close(database);
        }
        return objects;
    }
    std::size_t allStoredRows() {
        std::size_t rows = 0;
        for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"})
            rows += storedRows(name);
        return rows;
    }

    // The order of these members matters. They are initialised from top to bottom: the paths need
    // `home`, `driver` needs `aliasDirectory`, and `tables` needs `codePage`. They are destroyed
    // from bottom to top, so the driver goes before the temporary directory that holds its files.
    data_test::TemporaryDirectory home;
    fs::path oldDirectory = fs::path(home.path()) / "antigo";
    fs::path aliasDirectory = fs::path(home.path()) / "contabil";
    std::unique_ptr<engine::Driver> driver = engine::sqlite::openDriver(aliasDirectory.string());
    int codePage = 1252;
    std::vector<OldTable> tables = paradox_test::oldProgramTables(codePage);
    // These four references name elements of `tables`, in the order the import reads them: the
    // last, `stock`, is tabela2.db. Adding records or changing fields keeps them valid. Assigning
    // a whole new vector to `tables` does not, so a test that does that must go through `tables`
    // itself afterwards.
    OldTable& suppliers = tables[0];
    OldTable& acquisitions = tables[1];
    OldTable& sales = tables[2];
    OldTable& stock = tables[3];
    std::ostringstream output;
    std::ostringstream problems;

    void SetUp() override { fs::create_directories(oldDirectory); }
};

// The same words are written once in each code page and must read back as the same text. Only the
// byte 0x80 differs in meaning, so the expected product shows which code page was applied.
TEST_F(ImportTest, AccentsOfEitherCodePageReadBackThroughTheViews) {
    const struct {
        int codePage;
        const char* nome;
        const char* endereco;
        // The literals for this field are split before "car" because a hex escape takes in each
        // hex digit that follows it: "\xA3car" would read the c and the a as part of the number.
        const char* produtos;
        const char* codigo;
        const char* expectedProdutos;
    } cases[] = {
        // The byte 0x80 is "Ç" in code page 850 and "€" in 1252.
        {850, "Jo\xC6o da Concei\x87\xC6o", "Av. S\xC6o Jo\xC6o, 100  ",
         "A\x87\xA3"
         "car \x80",
         "\x90\x88\xE4\x80\xA7", "Açúcar Ç"},
        {1252, "Jo\xE3o da Concei\xE7\xE3o", "Av. S\xE3o Jo\xE3o, 100  ",
         "A\xE7\xFA"
         "car \x80",
         "\xC9\xEA\xF5\xC7\xBA", "Açúcar €"},
    };
    // Each case starts from empty directories. The alias is deleted under the driver of the case
    // before, so a new driver is opened on the path before anything is imported.
    for (const auto& old : cases) {
        SCOPED_TRACE(old.codePage);
        fs::remove_all(aliasDirectory);
        fs::remove_all(oldDirectory);
        fs::create_directories(oldDirectory);
        driver = engine::sqlite::openDriver(aliasDirectory.string());
        // The code page reaches the import only through the files: runImport() gets default
        // options, yet the report below has to name this page.
        codePage = old.codePage;
        tables = paradox_test::oldProgramTables(codePage);
        // The product is passed twice, once for the supplier's "Produtos" and once for the product
        // name in the other tables, so that each of the views checked below can be compared with
        // the same expected text.
        paradox_test::addOneRecordEach(tables, old.nome, old.endereco, old.produtos, old.codigo,
                                       old.produtos);
        writeOldTables();
        // The bytes of each old file before the import, by file name, to be compared once the
        // import and the views are done.
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(oldDirectory))
            before[entry.path().filename()] = fileBytes(entry.path());

        ASSERT_EQ(runImport(), data::AdminOk) << output.str() << problems.str();
        EXPECT_TRUE(contains(output.str(), "tabela.db (código de página " +
                                               std::to_string(old.codePage) +
                                               "): 1 lidos, 1 gravados, 0 cortados, 0 recusados"))
            << output.str();
        EXPECT_EQ(problems.str(), "");

        data::FormViews views;
        views.openViews(*driver);
        EXPECT_EQ(views.Table1Nome.AsString(), "João da Conceição");
        EXPECT_EQ(views.Table1Endereo.Text(), "Av. São João, 100  ");  // trailing blanks kept
        // Fourteen digits lie well below 2^53, so a double holds the number exactly and plain
        // equality is right.
        EXPECT_EQ(views.Table1CNPJ.AsFloat(), 12345678000199.0);
        EXPECT_TRUE(views.Table1IE.isNull());
        EXPECT_EQ(views.Table1Produtos.AsString(), old.expectedProdutos);
        EXPECT_EQ(views.Table1Codigo.AsString(), "ÉêõÇº");  // five characters fit in seven
        // Compared without a tolerance: the value must come through as the very double that was
        // written, not by way of a rounded decimal text.
        EXPECT_EQ(views.Table1Valor.AsFloat(), 2.55);
        EXPECT_EQ(views.Table1CU.AsFloat(), 1.0 / 3.0);  // unrounded
        EXPECT_TRUE(views.Table1ICMS.isNull());
        EXPECT_EQ(views.Table10Produto.AsString(), old.expectedProdutos);
        EXPECT_EQ(views.Table2Nmero.AsFloat(), 4711.0);
        EXPECT_EQ(views.Table12ICMS.AsFloat(), 4.335);
        EXPECT_EQ(views.Table9Produto.AsString(), old.expectedProdutos);
        EXPECT_EQ(views.Table11Lucro.AsFloat(), 1.71825);
        EXPECT_EQ(views.Table15Produto.AsString(), old.expectedProdutos);
        EXPECT_EQ(views.Table15Total.AsFloat(), 16.932);
        // Closed before the next case deletes the alias directory that the views read from.
        views.closeViews();

        // The old program's files are read, never changed.
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(fileBytes(oldDirectory / name), bytes) << name;
    }
}

// Two things in one import: sales rows whose number is part of their name, so that a lost, doubled
// or moved row shows, and stock names wider than the alias's column.
TEST_F(ImportTest, AThousandRowsKeepTheirOrderAndLongTextsAreCutWithAWarning) {
    for (int number = 1; number <= 1000; ++number) {
        char product[24];
        std::snprintf(product, sizeof product, "Produto %04d", number);
        std::vector<OldValue>& sale = sales.addRecord();
        sale[sales.field("Data")] = std::string("01/01/2004");
        sale[sales.field("Produto")] = std::string(product);
        sale[sales.field("Quantidade")] = static_cast<double>(number);
        sale[sales.field("Receita")] = number + 0.1;
        // Each seventh record leaves "Lucro" unset, 142 of the 1000, so that an empty value among
        // filled ones has to stay empty and not become zero.
        if (number % 7 != 0) sale[sales.field("Lucro")] = number * 0.01;
    }
    // The old stock table holds wider product names than the alias's 20 characters.
    stock.fields[stock.field("Produto")].length = 30;
    // The names have 30, 5 and 29 characters against a limit of 20, so the first and third are cut
    // and the second is not. The first becomes "Parafuso sextavado 3".
    for (const char* product :
         {"Parafuso sextavado 3/8 x 2 pol", "Prego", "Arruela lisa de a\xE7o inox 5/16"})
        stock.addRecord()[stock.field("Produto")] = std::string(product);
    writeOldTables();

    ASSERT_EQ(runImport(), data::AdminOk) << output.str() << problems.str();
    EXPECT_TRUE(contains(output.str(),
                         "tabela3.db (código de página 1252): 1000 lidos, 1000 gravados, "
                         "0 cortados, 0 recusados"))
        << output.str();
    // A cut row still counts as stored: three read, three stored, two of them cut. Being cut is a
    // warning, so the status above is still AdminOk.
    EXPECT_TRUE(contains(output.str(),
                         "tabela2.db (código de página 1252): 3 lidos, 3 gravados, "
                         "2 cortados, 0 recusados"))
        << output.str();
    // The whole text is compared, so a warning about "Prego" or about the sales would fail here
    // too. Registers count from 1, and the quoted text is the full one, before the cut.
    EXPECT_EQ(problems.str(),
              "tabela2.db, registro 1: \"Produto\" cortado em 20 caracteres (tinha 30): "
              "\"Parafuso sextavado 3/8 x 2 pol\"\n"
              "tabela2.db, registro 3: \"Produto\" cortado em 20 caracteres (tinha 29): "
              "\"Arruela lisa de aço inox 5/16\"\n");

    data::FormViews views;
    views.openViews(*driver);
    int number = 0;
    for (views.Table11.First(); !views.Table11.Eof(); views.Table11.Next()) {
        ++number;
        char product[24];
        std::snprintf(product, sizeof product, "Produto %04d", number);
        // Stops at the first row out of place; going on would report each row after it as well.
        // The sum `number + 0.1` below is computed just as it was when written, so the doubles can
        // be compared exactly.
        ASSERT_EQ(views.Table11Produto.AsString(), product);
        EXPECT_EQ(views.Table11Receita.AsFloat(), number + 0.1);
        EXPECT_EQ(views.Table11Lucro.isNull(), number % 7 == 0) << number;
        EXPECT_TRUE(views.Table11PV.isNull());
    }
    // The checks in the loop prove nothing about rows the view does not reach, so the count is
    // checked on its own.
    EXPECT_EQ(number, 1000);
    std::vector<std::string> products;
    for (views.Table15.First(); !views.Table15.Eof(); views.Table15.Next())
        products.push_back(views.Table15Produto.AsString());
    // The limit counts characters, not bytes of UTF-8: "Arruela lisa de aço " has 20 characters in
    // 21 bytes. The blank at which the cut falls is kept.
    EXPECT_EQ(products,
              (std::vector<std::string>{"Parafuso sextavado 3", "Prego", "Arruela lisa de aço "}));
}

// The records are written in blocks 1, 2, 3 and only the links are then changed, so a reader that
// goes by position in the file gives the rows in another order than one that follows the chain.
TEST_F(ImportTest, RowsFollowTheTablesChainOfBlocksNotWhereEachBlockLies) {
    // Three blocks of stock rows; the engine that inserted into the middle of a full block linked
    // a new block in after it, so the file's own order is the chain's: blocks 1, 3, 2.
    for (int number = 0; number < 100; ++number)
        stock.addRecord()[stock.field("Produto")] = "Row " + std::to_string(number);
    writeOldTables();
    paradox_test::TableBytes file(oldDirectory / "tabela2.db");
    const std::streamoff blockSize = file.blockSize();
    // The arguments are the block, the one after it and the one before it, with 0 for none. All
    // three blocks are relinked so that the chain agrees in both directions, and the block named
    // as last is then 2.
    file.link(1, 3, 0);
    file.link(3, 2, 1);
    file.link(2, 0, 3);
    file.setLastBlock(2);

    ASSERT_EQ(runImport(), data::AdminOk) << problems.str();
    data::FormViews views;
    views.openViews(*driver);
    std::vector<std::string> rows;
    for (views.Table15.First(); !views.Table15.Eof(); views.Table15.Next())
        rows.push_back(views.Table15Produto.AsString());
    // Must hold before the rows are indexed below, up to rows[99].
    ASSERT_EQ(rows.size(), 100u);
    // A block starts with 6 bytes of header, and a stock record takes 54: a date of 10, a product
    // of 20 and three numbers of 8. With blocks of 2048 bytes that makes 2042 / 54 = 37 records:
    // rows[36] is "Row 36", rows[37] is "Row 74", the first of block 3, and rows[99] is "Row 73",
    // the last of block 2.
    const std::size_t perBlock = (blockSize - 6) / (10 + 20 + 3 * 8);
    EXPECT_EQ(rows[perBlock - 1], "Row " + std::to_string(perBlock - 1));
    EXPECT_EQ(rows[perBlock], "Row " + std::to_string(2 * perBlock)) << "block 3 follows block 1";
    EXPECT_EQ(rows[99], "Row " + std::to_string(2 * perBlock - 1)) << "block 2 comes last";
}

// Each case spoils one thing in an otherwise importable set of tables, then expects the same three
// results: the problem status, a message naming the file, and no row in any of the alias's files.
TEST_F(ImportTest, RefusalsStoreNothingAndSayWhichFileAndField) {
    // Makes a spoiler that resizes tabela4.db. The inner lambda copies `bytes`, because it runs
    // long after this call has returned.
    const auto truncate = [](std::size_t bytes) {
        return [bytes](const fs::path& directory) {
            fs::resize_file(directory / "tabela4.db", bytes);
        };
    };
    const struct {
        const char* what;
        // Applied to the tables in memory before they are written, for faults that the writer can
        // express.
        std::function<void(std::vector<OldTable>&)> spoilTables;
        // Applied to the directory after writing, for faults that need a file removed or its bytes
        // changed. A case leaves out either step with nullptr.
        std::function<void(const fs::path&)> spoilFiles;
        // Only a part of the expected text, since some messages go on with a path or further
        // detail.
        const char* message;
    } cases[] = {
        {"a field missing",
         [](auto& old) {
             old[0].fields.erase(old[0].fields.begin() +
                                 static_cast<long>(old[0].field("Produtos")));
         },
         nullptr, "tabela.db: falta o campo \"Produtos\""},
        {"a field of another kind",
         [](auto& old) { old[0].fields[old[0].field("CNPJ")] = paradox_test::alpha("CNPJ", 14); },
         nullptr, "tabela.db: o campo \"CNPJ\" é texto (A); deveria ser número (N) ou moeda ($)"},
        {"a table missing", nullptr,
         [](const fs::path& directory) { fs::remove(directory / "tabela3.db"); },
         "tabela3.db: tabela não encontrada em "},
        {"a keyed table without its primary index", [](auto& old) { old[0].primaryKeyFields = 1; },
         [](const fs::path& directory) { fs::remove(directory / "tabela.px"); },
         "tabela.db: falta o arquivo tabela.PX (o índice primário que acompanha a tabela)"},
        {"a table cut in half", nullptr, truncate(3072),
         "tabela4.db: arquivo danificado ou não é uma tabela Paradox (tamanhos do cabeçalho"},
        {"a table cut inside its header", nullptr, truncate(60),
         "tabela4.db: arquivo danificado ou não é uma tabela Paradox (menor que um cabeçalho)"},
        {"a file of another kind", nullptr,
         [](const fs::path& directory) {
             std::ofstream(directory / "tabela4.db") << std::string(4096, 'x');
         },
         "tabela4.db: arquivo danificado ou não é uma tabela Paradox"},
        {"a chain of blocks that turns back on itself", nullptr,
         [](const fs::path& directory) {
             // Block 1 is made its own successor: a reader that simply followed the links would
             // not come to an end.
             paradox_test::TableBytes(directory / "tabela4.db").link(1, 1, 0);
         },
         "tabela4.db: arquivo danificado ou não é uma tabela Paradox (cadeia de blocos"},
        {"a block counting more records than it holds", nullptr,
         [](const fs::path& directory) {
             paradox_test::TableBytes file(directory / "tabela2.db");
             const int recordSize = 10 + 20 + 3 * 8;
             // One record more than fits: with blocks of 2048 bytes, 2042 / 54 = 37, so 38. The
             // table's own record count is set to the same number, so that the two counts agree
             // and the block's capacity is what gives the fault away.
             const int beyond = static_cast<int>((file.blockSize() - 6) / recordSize) + 1;
             file.setBlockRecords(1, beyond, recordSize);
             file.setRecordCount(beyond);
         },
         "tabela2.db: arquivo danificado ou não é uma tabela Paradox (bloco de dados com mais "
         "registros do que cabem nele)"},
        {"a table protected by a password", nullptr,
         [](const fs::path& directory) {
             // Opened for reading as well as writing, because a stream opened for output alone
             // would empty the file first.
             std::fstream file(directory / "tabela4.db",
                               std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(0x5C);  // the key of a table of version 4 or later
             file.write("\x12\x34\x56\x78", 4);
         },
         "tabela4.db: tabela protegida por senha, que a importação não abre"},
        // The last table read: the rows of the others are not stored either.
        {"a byte that is no character of the code page",
         [](auto& old) { old[3].records[0][old[3].field("Produto")] = std::string("Ma\x81s"); },
         nullptr,
         "tabela2.db, registro 1: o campo \"Produto\" tem o byte 0x81, que não é caractere do "
         "código de página 1252"},
        {"a number that is no number", nullptr,
         [](const fs::path& directory) {
             // pxlib writes no NaN, so its stored form goes into the first record's "Quantidade",
             // after the six bytes of the block's header, "Data" (10) and "Produto" (15).
             paradox_test::TableBytes file(directory / "tabela3.db");
             // The length 8 is given explicitly: built from the literal alone, the string would
             // end at the first zero byte, after two.
             file.write(file.blockStart(1) + 6 + 10 + 15, std::string("\xFF\xF8\0\0\0\0\0\0", 8));
         },
         "tabela3.db, registro 1: o campo \"Quantidade\" não é um número finito"},
    };
    for (const auto& spoiled : cases) {
        SCOPED_TRACE(spoiled.what);
        fs::remove_all(aliasDirectory);
        fs::remove_all(oldDirectory);
        fs::create_directories(oldDirectory);
        driver = engine::sqlite::openDriver(aliasDirectory.string());
        std::vector<OldTable> old = paradox_test::oldProgramTables(1252);
        // Each table gets one record, so that a refusal has rows it could wrongly have stored. The
        // first field takes text and the last a number in all four tables, which lets one loop
        // fill them.
        for (OldTable& table : old) {
            std::vector<OldValue>& record = table.addRecord();
            record[0] = std::string("01/01/2004");
            record[table.fields.size() - 1] = 1.0;
            if (table.fileName == "tabela2.db")
                record[table.field("Produto")] = std::string("Milho");
        }
        // The order matters: tables are changed, then written, then the files are changed. The
        // case of the missing index needs both steps, a key so that tabela.px is written and then
        // its removal.
        if (spoiled.spoilTables) spoiled.spoilTables(old);
        paradox_test::writeTables(oldDirectory, old, 1252);
        if (spoiled.spoilFiles) spoiled.spoilFiles(oldDirectory);

        EXPECT_EQ(runImport(), data::AdminProblem) << output.str();
        EXPECT_TRUE(contains(problems.str(), spoiled.message)) << problems.str();
        EXPECT_TRUE(contains(problems.str(), "Importação recusada: nada foi gravado."))
            << problems.str();
        EXPECT_EQ(allStoredRows(), 0u);
    }
}

// One alias, two runs: first without the option, which must leave the single row alone, then with
// it, where the imported rows must follow that row in their own order.
TEST_F(ImportTest, AnAliasWithRowsIsRefusedUnlessAppendingAfterThem) {
    for (const char* product : {"Milho", "Trigo"}) stock.addRecord()[1] = std::string(product);
    writeOldTables();
    ASSERT_EQ(data::createTableFiles(*driver, output), data::AdminOk);
    // Kept open across both imports and read again at the end, so the rows another write appended
    // must be visible through a table opened before it.
    auto balances = driver->open("tabela2.db");
    std::vector<engine::Value> row(balances->columns().size());
    row[1] = std::string("Soja");
    balances->insert(std::nullopt, row);

    EXPECT_EQ(runImport(), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(), "tabela2.db do alias já tem registros; use --append"))
        << problems.str();
    EXPECT_EQ(allStoredRows(), 1u);

    paradox::ImportOptions append;
    append.append = true;
    ASSERT_EQ(runImport(append), data::AdminOk) << problems.str();
    std::vector<std::string> products;
    // The limit of 9 is above the three rows expected, so that a row stored twice would show.
    for (const engine::Row& stored : balances->readForward(std::nullopt, 9))
        products.push_back(std::get<std::string>(stored.values[1]));
    EXPECT_EQ(products, (std::vector<std::string>{"Soja", "Milho", "Trigo"}));
}

// The rows of an alias that already holds some, imported after them and searched for through a
// driver of its own, as the program opens the files: each file's lookups answer for both.
TEST_F(ImportTest, AppendingLeavesTheLookupsAnsweringForTheRowsBeforeAndTheImportedOnes) {
    ASSERT_EQ(data::createTableFiles(*driver, output), data::AdminOk);
    // Taken while the files are still empty. The import must end with the same definitions,
    // whatever it does to the lookups in between.
    const std::string objectsMade = lookupObjects();
    {
        auto products = driver->open("tabela.db");
        std::vector<engine::Value> row(products->columns().size());
        // Column 4 is "Produtos", the column that the filter below searches.
        row[4] = std::string("Parafuso sextavado");
        products->insert(std::nullopt, row);
        auto balances = driver->open("tabela2.db");
        std::vector<engine::Value> balance(balances->columns().size());
        balance[1] = std::string("Soja");
        balances->insert(std::nullopt, balance);
    }
    for (int number = 0; number < 40; ++number) {
        std::vector<OldValue>& supplier = suppliers.addRecord();
        supplier[suppliers.field("Produtos")] = "Milho verde " + std::to_string(number);
        stock.addRecord()[stock.field("Produto")] = "Milho " + std::to_string(number);
    }
    writeOldTables();
    paradox::ImportOptions append;
    append.append = true;
    ASSERT_EQ(runImport(append), data::AdminOk) << problems.str();

    // The importing driver goes first, so that the checks below rest on the files alone.
    driver.reset();
    auto reader = engine::sqlite::openDriver(aliasDirectory.string());
    EXPECT_EQ(lookupObjects(), objectsMade);
    for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"})
        EXPECT_NO_THROW(reader->checkFile(name, engine::PageCheck::Full)) << name;
    auto products = reader->open("tabela.db");
    // Searches the products' file for a text anywhere in the name, without regard to case. The
    // limit of 50 is above the 41 rows stored, so a row too many is not hidden by it.
    const auto productsHolding = [&](const std::string& text) {
        std::vector<std::string> found;
        for (const engine::Row& row : products->readForwardFiltered(
                 std::nullopt, 50, {engine::RowFilter::Kind::ContainsFolded, 4, text}))
            found.push_back(std::get<std::string>(row.values[4]));
        return found;
    };
    // The three searches cover the row from before the import, a single imported row, and all
    // forty imported rows found in lower case though stored as "Milho".
    EXPECT_EQ(productsHolding("sextav"), (std::vector<std::string>{"Parafuso sextavado"}));
    EXPECT_EQ(productsHolding("verde 39"), (std::vector<std::string>{"Milho verde 39"}));
    EXPECT_EQ(productsHolding("milho").size(), 40u);
    auto balances = reader->open("tabela2.db");
    // An exact search in column 1: the row from before, then the first and the last one imported.
    for (const char* product : {"Soja", "Milho 0", "Milho 39"}) {
        const std::optional<engine::Row> found = balances->findForward(std::nullopt, 1, product);
        ASSERT_TRUE(found) << product;
        EXPECT_EQ(std::get<std::string>(found->values[1]), product);
    }
}

// A refusal met at the very last record, after the rows of the three tables before it and the
// last table's own went in: the files hold what they held, and are sound with all their lookups.
TEST_F(ImportTest, ARefusalAtTheLastRecordStoresNothingAndLeavesTheFilesSound) {
    ASSERT_EQ(data::createTableFiles(*driver, output), data::AdminOk);
    const std::string objectsMade = lookupObjects();
    {
        auto products = driver->open("tabela.db");
        std::vector<engine::Value> row(products->columns().size());
        row[4] = std::string("Parafuso sextavado");
        products->insert(std::nullopt, row);
    }
    for (int number = 0; number < 30; ++number)
        paradox_test::addOneRecordEach(tables, "Fornecedor", "Rua", "Milho verde", "M",
                                       "Milho " + std::to_string(number));
    // Only the thirtieth and last stock record is spoiled, and stock is the last table read, so
    // all other records are sound when the refusal comes.
    stock.records.back()[stock.field("Produto")] = std::string("Ma\x81s");
    writeOldTables();
    paradox::ImportOptions append;
    // Needed because the alias already holds a row; without it the import would be refused for
    // that reason and not reach the bad byte.
    append.append = true;
    ASSERT_EQ(runImport(append), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(),
                         "tabela2.db, registro 30: o campo \"Produto\" tem o byte "
                         "0x81"))
        << problems.str();
    // None counts as stored, although 29 of the 30 records were good: the report tells what the
    // files hold after the refusal.
    EXPECT_TRUE(contains(output.str(),
                         "tabela2.db (código de página 1252): 30 lidos, 0 gravados, "
                         "0 cortados, 1 recusados"))
        << output.str();

    driver.reset();
    // The one row is the product put in before the import; none of the 120 records is there.
    EXPECT_EQ(allStoredRows(), 1u);
    EXPECT_EQ(lookupObjects(), objectsMade);
    auto reader = engine::sqlite::openDriver(aliasDirectory.string());
    for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"})
        EXPECT_NO_THROW(reader->checkFile(name, engine::PageCheck::Full)) << name;
    EXPECT_EQ(reader->open("tabela.db")
                  ->readForwardFiltered(std::nullopt, 5,
                                        {engine::RowFilter::Kind::ContainsFolded, 4, "sextav"})
                  .size(),
              1u);
}

// Wherever the disk fills, among the rows or while the lookups are made over them: nothing is
// stored, the tool says why, and the files stay sound for the import run again with room.
TEST_F(ImportTest, AFullDiskAnywhereStoresNothing) {
    // The files are made with no page limit, so that the limit below meets only the import's own
    // writing.
    ASSERT_EQ(data::createTableFiles(*driver, output), data::AdminOk);
    for (int number = 0; number < 300; ++number)
        paradox_test::addOneRecordEach(tables, "Fornecedor " + std::to_string(number), "Rua",
                                       "Milho verde " + std::to_string(number), "M",
                                       "Milho " + std::to_string(number));
    writeOldTables();
    bool stored = false;
    int refusals = 0;
    // Each round allows one page more, which moves the point where the disk is full further into
    // the import, until one run fits. The bound of 400 ends the loop if none does, and the check
    // after it then fails with the last problem.
    for (std::int64_t pages = 2; !stored && pages < 400; ++pages) {
        SCOPED_TRACE("pages: " + std::to_string(pages));
        engine::sqlite::DriverOptions options;
        options.maxPageCount = pages;
        driver = engine::sqlite::openDriver(aliasDirectory.string(), options);
        // Run without --append, so each round also proves the one before left nothing: a leftover
        // row would be refused with another message than the full disk.
        stored = runImport() == data::AdminOk;
        // Closed before the files are examined, so that the checks use drivers without the page
        // limit.
        driver.reset();
        if (stored) break;
        ++refusals;
        ASSERT_TRUE(contains(problems.str(), "Disco cheio ao gravar em")) << problems.str();
        EXPECT_TRUE(contains(problems.str(), "Importação recusada: nada foi gravado."));
        ASSERT_EQ(allStoredRows(), 0u);
        auto reader = engine::sqlite::openDriver(aliasDirectory.string());
        for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"})
            ASSERT_NO_THROW(reader->checkFile(name, engine::PageCheck::Full)) << name;
    }
    // Guards the test itself: with only a few refusals, the limit would hardly have met different
    // stages of the import.
    EXPECT_GT(refusals, 10);
    ASSERT_TRUE(stored) << problems.str();
    EXPECT_EQ(allStoredRows(), 4 * 300u);
}

// Killed at a moment the import's one write reaches the files (the lookups dropped, the rows in,
// the lookups made again over them): the alias comes back as it was when next opened.
TEST_F(ImportTest, AKilledImportLeavesTheAliasAsItWas) {
    using test_support::FileOperation;
    // True for a write to the database file of that name. The open flags tell the file itself from
    // its journals.
    const auto isMainFile = [](const FileOperation& operation, const char* name) {
        return operation.kind == FileOperation::Kind::Write &&
               (operation.openFlags & SQLITE_OPEN_MAIN_DB) != 0 &&
               fs::path(operation.path).filename() == name;
    };
    const struct {
        const char* moment;
        // Asked about the child's file operations; the child is killed at the first one for which
        // it answers true.
        std::function<bool(const FileOperation&)> killsNow;
    } cases[] = {
        {"the first journal written",
         [](const FileOperation& operation) {
             return (operation.openFlags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
         }},
        {"the super-journal synced",
         [](const FileOperation& operation) {
             // SQLite uses a super-journal when one transaction spans several database files, so
             // this moment exists only if the import writes its files in a single transaction.
             return operation.kind == FileOperation::Kind::Sync &&
                    (operation.openFlags & SQLITE_OPEN_SUPER_JOURNAL) != 0;
         }},
        {"the products' file half written",
         [&, writes = 0](const FileOperation& operation) mutable {
             // The counter lives in the lambda, hence `mutable`, and goes up only for writes to
             // tabela.db itself, so the kill comes at the sixth of them.
             return isMainFile(operation, "tabela.db") && ++writes == 6;
         }},
        {"the last file's first page written",
         [&](const FileOperation& operation) { return isMainFile(operation, "tabela2.db"); }},
    };
    for (const auto& killed : cases) {
        SCOPED_TRACE(killed.moment);
        fs::remove_all(aliasDirectory);
        driver = engine::sqlite::openDriver(aliasDirectory.string());
        ASSERT_EQ(data::createTableFiles(*driver, output), data::AdminOk);
        {
            auto products = driver->open("tabela.db");
            std::vector<engine::Value> row(products->columns().size());
            row[4] = std::string("Parafuso sextavado");
            products->insert(std::nullopt, row);
        }
        // Closed before the child is started, since SQLite connections must not be carried into a
        // forked process.
        driver.reset();
        const std::string objectsMade = lookupObjects();
        // Starts again from tables without records, as the case before left its 300 in each. This
        // replaces the vector, so the code below fills it through `tables`, not through the named
        // references.
        tables = paradox_test::oldProgramTables(codePage);
        for (int number = 0; number < 300; ++number)
            paradox_test::addOneRecordEach(tables, "Fornecedor " + std::to_string(number), "Rua",
                                           "Milho verde " + std::to_string(number), "M",
                                           "Milho " + std::to_string(number));
        writeOldTables();

        const test_support::ChildOutcome child = test_support::runInChildGuarded([&] {
            // Set before the driver opens the alias, so that the import's file operations are
            // watched from the start.
            test_support::killAtFileOperation(killed.killsNow);
            driver = engine::sqlite::openDriver(aliasDirectory.string());
            paradox::ImportOptions append;
            append.append = true;
            // Reaches the test only if the child survives, and then shows in the failure below how
            // the import ended.
            return std::to_string(runImport(append)) + problems.str();
        });
        // Also proves that the moment was reached: a child that finished its import would have
        // another ending, and the checks below would say nothing about a kill.
        ASSERT_EQ(child.ending(), "killed by signal 9") << child.output;

        // Opened again, each file puts the killed write back before it is read.
        auto reader = engine::sqlite::openDriver(aliasDirectory.string());
        for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db", "tabela4.db"})
            EXPECT_NO_THROW(reader->checkFile(name, engine::PageCheck::Full)) << name;
        auto products = reader->open("tabela.db");
        EXPECT_EQ(products
                      ->readForwardFiltered(std::nullopt, 5,
                                            {engine::RowFilter::Kind::ContainsFolded, 4, "sextav"})
                      .size(),
                  1u);
        reader.reset();
        // The product stored before the import, and none of the 1200 records that were on their
        // way in.
        EXPECT_EQ(allStoredRows(), 1u);
        EXPECT_EQ(lookupObjects(), objectsMade);
    }
}

TEST_F(ImportTest, ADryRunSaysWhatWouldBeStoredAndMakesNothing) {
    stock.addRecord()[1] = std::string("Milho");
    writeOldTables();
    paradox::ImportOptions dryRun;
    dryRun.dryRun = true;
    ASSERT_EQ(runImport(dryRun), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "a importação as criará")) << output.str();
    EXPECT_TRUE(contains(output.str(),
                         "tabela2.db (código de página 1252): 1 lidos, 1 seriam "
                         "gravados, 0 cortados, 0 recusados"))
        << output.str();
    EXPECT_TRUE(contains(output.str(), "Simulação (--dry-run): nada foi gravado")) << output.str();
    // The alias was never given files in this test, so a dry run that created them, even empty,
    // would be caught here.
    EXPECT_FALSE(fs::exists(aliasDirectory / "tabela2.db"));

    // The same import for real, on the same alias: it makes the missing files itself and stores
    // the one row that the dry run announced.
    ASSERT_EQ(runImport(), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "Importação concluída: 1 registros gravados"))
        << output.str();
    EXPECT_EQ(storedRows("tabela2.db"), 1u);
}

TEST_F(ImportTest, KeyedTablesWithCapitalNamesImport) {
    // A keyed supplier table with its primary index, as the engine wrote it where names have no
    // case: files and fields in capitals ("ENDEREÇO" in code page 1252).
    suppliers.primaryKeyFields = 1;
    for (OldField& field : suppliers.fields) {
        // Each character goes through unsigned char because toupper is undefined for negative
        // values, which accented bytes are where char is signed.
        for (char& character : field.name)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        // Bytewise capitals leave the accented byte as it was in the plain C locale, so the one
        // name with a "ç" is put right by hand.
        if (field.name == "ENDERE\xE7O") field.name = "ENDERE\xC7O";
    }
    for (const char* name : {"Alfa", "Beta", "Gama"}) {
        std::vector<OldValue>& supplier = suppliers.addRecord();
        supplier[0] = std::string(name);
        supplier[1] = std::string("Rua ") + name;
    }
    writeOldTables();
    // Renames while the directory is being read, so an entry may come up again under its new name;
    // it is then renamed to itself, which changes nothing.
    for (const auto& entry : fs::directory_iterator(oldDirectory)) {
        std::string name = entry.path().filename();
        for (char& character : name)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        fs::rename(entry.path(), oldDirectory / name);
    }
    // Makes sure that the key really led to an index file and that it now has its name in
    // capitals; without it the import would not be tested on a keyed table.
    ASSERT_TRUE(fs::exists(oldDirectory / "TABELA.PX"));

    ASSERT_EQ(runImport(), data::AdminOk) << problems.str();
    data::FormViews views;
    views.openViews(*driver);
    std::vector<std::string> suppliersRead;
    for (views.Table5.First(); !views.Table5.Eof(); views.Table5.Next())
        suppliersRead.push_back(views.Table5Nome.AsString() + "/" + views.Table5Endereo.AsString());
    EXPECT_EQ(suppliersRead,
              (std::vector<std::string>{"Alfa/Rua Alfa", "Beta/Rua Beta", "Gama/Rua Gama"}));
}

// A named pipe where the import reads a file, the old program's or the alias's: the import says
// so at once, dry run or not, where opening the pipe would wait forever for a program to write
// into it; nothing is stored.
TEST_F(ImportTest, ANamedPipeInPlaceOfAFileIsRefusedWithoutWaitingOnIt) {
    // Gives the supplier table a key, so that tabela.px is written and there is an index for the
    // second case to replace.
    suppliers.primaryKeyFields = 1;
    const struct {
        const char* what;
        fs::path pipe;
    } cases[] = {
        {"the old program's table", oldDirectory / "tabela4.db"},
        {"the old program's primary index", oldDirectory / "tabela.px"},
        {"the alias's file", aliasDirectory / "tabela3.db"},
    };
    for (const auto& testCase : cases) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(testCase.what) + (dryRun ? ", dry run" : ""));
            fs::remove_all(aliasDirectory);
            fs::remove_all(oldDirectory);
            fs::create_directories(oldDirectory);
            writeOldTables();
            // Only the alias's case needs files there beforehand. The driver is a temporary, so it
            // is closed at the end of the statement, before one of its files is replaced.
            if (testCase.pipe.parent_path() == aliasDirectory)
                data::createTableFiles(*engine::sqlite::openDriver(aliasDirectory), output);
            // The ordinary file has to go first, because mkfifo fails on a path that exists.
            fs::remove(testCase.pipe);
            ASSERT_EQ(::mkfifo(testCase.pipe.c_str(), 0600), 0);
            paradox::ImportOptions options;
            options.dryRun = dryRun;
            // Run in a child, so that an import that does not come back is told apart by the
            // child's ending from one that refuses.
            const test_support::ChildOutcome child = test_support::runInChildGuarded([&] {
                driver = engine::sqlite::openDriver(aliasDirectory.string());
                const data::AdminStatus status = runImport(options);
                return std::to_string(status) + " " + problems.str();
            });
            ASSERT_EQ(child.ending(), "exited 0") << child.output;
            // The child's output starts with the status, so this checks for status 1 at the very
            // beginning: with a start position of 0, rfind matches only there.
            EXPECT_EQ(child.output.rfind("1 ", 0), 0u) << child.output;
            EXPECT_TRUE(contains(
                child.output,
                testCase.pipe.string() + " é um pipe nomeado (FIFO), não um arquivo comum"))
                << child.output;
            // Removed before the rows are counted, because counting opens the alias's files and
            // would itself meet the pipe. The file it replaced then counts as having no rows.
            fs::remove(testCase.pipe);
            EXPECT_EQ(allStoredRows(), 0u);
        }
    }
}

}  // namespace
