#pragma once

// The cases of a row filter's agreement with its meaning read row by row: names that tell the
// folding apart, texts to look for in them, and what a store must return for each.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/driver.h"

namespace engine_test::filter_cases {

using engine::ColumnKind;
using engine::Row;
using engine::RowFilter;
using engine::TableFile;
using engine::Value;
using Key = std::optional<std::string>;

constexpr std::size_t kName = 0;
constexpr std::size_t kCode = 1;
constexpr std::size_t kCost = 2;

inline engine::TableSchema productSchema(bool withLookups) {
    engine::TableSchema schema{"tabela.db",
                               {{"Produtos", ColumnKind::Text, 30},
                                {"Codigo", ColumnKind::Text, 7},
                                {"C.U.", ColumnKind::Money, 0}}};
    if (withLookups) schema.lookups = {{"Produtos", engine::TextLookup::Contains}};
    return schema;
}

inline std::vector<Value> product(const std::optional<std::string>& name) {
    return {name ? Value(*name) : Value{}, std::string("C1"), 1.0};
}

inline RowFilter containing(const std::string& text) {
    return {RowFilter::Kind::ContainsFolded, kName, text};
}

// Names that tell folding apart: capitals, accents, blanks, quotes and the characters that
// patterns of SQL give a meaning; random ones from the same pieces; many alike, so that a common
// text has more candidates than the trigram index looks among.
inline std::vector<std::optional<std::string>> names() {
    std::vector<std::optional<std::string>> names = {"Arroz",
                                                     "BARRA",
                                                     "Feijão",
                                                     "Ração",
                                                     "ação",
                                                     "AÇÃO",
                                                     "",
                                                     "x",
                                                     "Café",
                                                     "café",
                                                     "CAFÉ",
                                                     "a\"b",
                                                     "100% algodão",
                                                     "a_b*c?d",
                                                     "[abc]",
                                                     "Óleo 1l",
                                                     "ÇÃO",
                                                     "arroz  do",
                                                     "ZZZ",
                                                     "zzzz",
                                                     std::nullopt,
                                                     "\"\"\"",
                                                     "ãã",
                                                     "aã",
                                                     "Ãa",
                                                     " a ",
                                                     "Arroz e feijão",
                                                     std::string("ar\0roz", 6),
                                                     "\x01\x01\x01\x01"};
    const std::vector<std::string> pieces = {"a", "A", "ã", "Ã",  "ç", "Ç", "o", "O",
                                             "r", " ", "%", "\"", "é", "z", "Z", "_"};
    std::mt19937 random(20261221);
    for (int count = 0; count < 150; ++count) {
        std::string name;
        const int length = std::uniform_int_distribution<int>(0, 9)(random);
        for (int i = 0; i < length; ++i)
            name +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        names.push_back(name);
    }
    for (int count = 0; count < 1100; ++count) names.push_back("Produto " + std::to_string(count));
    return names;
}

// Texts to look for: fixed ones, and pieces of the names (so that most are found somewhere).
inline std::vector<std::string> searchTexts(const std::vector<std::optional<std::string>>& stored) {
    std::vector<std::string> texts = {
        "arr", "ção", "ÇÃO", "AÇÃO", "a", "A", "ã", "", "\"", "%", "_", "*", "[abc]", "o d", "pro",
        "PRODUTO 10", "zz", "ZZZZZ", " ", "Arroz e feijão com farinha de mandioca",
        // Bytes that a query of the trigram index cannot hold, or that are no letters at all.
        std::string("ar\0ro", 5), std::string("\0\0\0", 3), "\x01\x01\x01",
        // One or two characters: held by one name, by none, by most; letters whose folding
        // matters; bytes that are no whole character; the zero byte.
        "x", "1l", "É", "q", "qw", "Ç", "ç", "o ", "PR", "\xC3", "\xA7", "\x87\xC3",
        std::string("\0", 1), std::string("r\0", 2), "\x01",
        // The same pair of bytes twice in one text.
        "ãã", "aa", "ZZZ", "\"\"\""};
    std::mt19937 random(7);
    for (int count = 0; count < 60; ++count) {
        const std::string name =
            stored[std::uniform_int_distribution<std::size_t>(0, 180)(random)].value_or("");
        if (name.empty()) continue;
        const std::size_t start =
            std::uniform_int_distribution<std::size_t>(0, name.size() - 1)(random);
        const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 5)(random);
        texts.push_back(name.substr(start, length));  // may cut a character: bytes still compare
    }
    return texts;
}

// Every row in order, read as a view reads them.
inline std::vector<Row> allRows(TableFile& file) {
    std::vector<Row> rows;
    Key after;
    for (;;) {
        auto window = file.readForward(after, 500);
        for (Row& row : window) rows.push_back(std::move(row));
        if (window.size() < 500) return rows;
        after = rows.back().orderKey;
    }
}

inline std::vector<std::int64_t> idsOf(const std::vector<Row>& rows) {
    std::vector<std::int64_t> ids;
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

// What the store must return: the rows the filter accepts, read one by one, from a boundary on.
inline std::vector<std::int64_t> expected(const std::vector<Row>& all, const RowFilter& filter,
                                          const Key& boundary, std::size_t limit, bool forward) {
    std::vector<std::int64_t> ids;
    const auto keep = [&](const Row& row) {
        if (ids.size() >= limit || !engine::accepts(filter, row)) return;
        if (boundary && (forward ? !(*boundary < row.orderKey) : !(row.orderKey < *boundary)))
            return;
        ids.push_back(row.id);
    };
    if (forward)
        for (const Row& row : all) keep(row);
    else
        for (auto row = all.rbegin(); row != all.rend(); ++row) keep(*row);
    return ids;
}

// Every one of `texts`, from no boundary and from rows along the file, forward and backward, with
// a limit of one row and of many: the store returns what the reference returns.
inline void expectAgreementOn(TableFile& file, const std::vector<std::string>& texts,
                              const std::string& variant) {
    const std::vector<Row> all = allRows(file);
    std::vector<Key> boundaries = {std::nullopt};
    for (std::size_t place : {std::size_t(0), std::size_t(13), std::size_t(170), all.size() - 1})
        boundaries.push_back(all[place].orderKey);
    for (const std::string& text : texts) {
        for (const Key& boundary : boundaries) {
            for (const std::size_t limit : {std::size_t(1), std::size_t(40)}) {
                const RowFilter filter = containing(text);
                SCOPED_TRACE(variant + " text \"" + text + "\" limit " + std::to_string(limit) +
                             " from " + boundary.value_or("the end"));
                EXPECT_EQ(idsOf(file.readForwardFiltered(boundary, limit, filter)),
                          expected(all, filter, boundary, limit, true));
                EXPECT_EQ(idsOf(file.readBackwardFiltered(boundary, limit, filter)),
                          expected(all, filter, boundary, limit, false));
            }
        }
    }
}

// The same for every text of `stored`'s search texts.
inline void expectAgreement(TableFile& file, const std::vector<std::optional<std::string>>& stored,
                            const std::string& variant) {
    expectAgreementOn(file, searchTexts(stored), variant);
}

}  // namespace engine_test::filter_cases
