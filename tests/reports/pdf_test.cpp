// The paged report as a PDF: its text read back by pdftotext, its pages by pdfinfo.

#include <gtest/gtest.h>

#include <QDateTime>
#include <regex>

#include "data/regional.h"
#include "report_fixture.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
#include "reports/reader.h"

namespace {

const reports::PageHeading kHeading{"contabil", QDateTime(QDate(2004, 6, 2), QTime(14, 35))};

std::string numbered(const char* prefix, int place) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", place);
    return prefix + std::string(digits);
}

// A sale whose every amount is the same, so that the totals are plain multiples.
StoredRow sale(int place) {
    return {{"Produto", engine::Value{numbered("Venda ", place)}},
            {"PV", number(12)},
            {"Total", number(2.5)},
            {"Receita", number(10)},
            {"PIS", number(0.065)},
            {"COFINS", number(0.3)},
            {"ICMS", number(1.7)},
            {"Impostos", number(2.065)},
            {"Lucro", number(-1.25)}};
}

class PdfTest : public ReportTest {
protected:
    // Writes the report to a fresh PDF and answers its path.
    std::string written(const char* report, engine::Driver& from) {
        const std::string path = outputPath(std::string(report) + ".pdf");
        EXPECT_EQ(reports::writePdf(from, *reports::findReport(report), path, kHeading, nullptr),
                  reports::Outcome::Written);
        return path;
    }

    static int pageCount(const std::string& path) { return std::stoi(pdfInfo(path, "Pages")); }

    // Every page says "Página N de M" with its own number and the file's page count.
    static void expectPagesNumbered(const std::string& path) {
        const int pages = pageCount(path);
        for (int page = 1; page <= pages; ++page) {
            const std::string expected =
                "Página " + std::to_string(page) + " de " + std::to_string(pages);
            EXPECT_NE(pdfText(path, page).find(expected), std::string::npos) << expected;
        }
    }
};

