// CSV export: read back with a strict RFC 4180 reader, as a spreadsheet would read it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <regex>

#include "data/regional.h"
#include "engine/order_key.h"
#include "report_fixture.h"
#include "reports/csv.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
#include "reports/period.h"
#include "reports/reader.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// Writes reports as CSV and checks the fields a spreadsheet would get, from rows stored in the
// alias directory or in a MemoryDriver. Most tests go through writeCsv and parseCsv, which leaves
// the header as record 0 and the rows after it, with fields in the order of the report's columns.
// Two go below that: one drives ReportReader batch by batch while another program changes the
// keys, and one calls csvField to see the quoting that parseCsv undoes. The totals test also
// prints the PDF, to hold both formats to the same sums. Report names must be known ones, since
// the result of findReport is dereferenced at once.
const reports::ReportDefinition& reportNamed(const char* name) {
    return *reports::findReport(name);
}

class CsvTest : public ReportTest {
protected:
    // Exports the report to a fresh file and reads it back.
    Records exported(const char* report, engine::Driver* from = nullptr) {
        // The name depends on the report alone, so a second export in the same test writes to the
        // same path.
        const std::string path = outputPath(std::string(report) + ".csv");
        EXPECT_EQ(
            reports::writeCsv(from ? *from : driver(), reportNamed(report), path, nullptr).outcome,
            reports::Outcome::Written);
        const std::string content = readFile(path);
        EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
        // The mark is cut off before parsing, or it would stick to the first column's name and the
        // header would not match.
        return parseCsv(content.substr(3));
    }
};

// Fields left out of the stored row are read back as empty strings.
struct SupplierCase {
    const char* what;
    StoredRow stored;
    std::vector<std::string> fields;  // Nome, Endereço, CNPJ, IE, Produtos as read back
};

TEST_F(CsvTest, SupplierRowsReadBackAsStored) {
    // The expected fields have the CSV quoting undone but keep the ="..." around identifiers and
    // formula-like texts: a spreadsheet takes that as a formula giving text, so digits and leading
    // zeros survive. The number 1234567000195 has 13 digits and is padded to 14, giving
    // 01.234.567/0001-95. Blanks are cut at the end of a text but kept at its start. In the
    // HYPERLINK case the inner quotes stay doubled, because that doubling belongs to the formula
    // and not to the CSV.
    const SupplierCase cases[] = {
        {"accents",
         {{"Nome", text("José & Filhos Ltda")},
          {"Endereço", text("Rua São João, 12")},
          {"CNPJ", number(12345678000195)},
          {"IE", number(110042490114)},
          {"Produtos", text("Açúcar cristal")}},
         {"José & Filhos Ltda", "Rua São João, 12", "=\"12.345.678/0001-95\"", "=\"110042490114\"",
          "Açúcar cristal"}},
        {"leading zeros of a CNPJ and an IE",
         {{"Nome", text("Zero à esquerda")}, {"CNPJ", number(1234567000195)}, {"IE", number(42)}},
         {"Zero à esquerda", "", "=\"01.234.567/0001-95\"", "=\"42\"", ""}},
        {"a name cut to its width, with the blanks after it",
         {{"Nome", text("Casa Norte   ")},
          {"Endereço", text("  Rua A  ")},
          {"Produtos", text(" ")}},
         {"Casa Norte", "  Rua A", "", "", ""}},
        {"quotes",
         {{"Nome", text("Casa \"Boa\" Vista")}, {"Produtos", text("\"")}},
         {"Casa \"Boa\" Vista", "", "", "", "\""}},
        {"separator inside",
         {{"Nome", text("Silva; Souza")}, {"Endereço", text(";")}},
         {"Silva; Souza", ";", "", "", ""}},
        {"line breaks inside",
         {{"Nome", text("Linha\nDois")}, {"Endereço", text("Rua A\r\nSala 2")}},
         {"Linha\nDois", "Rua A\r\nSala 2", "", "", ""}},
        {"all empty", {}, {"", "", "", "", ""}},
        {"numbers that are no CNPJ or IE stay numbers",
         {{"CNPJ", number(-5.5)}, {"IE", number(0.125)}},
         {"", "", "-5,5", "0,125", ""}},
        {"a CNPJ of more than 14 digits stays a number",
         {{"CNPJ", number(123456789012345)}},
         {"", "", "123456789012345", "", ""}},
        {"formula-looking names",
         {{"Nome", text("=HYPERLINK(\"http://x.example\";\"abrir\")")},
          {"Endereço", text("+55 11 5555")},
          {"Produtos", text("-10")}},
         {"=\"=HYPERLINK(\"\"http://x.example\"\";\"\"abrir\"\")\"", "=\"+55 11 5555\"", "", "",
          "=\"-10\""}},
        {"formula after at, tab and carriage return",
         {{"Nome", text("@SUM(A1:A9)")}, {"Endereço", text("\tcmd")}, {"Produtos", text("\rx")}},
         {"=\"@SUM(A1:A9)\"", "=\"\tcmd\"", "", "", "=\"\rx\""}},
    };
    // Rows are stored in the order of the cases and exported in the file's order, which lets the
    // record at index + 1 be matched to its case.
    for (const SupplierCase& entry : cases) storeRow("tabela.db", entry.stored);

    const Records records = exported("fornecedores");

    // A fatal check, as the loop below indexes the records by the number of cases.
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    EXPECT_EQ(records[0], (std::vector<std::string>{"Nome", "Endereço", "CNPJ", "IE", "Produtos"}));
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(records[index + 1], cases[index].fields) << cases[index].what;
}

