// CSV export: read back with a strict RFC 4180 reader, as a spreadsheet would read it.

#include <gtest/gtest.h>

#include "data/regional.h"
#include "report_fixture.h"
#include "reports/csv.h"
#include "reports/definitions.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

const reports::ReportDefinition& reportNamed(const char* name) {
    return *reports::findReport(name);
}

class CsvTest : public ReportTest {
protected:
    // Exports the report to a fresh file and reads it back.
    Records exported(const char* report, engine::Driver* from = nullptr) {
        const std::string path = outputPath(std::string(report) + ".csv");
        EXPECT_EQ(reports::writeCsv(from ? *from : driver(), reportNamed(report), path, nullptr),
                  reports::Outcome::Written);
        const std::string content = readFile(path);
        EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
        return parseCsv(content.substr(3));
    }
};

struct SupplierCase {
    const char* what;
    StoredRow stored;
    std::vector<std::string> fields;  // Nome, Endereço, CNPJ, IE, Produtos as read back
};

TEST_F(CsvTest, SupplierRowsReadBackAsStored) {
    const SupplierCase cases[] = {
        {"accents",
         {{"Nome", text("José & Filhos Ltda")},
          {"Endereço", text("Rua São João, 12")},
          {"CNPJ", number(12345678000195)},
          {"IE", number(110042490114)},
          {"Produtos", text("Açúcar cristal")}},
         {"José & Filhos Ltda", "Rua São João, 12", "12345678000195", "110042490114",
          "Açúcar cristal"}},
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
        {"negative and fractional numbers",
         {{"CNPJ", number(-5.5)}, {"IE", number(0.125)}},
         {"", "", "-5,5", "0,125", ""}},
        {"formula-looking names",
         {{"Nome", text("=HYPERLINK(\"http://x.example\";\"abrir\")")},
          {"Endereço", text("+55 11 5555")},
          {"Produtos", text("-10")}},
         {"'=HYPERLINK(\"http://x.example\";\"abrir\")", "'+55 11 5555", "", "", "'-10"}},
        {"formula after at, tab and carriage return",
         {{"Nome", text("@SUM(A1:A9)")}, {"Endereço", text("\tcmd")}, {"Produtos", text("\rx")}},
         {"'@SUM(A1:A9)", "'\tcmd", "", "", "'\rx"}},
    };
    for (const SupplierCase& entry : cases) storeRow("tabela.db", entry.stored);

    const Records records = exported("fornecedores");

    ASSERT_EQ(records.size(), std::size(cases) + 1);
    EXPECT_EQ(records[0], (std::vector<std::string>{"Nome", "Endereço", "CNPJ", "IE", "Produtos"}));
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(records[index + 1], cases[index].fields) << cases[index].what;
}

TEST_F(CsvTest, MoneyIsAPlainNumberWithADecimalCommaWhateverTheRegionalSettings) {
    storeRow("tabela3.db", {{"Produto", text("Café")},
                            {"PV", number(1234567.891)},
                            {"Receita", number(0.1)},
                            {"PIS", number(0)},
                            {"ICMS", number(-17.25)},
                            {"Lucro", number(-12.5)}});
    const std::vector<std::string> expected = {"Café", "1234567,891", "0,1",  "0",
                                               "",     "-17,25",      "-12,5"};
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
        const std::vector<std::string>& record = records[static_cast<std::size_t>(place)];
        ASSERT_EQ(record[4], "P" + std::to_string(place));
        ASSERT_EQ(record[2], std::to_string(place));
    }
}

TEST_F(CsvTest, FieldsOfEachKind) {
    const struct {
        engine::Value value;
        const char* field;
    } cases[] = {
        {kEmpty, ""},
        {number(1e20), "1E20"},
        {number(0.30000000000000004), "0,3"},
        {number(-0.0001), "-0,0001"},
        {number(1e-5), "1E-5"},
        {text(""), ""},
        {text("  espaços  "), "  espaços  "},
        {text("a\"b"), "\"a\"\"b\""},
        {text("=1+1"), "'=1+1"},
        {text("=;"), "\"'=;\""},
        {text("x=1"), "x=1"},
    };
    for (const auto& entry : cases) EXPECT_EQ(reports::csvField(entry.value), entry.field);
}

}  // namespace
