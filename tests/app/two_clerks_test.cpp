// Two clerks, each in a program of its own with the real window, saving acquisitions and sales
// of one product on one alias, on a directory of files and on a shared server. Each figures its
// save before the other's is stored, then they save one after the other or both at once: every
// save is stored once, each balance row moves the one before it by one save, and the product's
// latest balance is the start plus every stored movement. Registrations land where each clerk's
// view stood, whatever the other stored meanwhile.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/schema.h"
#include "program_alias.h"
#include "support/running_program.h"
#include "support/test_store.h"

namespace {

using test_support::RunningProgram;

constexpr int kRounds = 18;
constexpr double kStartQuantity = 1000000;
constexpr double kStartTotal = 10000000;

// One stored row: field name to value.
using Fields = std::map<std::string, engine::Value>;

double numberIn(const Fields& row, const char* field) {
    const engine::Value& value = row.at(field);
    return std::holds_alternative<double>(value) ? std::get<double>(value) : 0;
}

class TwoClerks : public testing::TestWithParam<test_store::DriverKind> {
protected:
    void SetUp() override {
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // A fresh alias with the one product and its first balance.
    void freshAlias() {
        driver_.reset();
        alias_ = std::make_unique<test_store::TestAlias>(GetParam());
        driver_ = alias_->open();
        for (const engine::TableSchema& schema : data::tableSchemas()) driver_->create(schema);
        store("tabela.db", {{"Nome", std::string("Casa Norte")},
                            {"Produtos", std::string("Arroz")},
                            {"Valor", 10.0},
                            {"C.U.", 10.0}});
        store("tabela2.db", {{"Data", std::string("01/01/2026")},
                             {"Produto", std::string("Arroz")},
                             {"Quantidade", kStartQuantity},
                             {"C.U.", 10.0},
                             {"Total", kStartTotal}});
    }

    void store(const std::string& fileName, const Fields& fields) {
        auto file = driver_->open(fileName);
        std::vector<engine::Value> values;
        for (const engine::ColumnSpec& column : file->columns()) {
            const auto found = fields.find(column.name);
            values.push_back(found == fields.end() ? engine::Value{} : found->second);
        }
        file->insert(std::nullopt, values);
    }

    // Every row of a file in its order.
    std::vector<Fields> rows(const std::string& fileName) {
        auto file = driver_->open(fileName);
        std::vector<Fields> all;
        std::optional<std::string> after;
        for (;;) {
            const auto batch = file->readForward(after, 256);
            for (const engine::Row& row : batch) {
                Fields fields;
                for (std::size_t column = 0; column < file->columns().size(); ++column)
                    fields[file->columns()[column].name] = row.values[column];
                all.push_back(std::move(fields));
            }
            if (batch.size() < 256) return all;
            after = batch.back().orderKey;
        }
    }

    // The alias as the clerk program names it.
    std::string aliasArgument() const {
        if (GetParam() == test_store::DriverKind::Sqlite) return alias_->place();
        return "postgresql:" + alias_->place();
    }

    // Two clerks, the first saving numbers 1 to kRounds, the second 101 to 100 + kRounds, in
    // rounds: both figure their save, then they save one after the other (either first), or
    // every third round both at once. Returns how many saves were refused and figured again.
    int runInTurns(const char* firstFlow, const char* secondFlow) {
        RunningProgram first(program_test::kClerk,
                             {firstFlow, aliasArgument(), "1", std::to_string(kRounds)});
        RunningProgram second(program_test::kClerk,
                              {secondFlow, aliasArgument(), "101", std::to_string(100 + kRounds)});
        const auto reaches = [](RunningProgram& clerk, const std::string& line) {
            const std::string wanted = line + "\n";
            return clerk.readUntil([&](const std::string& output) {
                return output.find(wanted) != std::string::npos ||
                       output.find("clerk:") != std::string::npos;
            }) && clerk.output().find(wanted) != std::string::npos;
        };
        for (int round = 1; round <= kRounds; ++round) {
            const std::string firstNumber = std::to_string(round);
            const std::string secondNumber = std::to_string(100 + round);
            EXPECT_TRUE(reaches(first, "figured " + firstNumber)) << first.output();
            EXPECT_TRUE(reaches(second, "figured " + secondNumber)) << second.output();
            if (HasFailure()) return 0;
            if (round % 3 == 0) {
                first.send("save");
                second.send("save");
                EXPECT_TRUE(reaches(first, "saved " + firstNumber)) << first.output();
                EXPECT_TRUE(reaches(second, "saved " + secondNumber)) << second.output();
            } else if (round % 2 == 0) {
                second.send("save");
                EXPECT_TRUE(reaches(second, "saved " + secondNumber)) << second.output();
                first.send("save");
                EXPECT_TRUE(reaches(first, "saved " + firstNumber)) << first.output();
            } else {
                first.send("save");
                EXPECT_TRUE(reaches(first, "saved " + firstNumber)) << first.output();
                second.send("save");
                EXPECT_TRUE(reaches(second, "saved " + secondNumber)) << second.output();
            }
            if (HasFailure()) return 0;
        }
        EXPECT_EQ(first.wait(), 0) << first.output();
        EXPECT_EQ(second.wait(), 0) << second.output();
        int refused = 0;
        for (const RunningProgram* clerk : {&first, &second})
            for (std::size_t at = clerk->output().find("refused: "); at != std::string::npos;
                 at = clerk->output().find("refused: ", at + 1))
                ++refused;
        return refused;
    }

    std::unique_ptr<test_store::TestAlias> alias_;
    std::unique_ptr<engine::Driver> driver_;
};

TEST_P(TwoClerks, SavesOfOneProductInTurnsAndAtOnceKeepItsBalance) {
    struct Pairing {
        const char* first;
        const char* second;
    };
    const Pairing pairings[] = {
        {"sales", "sales"}, {"acquisitions", "acquisitions"}, {"acquisitions", "sales"}};
    std::vector<long> numbers;  // every save's number, of both clerks
    for (int round = 1; round <= kRounds; ++round) {
        numbers.push_back(round);
        numbers.push_back(100 + round);
    }
    std::sort(numbers.begin(), numbers.end());
    for (const Pairing& pairing : pairings) {
        const std::string name = std::string(pairing.first) + " and " + pairing.second;
        SCOPED_TRACE(name);
        freshAlias();
        const int refused = runInTurns(pairing.first, pairing.second);
        ASSERT_FALSE(HasFailure());

        // Each save stored once: the acquisitions by their invoice number, the sales by their
        // quantity; and the movement each one made.
        std::vector<long> stored;
        std::vector<double> movedQuantities;
        double movedTotal = 0;
        for (const Fields& acquisition : rows("tabela4.db")) {
            stored.push_back(static_cast<long>(numberIn(acquisition, "Número")));
            movedQuantities.push_back(numberIn(acquisition, "Quantidade"));
            movedTotal += numberIn(acquisition, "Total");
        }
        for (const Fields& sale : rows("tabela3.db")) {
            stored.push_back(static_cast<long>(numberIn(sale, "Quantidade")));
            movedQuantities.push_back(-numberIn(sale, "Quantidade"));
            movedTotal -= numberIn(sale, "Total");
        }
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, numbers) << "every save stored once";

        // One balance row per save, newest first, each moving the one after it by one save.
        const std::vector<Fields> stock = rows("tabela2.db");
        ASSERT_EQ(stock.size(), numbers.size() + 1);
        std::vector<double> steps;
        for (std::size_t row = 0; row + 1 < stock.size(); ++row)
            steps.push_back(numberIn(stock[row], "Quantidade") -
                            numberIn(stock[row + 1], "Quantidade"));
        std::sort(steps.begin(), steps.end());
        std::sort(movedQuantities.begin(), movedQuantities.end());
        EXPECT_EQ(steps, movedQuantities) << "a balance row computed from a stale balance";
        double movedQuantity = 0;
        for (double quantity : movedQuantities) movedQuantity += quantity;
        EXPECT_EQ(numberIn(stock.front(), "Quantidade"), kStartQuantity + movedQuantity);
        EXPECT_NEAR(numberIn(stock.front(), "Total"), kStartTotal + movedTotal, 1e-6);
        std::printf("two clerks (%s, %s): %d rounds, %d saves refused and saved again\n",
                    test_store::driverName(GetParam()).c_str(), name.c_str(), kRounds, refused);
    }
}

TEST_P(TwoClerks, EachRegistrationLandsBeforeTheRowItsClerksViewStoodOn) {
    freshAlias();
    runInTurns("registrations", "registrations");
    ASSERT_FALSE(HasFailure());
    std::map<std::string, std::size_t> place;
    const std::vector<Fields> products = rows("tabela.db");
    for (std::size_t row = 0; row < products.size(); ++row)
        place[std::get<std::string>(products[row].at("Nome"))] = row;
    ASSERT_EQ(products.size(), 1u + 2 * kRounds);
    for (const int firstNumber : {1, 101}) {
        // The first registration of each stands before the product both views stood on.
        EXPECT_LT(place.at("Fornecedor " + std::to_string(firstNumber)), place.at("Casa Norte"));
        for (int number = firstNumber + 1; number < firstNumber + kRounds; ++number)
            EXPECT_EQ(place.at("Fornecedor " + std::to_string(number)) + 1,
                      place.at("Fornecedor " + std::to_string(number - 1)))
                << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TwoClerks, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