TEST_F(CsvTest, MoneyIsAPlainNumberToTheCentWithADecimalCommaWhateverTheRegionalSettings) {
    storeRow("tabela3.db", {{"Produto", text("Café")},
                            {"PV", number(1234567.891)},
                            {"Receita", number(0.1)},
                            {"PIS", number(0)},
                            {"ICMS", number(-17.256)},
                            {"Lucro", number(-12.5)}});
    // No thousand separator, and two decimals after rounding: -17.256 gives -17,26. PIS is stored
    // as zero and gives 0,00, while COFINS is not stored at all and stays empty.
    const std::vector<std::string> expected = {"Café", "1234567,89", "0,10",  "0,00",
                                               "",     "-17,26",     "-12,50"};
    // Settings that differ from the comma expected above in both separators and the currency; an
    // export that followed them would write 1234567.89.
    data::RegionalSettings american;
    american.decimalSeparator = U'.';
    american.thousandSeparator = U',';
    american.currencySymbol = "$";
    american.currencyFormat = 0;
    for (const data::RegionalSettings& settings : {data::RegionalSettings{}, american}) {
        data::setRegionalSettings(settings);
        const Records records = exported("resultado");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], (std::vector<std::string>{"Produto", "PV", "Receita", "PIS", "COFINS",
                                                        "ICMS", "Lucro"}));
        EXPECT_EQ(records[1], expected) << "decimal separator " << char(settings.decimalSeparator);
    }
}

TEST_F(CsvTest, EveryRowOfAFileOfManyBatchesInTheFilesOrder) {
    MemoryDriver memory;
    const int rows = 1234;  // two full batches and part of a third
    for (int place = 1; place <= rows; ++place)
        memory.append("tabela2.db", {{"Produto", text(("P" + std::to_string(place)).c_str())},
                                     {"Quantidade", number(place)}});
    const Records records = exported("estoques", &memory);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(rows) + 1);
    for (int place = 1; place <= rows; ++place) {
        // Place 1 is record 1, since record 0 is the header. Field 4 is Produto and field 2
        // Quantidade, and both carry the place, so a row lost, repeated or moved at the seam of
        // two batches shows at once. The fatal checks stop at the first wrong row instead of
        // reporting every one after it.
        const std::vector<std::string>& record = records[static_cast<std::size_t>(place)];
        ASSERT_EQ(record[4], "P" + std::to_string(place));
        ASSERT_EQ(record[2], std::to_string(place));
    }
}