TEST_F(PdfTest, ResultReportHoldsHeadingsRowsTotalsAndPageNumbersOnEveryPage) {
    MemoryDriver memory;
    const int sales = 150;
    for (int place = 1; place <= sales; ++place) memory.append("tabela3.db", sale(place));

    const std::string path = written("resultado", memory);

    const int pages = pageCount(path);
    ASSERT_GE(pages, 3);
    expectPagesNumbered(path);
    for (int page = 1; page <= pages; ++page) {
        const std::string text = pdfText(path, page);
        for (const char* expected :
             {"RESULTADO GERENCIAL", "Alias: contabil", "Impresso em 02/06/2004 às 14:35"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " on page " << page;
        EXPECT_TRUE(
            std::regex_search(text, std::regex("Produto +PV +Receita +PIS +COFINS +ICMS +Lucro")))
            << "headings on page " << page;
    }
    // Every sale once, in the file's order, with its amounts in the currency format.
    const std::string all = pdfText(path);
    std::size_t previous = 0;
    for (int place = 1; place <= sales; ++place) {
        const std::regex line(
            numbered("Venda ", place) +
            " +R\\$ 12,00 +R\\$ 10,00 +R\\$ 0,07 +R\\$ 0,30 +R\\$ 1,70 +-R\\$ 1,25");
        std::smatch found;
        const std::string rest = all.substr(previous);
        ASSERT_TRUE(std::regex_search(rest, found, line)) << "sale " << place;
        previous += static_cast<std::size_t>(found.position(0) + found.length(0));
    }
    // The totals after the last row, "Total" and "Impostos" included though not columns.
    const std::string last = pdfText(path, pages);
    for (const char* total : {"Totais", "Total +R\\$ 375,00", "Receita +R\\$ 1\\.500,00",
                              "PIS +R\\$ 9,75", "COFINS +R\\$ 45,00", "ICMS +R\\$ 255,00",
                              "Impostos +R\\$ 309,75", "Lucro +-R\\$ 187,50"})
        EXPECT_TRUE(std::regex_search(last, std::regex(total))) << total;
}

TEST_F(PdfTest, TotalsAreSummedInExtendedPrecision) {
    // Added in doubles, each 1 is lost beside 1e17 and the sum is 0; extended precision keeps 8.
    const reports::ReportDefinition& report = *reports::findReport("resultado");
    reports::Totals totals(report);
    std::vector<double> amounts{1e17};
    amounts.insert(amounts.end(), 8, 1.0);
    amounts.push_back(-1e17);
    for (double amount : amounts) {
        reports::ReportRow row;
        row.totalFields.assign(report.totals.size(), engine::Value{amount});
        totals.add(row);
    }
    for (std::size_t index = 0; index < totals.size(); ++index)
        EXPECT_EQ(totals.value(index), 8.0) << report.totals[index];
}

TEST_F(PdfTest, LandscapeOnlyWhenTheColumnsDoNotFitAcross) {
    const std::string fullName(40, 'W');
    const struct {
        const char* report;
        const char* file;
        StoredRow row;
        const char* pageSize;
    } cases[] = {
        {"produtos", "tabela.db", {{"Produtos", text("Açúcar cristal especial")}}, "595 x 842"},
        {"fornecedores",
         "tabela.db",
         {{"Nome", text("Ana")}, {"Produtos", text("Sal")}},
         "595 x 842"},
        {"fornecedores",
         "tabela.db",
         {{"Nome", engine::Value{fullName}},
          {"Endereço", engine::Value{fullName}},
          {"CNPJ", number(12345678000195)},
          {"Produtos", engine::Value{fullName.substr(0, 30)}}},
         "842 x 595"},
        {"estoques",
         "tabela2.db",
         {{"Produto", text("Feijão")}, {"Total", number(-3)}},
         "595 x 842"},
    };
    for (const auto& entry : cases) {
        MemoryDriver memory;
        memory.append(entry.file, entry.row);
        const std::string path = written(entry.report, memory);
        EXPECT_EQ(pdfInfo(path, "Page size").rfind(entry.pageSize, 0), 0u)
            << entry.report << ": " << pdfInfo(path, "Page size");
    }
}

TEST_F(PdfTest, TooWideTextIsCutButNumbersAreWhole) {
    MemoryDriver memory;
    const std::string wide(40, 'W');
    for (int place = 1; place <= 3; ++place)
        memory.append("tabela.db", {{"Nome", engine::Value{wide}},
                                    {"Endereço", engine::Value{wide}},
                                    {"CNPJ", number(12345678000195)},
                                    {"IE", number(110042490114)},
                                    {"Produtos", engine::Value{wide.substr(0, 30)}}});
    const std::string text = pdfText(written("fornecedores", memory));
    EXPECT_NE(text.find("…"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("12345678000195 +110042490114"))) << text;
}

TEST_F(PdfTest, EmptyReportIsOnePageThatSaysSo) {
    MemoryDriver memory;
    const std::string path = written("resultado", memory);
    EXPECT_EQ(pageCount(path), 1);
    const std::string text = pdfText(path);
    for (const char* expected : {"Nenhum registro.", "Página 1 de 1", "Lucro"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_TRUE(std::regex_search(text, std::regex("Impostos +R\\$ 0,00"))) << text;
}

TEST_F(PdfTest, MoneyInTheUsersCurrencyFormat) {
    data::RegionalSettings american;
    american.decimalSeparator = U'.';
    american.thousandSeparator = U',';
    american.currencySymbol = "US$";
    american.currencyFormat = 0;
    american.negativeCurrencyFormat = 1;
    const struct {
        data::RegionalSettings settings;
        const char* row;
        const char* total;
    } cases[] = {
        {data::RegionalSettings{}, "Venda 001 +R\\$ 12,00", "Receita +R\\$ 20,00"},
        {american, "Venda 001 +US\\$12\\.00", "Lucro +-US\\$2\\.50"},
    };
    for (const auto& entry : cases) {
        data::setRegionalSettings(entry.settings);
        MemoryDriver memory;
        memory.append("tabela3.db", sale(1));
        memory.append("tabela3.db", sale(2));
        const std::string text = pdfText(written("resultado", memory));
        EXPECT_TRUE(std::regex_search(text, std::regex(entry.row))) << entry.row << "\n" << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(entry.total))) << entry.total;
    }
}

TEST_F(PdfTest, RowsAddedWhileTheFileIsReadAreCountedInThePageNumbers) {
    MemoryDriver memory;
    for (int place = 1; place <= 60; ++place) memory.append("tabela3.db", sale(place));
    // The second read is the first of the painting: another clerk's sales arrive just then.
    memory.beforeRead = [&memory](int reads) {
        if (reads != 2) return;
        for (int place = 61; place <= 160; ++place) memory.append("tabela3.db", sale(place));
    };
    const std::string path = written("resultado", memory);
    expectPagesNumbered(path);
    EXPECT_NE(pdfText(path).find("Venda 160"), std::string::npos);
}

}  // namespace
