// The paged report as a PDF: its text read back by pdftotext, its pages by pdfinfo.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontDatabase>
#include <QPrinter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <regex>
#include <tuple>

#include "data/regional.h"
#include "engine/alias.h"
#include "report_fixture.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
#include "reports/period.h"
#include "reports/reader.h"

namespace {

// A fixed moment, so that the printed line "Impresso em 02/06/2004 às 14:35" can be compared word
// for word.
const reports::PageHeading kHeading{"contabil", QDateTime(QDate(2004, 6, 2), QTime(14, 35))};

// Pads to three digits, so 7 with "Venda " gives "Venda 007". Up to 999 no name is then the
// beginning of another, and a search for one row cannot hit a different one, as "Venda 1" would
// hit "Venda 10".
std::string numbered(const char* prefix, int place) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", place);
    return prefix + std::string(digits);
}

// A sale whose every amount is the same, so that the totals are plain multiples.
StoredRow sale(int place) {
    // Two amounts have a third decimal, so that what is printed differs from what is stored: 0.065
    // prints as R$ 0,07 and 2.065 as R$ 2,06. The totals expected below are multiples of the
    // printed amounts.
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
    std::string written(const char* report, engine::Driver& from,
                        const reports::PageHeading& heading = kHeading,
                        const reports::Period& period = {}) {
        // The name comes from the report alone, so a second call for the same report writes over
        // the first file. Tests that loop must read each file before they write the next.
        const std::string path = outputPath(std::string(report) + ".pdf");
        // An EXPECT and not an ASSERT, since the fatal checks of GoogleTest return without a value
        // and cannot stand in a function that returns a string.
        EXPECT_EQ(
            reports::writePdf(from, *reports::findReport(report), path, heading, nullptr, period)
                .outcome,
            reports::Outcome::Written);
        return path;
    }

    // The words of `page` that read `text`, in reading order.
    static std::vector<PdfWord> wordsReading(const std::string& path, const std::string& text,
                                             int page = 1) {
        std::vector<PdfWord> found;
        // The whole word must match. An amount such as "R$ 10,00" is two words because of its
        // space, so callers look for "10,00" without the symbol.
        for (const PdfWord& word : pdfWords(path))
            if (word.page == page && word.text == text) found.push_back(word);
        return found;
    }

    static int pageCount(const std::string& path) { return std::stoi(pdfInfo(path, "Pages")); }

    // Every page says "Página N de M" with its own number and the file's page count.
    static void expectPagesNumbered(const std::string& path) {
        // The count comes from the file's own page tree, not from its text, so a wrong "de M"
        // cannot confirm itself.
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
    // Enough rows for at least three pages, so that there is a page which is neither the first nor
    // the last.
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
        // The headings must come in this order; " +" takes up the spaces with which pdftotext
        // keeps columns apart, whose number depends on the widths.
        EXPECT_TRUE(
            std::regex_search(text, std::regex("Produto +PV +Receita +PIS +COFINS +ICMS +Lucro")))
            << "headings on page " << page;
    }
    // Every sale once, in the file's order, with its amounts in the currency format.
    const std::string all = pdfText(path);
    // Where the last match ended. Each search starts there, so a sale out of order is not found
    // and the test stops at it.
    std::size_t previous = 0;
    for (int place = 1; place <= sales; ++place) {
        // The amounts in column order: PV, Receita, PIS, COFINS, ICMS and Lucro. The dollar sign
        // is escaped because it would otherwise mean the end of the text in a regular expression.
        const std::regex line(
            numbered("Venda ", place) +
            " +R\\$ 12,00 +R\\$ 10,00 +R\\$ 0,07 +R\\$ 0,30 +R\\$ 1,70 +-R\\$ 1,25");
        std::smatch found;
        const std::string rest = all.substr(previous);
        ASSERT_TRUE(std::regex_search(rest, found, line)) << "sale " << place;
        // The position is relative to the rest searched, not to the whole text, hence the sum.
        previous += static_cast<std::size_t>(found.position(0) + found.length(0));
    }
    // The totals after the last row under their columns, each the sum of the amounts as printed
    // (150 times R$ 0,07 of PIS, not the R$ 9,75 stored), and "Total" and "Impostos" below
    // though not columns.
    const std::string last = pdfText(path, pages);
    // 150 times each printed amount: 10,00 gives 1.500,00, 0,30 gives 45,00, 1,70 gives 255,00 and
    // 1,25 gives 187,50; below, 2,50 gives 375,00 and 2,06 gives 309,00. PV is not totalled: the
    // first amount after "Totais" is that of Receita.
    for (const char* total :
         {"Totais +R\\$ 1\\.500,00 +R\\$ 10,50 +R\\$ 45,00 +R\\$ 255,00 +-R\\$ 187,50",
          "Total +R\\$ 375,00", "Impostos +R\\$ 309,00",
          "Cada total soma os valores como estão impressos"})
        EXPECT_TRUE(std::regex_search(last, std::regex(total))) << total << "\n" << last;
}