// Another program gives rows around the end of a batch new keys meanwhile, in their order, as an
// insert among crowded keys does: the next batch goes on after the row read last, wherever its
// key now stands, and lists no row twice and none not at all.
TEST_F(CsvTest, RowsGivenNewKeysBetweenTwoBatchesAreListedOnceEach) {
    // Twenty rows more than a batch, so that a second batch is needed and the row after the first
    // batch's last one exists to be given a new key.
    const std::size_t rows = reports::ReportReader::kBatchRows + 20;
    auto stock = driver().open("tabela2.db");
    // Looked up by name, because the position in the stored file need not be the one in the
    // report.
    std::size_t quantity = 0;
    for (std::size_t column = 0; column < stock->columns().size(); ++column)
        if (stock->columns()[column].name == "Quantidade") quantity = column;
    std::vector<engine::Row> stored;
    for (std::size_t place = 1; place <= rows; ++place) {
        std::vector<engine::Value> values(stock->columns().size());
        values[quantity] = static_cast<double>(place);
        // The returned rows are kept for their id and order key, which the update below needs.
        stored.push_back(stock->insert(std::nullopt, values));
    }
    reports::ReportReader reader(driver(), reportNamed("estoques"),
                                 reports::ReportReader::ColumnsOnly);
    std::vector<double> listed;
    // Cell 2 of the report is Quantidade, which here equals the row's place; std::get throws if
    // the cell holds anything but a number.
    const auto read = [&] {
        for (const reports::ReportRow& row : reader.nextBatch())
            listed.push_back(std::get<double>(row.cells[2]));
    };
    read();
    ASSERT_EQ(listed.size(), reports::ReportReader::kBatchRows);
    // The last row read and its two neighbours get keys past the last row's old key.
    const std::size_t last = reports::ReportReader::kBatchRows - 1;
    std::string key = stored[last].orderKey;
    std::string relabel;
    // Each new key lies between the one made before it and the old key of the row after the batch,
    // so the three rows keep their order while all now stand past the old key of the last row
    // read. A reader going on from that remembered key would list the rows at last - 1 and last a
    // second time.
    for (std::size_t place = last - 1; place <= last + 1; ++place) {
        key = engine::order_key::between(key, stored[last + 1].orderKey);
        relabel += "UPDATE tabela2 SET quorvane_order = '" + key +
                   "' WHERE quorvane_id = " + std::to_string(stored[place].id) + "; ";
    }
    // The keys change after the first batch has been read and before the second is asked for, with
    // the reader still open.
    alias().otherProgram("tabela2.db", relabel);
    while (!reader.atEnd()) read();
    ASSERT_EQ(listed.size(), rows);
    // The count and the values together show that each row is listed once and in its place, the
    // three with new keys included.
    for (std::size_t place = 1; place <= rows; ++place)
        EXPECT_EQ(listed[place - 1], static_cast<double>(place));
}