TEST_F(PdfTest, TotalsAreSummedInExtendedPrecision) {
    // Added in doubles, each 1 is lost beside 1e17 and the sum is 0; extended precision keeps 8.
    const reports::ReportDefinition& report = *reports::findReport("resultado");
    reports::Totals totals(report);
    // The order matters. Near 1e17 doubles lie 16 apart, so each 1 added after it rounds away;
    // added before it, the ones would first gather into an 8.
    std::vector<double> amounts{1e17};
    amounts.insert(amounts.end(), 8, 1.0);
    amounts.push_back(-1e17);
    for (double amount : amounts) {
        reports::ReportRow row;
        // totalFields runs parallel to report.totals. Giving each place the same amount lets one
        // expected value, 8, serve for all of them.
        row.totalFields.assign(report.totals.size(), engine::Value{amount});
        totals.add(row);
    }
    for (std::size_t index = 0; index < totals.size(); ++index)
        EXPECT_EQ(totals.value(index), 8.0) << report.totals[index];
}

TEST_F(PdfTest, LandscapeOnlyWhenTheColumnsDoNotFitAcross) {
    // W is among the widest letters, so forty of them in each of two columns cannot fit beside the
    // rest on an upright page.
    const std::string fullName(40, 'W');
    // "fornecedores" appears twice, with short and with long texts: the direction of the page
    // follows from the widths of the contents, not from the report.
    const struct {
        const char* report;
        const char* file;
        StoredRow row;
        // In points, as pdfinfo gives them: A4 is 595 x 842 upright and 842 x 595 on its side.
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
        // rfind from position 0 tests for a prefix; pdfinfo may write the unit and the paper's
        // name after the numbers.
        EXPECT_EQ(pdfInfo(path, "Page size").rfind(entry.pageSize, 0), 0u)
            << entry.report << ": " << pdfInfo(path, "Page size");
    }
}

// A shortened name can still be recognised, but a number that lost digits reads as another number,
// so only texts may give way when the width runs out.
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
    // Both numbers stand side by side in full: the CNPJ with its punctuation and the IE as its
    // twelve plain digits.
    EXPECT_TRUE(std::regex_search(text, std::regex("12\\.345\\.678/0001-95 +110042490114")))
        << text;
}