TEST_F(CsvTest, ColumnsAddUpInASpreadsheetToThePrintedTotalsOverThePeriodsRows) {
    // Every amount is half a cent, or a third: stored, the June rows add up to 0.015 and 1.0, as
    // printed and exported to R$ 0,03 and R$ 0,99.
    MemoryDriver memory;
    // Three dates fall in June 2004. 31/05 is outside the period, and 31/06 does not exist, so it
    // counts as undated and not as a row left out by its date.
    const char* dates[] = {"01/06/2004", "31/05/2004", "15/06/2004", "31/06/2004", "30/06/2004"};
    for (const char* date : dates)
        memory.append("tabela3.db", {{"Data", text(date)},
                                     {"Produto", text("Sal grosso fino     ")},
                                     {"Receita", number(0.005)},
                                     {"COFINS", number(1.0 / 3)}});
    const reports::ReportDefinition& result = reportNamed("resultado");
    const reports::Period june = reports::readPeriod("01/06/2004", "30/06/2004");
    const std::string csvPath = outputPath("resultado.csv");
    const reports::ExportSummary summary =
        reports::writeCsv(memory, result, csvPath, nullptr, june);
    EXPECT_EQ(summary.rows, 3u);
    EXPECT_EQ(summary.undatedRows, 1u);
    const Records records = parseCsv(readFile(csvPath).substr(3));
    ASSERT_EQ(records.size(), 4u);
    long long receitaCents = 0;
    long long cofinsCents = 0;
    for (std::size_t index = 1; index < records.size(); ++index) {
        // Each amount is rounded by itself, 0.005 to 0,01 and a third to 0,33, and the product
        // loses the blanks after it.
        EXPECT_EQ(records[index],
                  (std::vector<std::string>{"Sal grosso fino", "", "0,01", "", "0,33", "", ""}));
        // Splits at the comma: "0,33" gives 0 * 100 + 33 = 33. It holds for amounts with two
        // decimals and no minus sign; the check above has already compared the text of both
        // amounts.
        const auto cents = [](const std::string& amount) {
            return std::stoll(amount.substr(0, amount.find(','))) * 100 +
                   std::stoll(amount.substr(amount.find(',') + 1));
        };
        receitaCents += cents(records[index][2]);
        cofinsCents += cents(records[index][4]);
    }
    // Three times 0,01 and three times 0,33: the sums of the rounded amounts, which the printed
    // totals must equal.
    EXPECT_EQ(receitaCents, 3);
    EXPECT_EQ(cofinsCents, 99);

    const std::string pdfPath = outputPath("resultado.pdf");
    reports::writePdf(memory, result, pdfPath, {"contabil", QDateTime::currentDateTime()}, nullptr,
                      june);
    const std::string printed = pdfText(pdfPath);
    // The blanks between the columns may be of any number in the extracted text. The R$ 0,00 in
    // the middle is PIS, which no row has: its cells are empty in the CSV but its total is printed
    // as zero.
    EXPECT_TRUE(std::regex_search(printed, std::regex("Totais +R\\$ 0,03 +R\\$ 0,00 +R\\$ 0,99")))
        << printed;
}

TEST_F(CsvTest, FieldsOfEachKind) {
    using reports::CellFormat;
    // The fields are as written to the file, so a text made into a formula shows both layers of
    // quotes. Money ties go away from zero: 0.125 gives 0,13 and -0.125 gives -0,13. An empty
    // value stays empty, while a CNPJ of zero is written with all 14 digits. Only the first
    // character makes a text formula-like, so "x=1" is left as it is, and a number with a fraction
    // is not taken for an identifier.
    const struct {
        engine::Value value;
        CellFormat format;
        const char* field;
    } cases[] = {
        {kEmpty, CellFormat::Number, ""},
        {kEmpty, CellFormat::Money, ""},
        {number(1e20), CellFormat::Number, "1E20"},
        {number(0.30000000000000004), CellFormat::Number, "0,3"},
        {number(-0.0001), CellFormat::Number, "-0,0001"},
        {number(1e-5), CellFormat::Number, "1E-5"},
        {number(0.125), CellFormat::Money, "0,13"},
        {number(-0.125), CellFormat::Money, "-0,13"},
        {number(0.004), CellFormat::Money, "0,00"},
        {number(1e20), CellFormat::Money, "1E20"},
        {number(0), CellFormat::Cnpj, "\"=\"\"00.000.000/0000-00\"\"\""},
        {number(110042490114), CellFormat::Digits, "\"=\"\"110042490114\"\"\""},
        {number(1.5), CellFormat::Digits, "1,5"},
        {text(""), CellFormat::Text, ""},
        {text("  espaços  "), CellFormat::Text, "  espaços"},
        {text("a\"b"), CellFormat::Text, "\"a\"\"b\""},
        {text("=1+1"), CellFormat::Text, "\"=\"\"=1+1\"\"\""},
        {text("=;"), CellFormat::Text, "\"=\"\"=;\"\"\""},
        {text("x=1"), CellFormat::Text, "x=1"},
        {text("-10   "), CellFormat::Text, "\"=\"\"-10\"\"\""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(reports::csvField(entry.value, entry.format), entry.field) << entry.field;
}

}  // namespace