TEST_F(PdfTest, EmptyReportIsOnePageThatSaysSo) {
    // No row is appended, so the report reads an empty table.
    MemoryDriver memory;
    const std::string path = written("resultado", memory);
    EXPECT_EQ(pageCount(path), 1);
    const std::string text = pdfText(path);
    // The column headings stay even without rows, which is why "Lucro" is looked for.
    for (const char* expected : {"Nenhum registro.", "Página 1 de 1", "Lucro"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The totals are printed as zero, not left out.
    EXPECT_TRUE(std::regex_search(text, std::regex("Impostos +R\\$ 0,00"))) << text;
}

TEST_F(PdfTest, MoneyInTheUsersCurrencyFormat) {
    // Starts from the defaults, which the first case uses as they are, and changes separators,
    // symbol and the placing of symbol and sign.
    data::RegionalSettings american;
    american.decimalSeparator = U'.';
    american.thousandSeparator = U',';
    american.currencySymbol = "US$";
    // With format 0 the symbol touches the amount, "US$12.00", and with negative format 1 the sign
    // goes before the symbol, "-US$2.50".
    american.currencyFormat = 0;
    american.negativeCurrencyFormat = 1;
    const struct {
        data::RegionalSettings settings;
        const char* row;
        const char* total;
    } cases[] = {
        {data::RegionalSettings{}, "Venda 001 +R\\$ 12,00", "Totais +R\\$ 20,00 .*-R\\$ 2,50"},
        {american, "Venda 001 +US\\$12\\.00", "Totais +US\\$20\\.00 .*-US\\$2\\.50"},
    };
    for (const auto& entry : cases) {
        // The settings are shared by the whole process and must be in place before the report is
        // written, so each case sets its own, the default one included.
        data::setRegionalSettings(entry.settings);
        MemoryDriver memory;
        memory.append("tabela3.db", sale(1));
        memory.append("tabela3.db", sale(2));
        const std::string text = pdfText(written("resultado", memory));
        EXPECT_TRUE(std::regex_search(text, std::regex(entry.row))) << entry.row << "\n" << text;
        // Two sales double the amounts: Receita 20,00 and Lucro -2,50. The ".*" passes over the
        // totals between them.
        EXPECT_TRUE(std::regex_search(text, std::regex(entry.total))) << entry.total;
    }
}

TEST_F(PdfTest, RowsAddedWhileTheFileIsReadAreCountedInThePageNumbers) {
    MemoryDriver memory;
    // 60 rows at the time of measuring; the 100 added later bring the file to 160, so a page count
    // kept from the first read would be too small.
    for (int place = 1; place <= 60; ++place) memory.append("tabela3.db", sale(place));
    // The second read is the first of the painting: another clerk's sales arrive just then.
    memory.beforeRead = [&memory](int reads) {
        // Rows are added at one read only; without this test each later read would append the same
        // hundred again.
        if (reads != 2) return;
        for (int place = 61; place <= 160; ++place) memory.append("tabela3.db", sale(place));
    };
    const std::string path = written("resultado", memory);
    // Each "de M" must match the pages really in the file, the first pages included, although they
    // are painted before the end of the rows is known.
    expectPagesNumbered(path);
    EXPECT_NE(pdfText(path).find("Venda 160"), std::string::npos);
}

TEST_F(PdfTest, HeadingNamesTheCompanyOfTheAliasSettings) {
    const QDateTime printed(QDate(2004, 6, 2), QTime(14, 35));
    // The name and the CNPJ may each be missing: without a name the alias takes its place, and
    // without a CNPJ the line ends after the name. Fourteen digits are punctuated alike whether
    // they come bare, spaced or already punctuated.
    const struct {
        const char* company;
        const char* cnpj;
        const char* line;  // what every page says under the title
    } cases[] = {
        {"", "", "Alias: contabil"},
        {"Comércio São João Ltda", "12.345.678/0001-95",
         "Comércio São João Ltda — CNPJ 12.345.678/0001-95"},
        {"Comércio São João Ltda", "01234567000195",
         "Comércio São João Ltda — CNPJ 01.234.567/0001-95"},
        {"Mercearia Boa Vista", "", "Mercearia Boa Vista"},
        {"", "12 345 678 0001 95", "Alias: contabil — CNPJ 12.345.678/0001-95"},
    };
    MemoryDriver memory;
    // Sixty rows are enough for a second page, without which "every page" would prove nothing.
    for (int place = 1; place <= 60; ++place) memory.append("tabela3.db", sale(place));
    for (const auto& entry : cases) {
        // The path is only part of the settings given to headingOf; the rows come from the memory
        // driver.
        engine::AliasConfig alias{"contabil", "sqlite", "/srv/contabil"};
        alias.company = entry.company;
        alias.cnpj = entry.cnpj;
        const std::string path = written("resultado", memory, reports::headingOf(alias, printed));
        ASSERT_GE(pageCount(path), 2);
        for (int page = 1; page <= pageCount(path); ++page) {
            const std::string pageText = pdfText(path, page);
            EXPECT_NE(pageText.find(entry.line), std::string::npos) << entry.line << "\n"
                                                                    << pageText;
            // The first character is zero for an empty name, so this runs only for the cases with
            // a company, whose name must replace the alias and not stand beside it.
            if (*entry.company) {
                EXPECT_EQ(pageText.find("Alias:"), std::string::npos) << pageText;
            }
        }
    }
    // A CNPJ that is not 14 digits is refused before any page is made.
    for (const char* cnpj : {"12.345.678/0001-9", "12.345.678/0001-955", "12.345.678/0001-9X"}) {
        // The three values fail in different ways: 13 digits, 15 digits, and a letter where the
        // last digit should be.
        engine::AliasConfig alias{"contabil", "sqlite", "/srv/contabil"};
        alias.cnpj = cnpj;
        try {
            // The call throws by itself, with no report or output path involved; reaching the next
            // line is the failure.
            reports::headingOf(alias, printed);
            ADD_FAILURE() << cnpj << " accepted";
        } catch (const reports::ExportError& error) {
            // Only the beginning is compared, up to "em "; the message goes on after it.
            EXPECT_EQ(std::string(error.what())
                          .rfind(std::string("CNPJ \"") + cnpj + "\" do alias \"contabil\" em ", 0),
                      0u)
                << error.what();
        }
    }
}

TEST_F(PdfTest, CnpjAndIeArePrintedWithTheirLeadingZerosAndNoExponent) {
    const struct {
        // Both numbers are stored as doubles, which hold whole numbers exactly up to 2^53, about
        // 9.0e15, so the 14 and 15 digits used here lose nothing.
        double cnpj;
        double ie;
        // A CNPJ is filled with zeros to 14 digits: 195 becomes 00000000000195 and prints as
        // 00.000.000/0001-95. An IE is not filled, so 42 stays 42.
        const char* printed;  // CNPJ, then IE
    } cases[] = {
        {12345678000195, 110042490114, "12\\.345\\.678/0001-95 +110042490114"},
        {1234567000195, 42, "01\\.234\\.567/0001-95 +42"},
        {195, 100000000000000, "00\\.000\\.000/0001-95 +100000000000000"},
        // Numbers that are no CNPJ or IE are printed as the screens show them.
        {123456789012345, 1.5, "123456789012345 +1,5"},
    };
    // All cases go into one file, and each is then found by its own pair of numbers.
    MemoryDriver memory;
    for (const auto& entry : cases)
        memory.append("tabela.db", {{"Nome", text("Ana")},
                                    {"CNPJ", number(entry.cnpj)},
                                    {"IE", number(entry.ie)},
                                    {"Produtos", text("Sal")}});
    const std::string all = pdfText(written("fornecedores", memory));
    for (const auto& entry : cases)
        EXPECT_TRUE(std::regex_search(all, std::regex("Ana +" + std::string(entry.printed))))
            << entry.printed << "\n"
            << all;
    // An exponent could be written as 1E+14 or as 1E14, so both forms are looked for.
    EXPECT_EQ(all.find("E+"), std::string::npos) << all;
    EXPECT_EQ(all.find("E1"), std::string::npos) << all;
}

TEST_F(PdfTest, EachTotalIsTheSumOfTheAmountsPrintedAboveIt) {
    // Each amount prints as R$ 0,01 or -R$ 0,01, so the columns add up to R$ 0,03 and -R$ 0,03,
    // while the stored amounts add up to 0.015 and -0.015.
    MemoryDriver memory;
    // The thirds show the rule from both sides: 1/3 prints as 0,33 and three of them total 0,99,
    // not 1,00, while 2/3 prints as 0,67 and totals 2,01, not 2,00.
    for (int place = 1; place <= 3; ++place)
        memory.append("tabela3.db", {{"Produto", engine::Value{numbered("Venda ", place)}},
                                     {"Receita", number(0.005)},
                                     {"PIS", number(0.0051)},
                                     {"COFINS", number(1.0 / 3)},
                                     {"ICMS", number(2.0 / 3)},
                                     {"Lucro", number(-0.005)}});
    const std::string text = pdfText(written("resultado", memory));
    // The amounts as printed in a row, checked first because the totals below are three times
    // these.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Venda 001 +R\\$ 0,01 +R\\$ 0,01 +R\\$ 0,33 +R\\$ 0,67 +-R\\$ 0,01")))
        << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Totais +R\\$ 0,03 +R\\$ 0,03 +R\\$ 0,99 +R\\$ 2,01 +-R\\$ 0,03")))
        << text;
}

TEST_F(PdfTest, PeriodListsTheRowsOfItsDaysAndCountsThoseWithoutADate) {
    MemoryDriver memory;
    // The period includes both of its ends. Days and months of one digit and spaces around the
    // date are accepted; 15/06/2003 has the right month in the wrong year.
    const struct {
        const char* date;
        bool listed;  // in 01/06/2004 to 30/06/2004
    } rows[] = {
        {"31/05/2004", false},
        {"01/06/2004", true},
        {"2/6/2004", true},
        {"30/06/2004", true},
        {"01/07/2004", false},
        {"15/06/2003", false},
        {" 15/06/2004 ", true},
        // No dates: counted and left out.
        {"31/06/2004", false},
        {"", false},
        {"2004-06-15", false},
        {"15/06/04", false},
    };
    // The place numbers the items in the order of the table above. It is set back to zero before
    // the check, so that both loops give a row the same name.
    int place = 0;
    for (const auto& row : rows)
        memory.append("tabela2.db", {{"Data", text(row.date)},
                                     {"Produto", engine::Value{numbered("Item ", ++place)}},
                                     {"Quantidade", number(place)}});
    const reports::Period june = reports::readPeriod("01/06/2004", "30/06/2004");
    const std::string stock = pdfText(written("estoques", memory, kHeading, june));

    EXPECT_NE(stock.find("Período: 01/06/2004 a 30/06/2004"), std::string::npos) << stock;
    place = 0;
    for (const auto& row : rows) {
        const std::string item = numbered("Item ", ++place);
        // Compares in both directions: a listed row must be found and an unlisted one must not.
        EXPECT_EQ(stock.find(item) != std::string::npos, row.listed) << item << " " << row.date;
    }
    // The four are 31/06/2004, the empty text, 2004-06-15 and 15/06/04. The three rows with a
    // valid date outside June are not counted, since the period itself explains their absence.
    EXPECT_NE(stock.find("4 linhas com \"Data\" que não é uma data (DD/MM/AAAA) ficaram fora "
                         "do período."),
              std::string::npos)
        << stock;

    // The management result is limited by its sales' "Data", though that is no column of it.
    memory.append("tabela3.db", {{"Data", text("10/06/2004")}, {"Produto", text("Junho")}});
    memory.append("tabela3.db", {{"Data", text("10/07/2004")}, {"Produto", text("Julho")}});
    const std::string result = pdfText(written("resultado", memory, kHeading, june));
    EXPECT_NE(result.find("Junho"), std::string::npos) << result;
    EXPECT_EQ(result.find("Julho"), std::string::npos) << result;
    // Both sales have valid dates, so there is nothing to report, although one of them was left
    // out.
    EXPECT_EQ(result.find("fora do período"), std::string::npos) << result;
}

// Texts are shaped once and their operators kept: a text met again in another font, or a number
// in another column's format, is still drawn as its own font and format make it.
TEST_F(PdfTest, TheSameTextInAnotherFontOrFormatKeepsItsOwn) {
    MemoryDriver memory;
    StoredRow row = sale(1);
    // The heading is drawn before the row, so the bold word is the first of the two. For "10,00"
    // it is the other way round: the cell comes first, and the total of a single sale is the same
    // amount in bold.
    row["Produto"] = text("Produto");  // the column's heading, in bold, as a cell too
    memory.append("tabela3.db", row);
    const std::string result = written("resultado", memory);
    // The heading and the total in bold stand wider than the same texts in the cells.
    const struct {
        const char* text;
        std::size_t boldAt;  // among the words reading it, in reading order
        std::size_t plainAt;
    } cases[] = {{"Produto", 0, 1}, {"10,00", 1, 0}};
    for (const auto& entry : cases) {
        const std::vector<PdfWord> words = wordsReading(result, entry.text);
        // Exactly two words, or the indexes below would point at something else or past the end.
        ASSERT_EQ(words.size(), 2u) << entry.text << "\n" << pdfText(result);
        const double bold = words[entry.boldAt].right - words[entry.boldAt].left;
        const double plain = words[entry.plainAt].right - words[entry.plainAt].left;
        // A drawing reused from the other font would have the same width, ratio 1. The 4% asks for
        // a clear difference, beyond what rounding could cause.
        EXPECT_GT(bold, plain * 1.04) << entry.text;
    }

    // One amount in a number column and in two money columns of each row.
    MemoryDriver stock;
    // 2.5 comes twice, so that the second row meets texts already drawn. 1249.25 shows the formats
    // apart: money groups the thousands, "1.249,25", and the quantity does not.
    for (double amount : {2.5, 2.5, 1249.25})
        stock.append("tabela2.db", {{"Data", text("02/06/2004")},
                                    {"Produto", text("Sal")},
                                    {"Quantidade", number(amount)},
                                    {"C.U.", number(amount)},
                                    {"Total", number(amount)}});
    const std::string stockText = pdfText(written("estoques", stock));
    for (const char* line :
         {"R\\$ 2,50 +2,5 +R\\$ 2,50 +Sal", "R\\$ 1\\.249,25 +1249,25 +R\\$ 1\\.249,25 +Sal"})
        EXPECT_TRUE(std::regex_search(stockText, std::regex(line))) << line << "\n" << stockText;
}

TEST_F(PdfTest, TextCutToItsColumnStaysInsideIt) {
    MemoryDriver memory;
    const std::string wide(40, 'W');
    for (int place = 1; place <= 3; ++place)
        memory.append("tabela.db", {{"Nome", engine::Value{wide}},
                                    {"Endereço", engine::Value{wide + " " + wide}},
                                    {"CNPJ", number(12345678000195)},
                                    {"Produtos", engine::Value{wide.substr(0, 30)}}});
    const std::string path = written("fornecedores", memory);
    const std::vector<PdfWord> words = pdfWords(path);
    // The words that begin with the long run of W, whatever column they come from.
    std::vector<PdfWord> rows;
    for (const PdfWord& word : words)
        if (word.text.rfind("WWW", 0) == 0) rows.push_back(word);
    ASSERT_FALSE(rows.empty()) << pdfText(path);
    // Each cut text ends in "…" and no text runs into the next one on its line.
    for (const PdfWord& word : rows) {
        if (word.text.size() < wide.size()) continue;
        // The nearest word to the right on the same page and line. Tops less than 1 apart count as
        // one line, because words on a line need not share the very same top.
        const PdfWord* next = nullptr;
        for (const PdfWord& other : words)
            if (other.page == word.page && std::abs(other.top - word.top) < 1 &&
                other.left > word.left && (!next || other.left < next->left))
                next = &other;
        // The last word of a line has no neighbour to run into.
        if (next) {
            EXPECT_LT(word.right, next->left) << word.text << " runs into " << next->text;
        }
    }
    std::size_t cut = 0;
    for (const PdfWord& word : rows)
        if (word.text.size() >= 3 && word.text.substr(word.text.size() - 3) == "…") ++cut;
    // The three rows hold the same texts, so a column that is cut is cut in all three and the
    // count is a multiple of 3.
    EXPECT_EQ(cut % 3, 0u);  // each row cut alike
    EXPECT_GE(cut, 3u) << pdfText(path);
}

// Characters the report's font lacks are drawn from a font that has them, and copied as they are.
TEST_F(PdfTest, CharactersOutsideTheMainFontAreShownAndCopied) {
    // Says whether an installed font can draw the character, so that the test asks only for what
    // this machine is able to show.
    const auto someFontHas = [](char32_t character) {
        for (const QString& family : QFontDatabase::families())
            if (QRawFont::fromFont(QFont(family)).supportsCharacter(character)) return true;
        return false;
    };
    // The Greek word and the star are expected on each machine; the two signs below are added only
    // where some font has them.
    std::string name = "Açúcar Ωμέγα ★";
    if (someFontHas(U'\u20BF')) name += " ₿";
    // This letter lies beyond U+FFFF and takes two UTF-16 units in a QString, so code that went
    // unit by unit would split it.
    if (someFontHas(U'\U0001D49C')) name += " 𝒜";
    name += " fim";
    MemoryDriver memory;
    // The same plain text stands before and after the mixed one, so the row that follows is drawn
    // after the change of fonts.
    for (const char* product : {"Feijão", name.c_str(), "Feijão"})
        memory.append("tabela2.db", {{"Produto", text(product)}, {"Total", number(1)}});
    const std::string path = written("estoques", memory);
    // The name must come back in one piece, its spaces included, though it was drawn with more
    // than one font.
    EXPECT_NE(pdfText(path).find(name), std::string::npos) << name << "\n" << pdfText(path);
    // The words after a character of another font stand after it.
    const std::vector<PdfWord> ends = wordsReading(path, "fim");
    const std::vector<PdfWord> starts = wordsReading(path, "Açúcar");
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(starts.size(), 1u);
    // The Greek word and the star lie between the two. If their widths were not counted, "fim"
    // would be drawn over them, close to the end of "Açúcar"; 20 is less than they take up.
    EXPECT_GT(ends[0].left, starts[0].right + 20);
}

// Paper takes the layout of the PDF: the same words at the same places, painted through Qt's
// own engine.
TEST_F(PdfTest, PrintedPagesStandWhereThePdfPutsThem) {
    MemoryDriver memory;
    // Enough sales to give more than 100 words to compare.
    for (int place = 1; place <= 70; ++place) memory.append("tabela3.db", sale(place));
    const reports::ReportDefinition& report = *reports::findReport("resultado");
    const std::string pdf = written("resultado", memory);
    const std::string printed = outputPath("printed.pdf");
    {
        // The printer lives only in this block, so it is gone, and its file finished, before the
        // words are read back.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printed));
        // Set explicitly, because the printer's default may be another size and the positions
        // could then not agree.
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_EQ(reports::paintReport(printer, memory, report, kHeading, nullptr).outcome,
                  reports::Outcome::Written);
    }
    // Poppler reads the words in the order they were drawn: compare them by place.
    const auto byPlace = [](std::vector<PdfWord> words) {
        std::sort(words.begin(), words.end(), [](const PdfWord& first, const PdfWord& second) {
            // The bottoms are rounded so that words of one line, which may differ by a fraction,
            // count as equal and are ordered from left to right.
            return std::tuple(first.page, std::round(first.bottom), first.left) <
                   std::tuple(second.page, std::round(second.bottom), second.left);
        });
        return words;
    };
    const std::vector<PdfWord> ours = byPlace(pdfWords(pdf));
    const std::vector<PdfWord> qts = byPlace(pdfWords(printed));
    // The loop below uses one index for both lists, so they must have the same length.
    ASSERT_EQ(ours.size(), qts.size());
    // Two empty files would also agree; this makes sure that there was something to compare.
    ASSERT_GT(ours.size(), 100u);
    for (std::size_t index = 0; index < ours.size(); ++index) {
        // Stops at the first word that differs, since from there on the pairs would no longer
        // belong together.
        ASSERT_EQ(ours[index].text, qts[index].text) << index;
        EXPECT_EQ(ours[index].page, qts[index].page) << ours[index].text;
        // Compares the four sides in turn. The first pair is spelled out so that the compiler can
        // deduce the type of the list for the others.
        for (const auto& [mine, theirs] : {std::pair{ours[index].left, qts[index].left},
                                           {ours[index].top, qts[index].top},
                                           {ours[index].right, qts[index].right},
                                           {ours[index].bottom, qts[index].bottom}})
            EXPECT_NEAR(mine, theirs, 0.01) << ours[index].text << " on page " << ours[index].page;
    }
}

}  // namespace
