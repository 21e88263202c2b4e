// Filtered views through OnFilterRecord, and two views changing the same rows.

#include <gtest/gtest.h>

#include <functional>

#include "data/errors.h"
#include "data/table.h"
#include "data_fixtures.h"
#include "engine/postgres/postgres_driver.h"
#include "support/server_proxy.h"

namespace {

using data::DataSetState;
using data::Table;

class FilteredView : public data_test::AliasTest {
protected:
    void SetUp() override {
        AliasTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        seed("tabela.db", {"Arroz", "Feijão", "BARRA", "Sal", "Farinha"});
        products->open(*driver);
        // Rows whose name holds the search text, as the product search asks.
        products->OnFilterRecord = [this](Table& view, bool& accept) {
            ++offered;
            seen.push_back(view.fieldByName("Produtos").AsString());
            accept = view.fieldByName("Produtos").AsString().find(search) != std::string::npos;
        };
    }
    void TearDown() override {
        Table::filterErrorHandler = nullptr;
        AliasTest::TearDown();
    }
    std::string product() const { return products->fieldByName("Produtos").AsString(); }
    std::vector<std::string> reachable() {
        std::vector<std::string> names;
        products->First();
        while (!products->isEmpty()) {
            names.push_back(product());
            products->Next();
            if (products->Eof()) break;
        }
        return names;
    }

    std::unique_ptr<Table> products = data_test::declaredView("Table8");
    std::string search = "o";  // Arroz and Feijão
    int offered = 0;
    std::vector<std::string> seen;
};

TEST_P(FilteredView, OffersOnlyWhileFilteredAndPassesOverRefusedRows) {
    EXPECT_EQ(reachable(),
              (std::vector<std::string>{"Arroz", "Feijão", "BARRA", "Sal", "Farinha"}));
    EXPECT_EQ(offered, 0);
    products->setFiltered(true);
    EXPECT_TRUE(products->Filtered());
    EXPECT_EQ(product(), "Arroz");
    EXPECT_TRUE(products->Bof());
    EXPECT_EQ(reachable(), (std::vector<std::string>{"Arroz", "Feijão"}));
    search = "BAR";
    products->Refresh();
    EXPECT_EQ(reachable(), (std::vector<std::string>{"BARRA"}));
    products->Next();
    EXPECT_TRUE(products->Eof());
    EXPECT_EQ(product(), "BARRA");
    products->setFiltered(false);
    EXPECT_EQ(reachable().size(), 5u);
}

TEST_P(FilteredView, FieldsReadTheCandidateRowDuringTheHandler) {
    products->Next();  // Feijão is current
    products->setFiltered(true);
    EXPECT_EQ(seen.front(), "Arroz");
    EXPECT_EQ(product(), "Arroz");
    seen.clear();
    search = "Sal";
    products->Refresh();
    // The view asked about Arroz again and then about the rows after it, not about its current.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Arroz");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Sal"), seen.end());
    EXPECT_EQ(product(), "Sal");
}

TEST_P(FilteredView, RefreshFallsBackToTheFollowingElseThePrecedingAcceptedRow) {
    products->setFiltered(true);
    products->Next();  // Feijão
    search = "S";      // only Sal passes, after Feijão
    products->Refresh();
    EXPECT_EQ(product(), "Sal");
    search = "BAR";  // only BARRA passes, before Sal
    products->Refresh();
    EXPECT_EQ(product(), "BARRA");
    search = "nothing";
    products->Refresh();
    EXPECT_TRUE(products->isEmpty());
    EXPECT_TRUE(products->Bof() && products->Eof());
    EXPECT_EQ(product(), "");
}

TEST_P(FilteredView, FilterAcceptingNoRowMakesEditBeginANewRow) {
    search = "";
    products->OnFilterRecord = [this](Table& view, bool& accept) {
        accept = !search.empty() &&
                 view.fieldByName("Produtos").AsString().find(search) != std::string::npos;
    };
    products->setFiltered(true);
    EXPECT_TRUE(products->isEmpty());
    products->Edit();
    EXPECT_EQ(products->state(), DataSetState::Insert);
    // The new row is the view's own until posted; once stored and refused, it is passed over.
    products->fieldByName("Produtos").setAsString("Milho");
    EXPECT_EQ(product(), "Milho");
    products->Post();
    EXPECT_TRUE(products->isEmpty());
    EXPECT_EQ(stored("tabela.db", "Produtos").size(), 6u);
}

TEST_P(FilteredView, SettingTheSameValueSettlesAndMovesToTheFirstAcceptedRow) {
    products->setFiltered(true);
    products->Next();
    EXPECT_EQ(product(), "Feijão");
    products->Edit();
    products->fieldByName("Valor").setAsFloat(2.5);
    products->setFiltered(true);
    EXPECT_EQ(products->state(), DataSetState::Browse);
    EXPECT_EQ(product(), "Arroz");
    EXPECT_EQ(stored("tabela.db", "Valor")[1], "2.500000");
}

TEST_P(FilteredView, HandlerFailureIsReportedAndTheFlagStandsAsItWas) {
    std::vector<std::string> reported;
    Table::filterErrorHandler = [&](const std::exception& error) {
        reported.push_back(error.what());
    };
    products->OnFilterRecord = [](Table& view, bool& accept) {
        const std::string name = view.fieldByName("Produtos").AsString();
        if (name == "Feijão") {
            accept = false;
            throw std::runtime_error("refused after clearing the flag");
        }
        if (name == "Sal") throw std::runtime_error("refused before touching the flag");
    };
    products->setFiltered(true);
    EXPECT_EQ(reachable(), (std::vector<std::string>{"Arroz", "BARRA", "Sal", "Farinha"}));
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported[0], "refused after clearing the flag");
    EXPECT_EQ(reported[1], "refused before touching the flag");
}

TEST_P(FilteredView, TheStoreLetsThroughWhatThePredicateAcceptsAndTheHandlerDecides) {
    // The handler accepts names holding "o": Arroz and Feijão.
    const data::Field& name = products->fieldByName("Produtos");
    struct Case {
        const char* name;
        std::function<engine::RowFilter()> predicate;
        std::vector<std::string> reachable;
        std::vector<std::string> neverOffered;
    };
    const Case cases[] = {
        {"none declared", nullptr, {"Arroz", "Feijão"}, {}},
        {"everything", data::acceptEverything, {"Arroz", "Feijão"}, {}},
        // "a" folded: Feijão holds only "ã", so the store keeps it from the handler.
        {"containing a",
         [&] { return data::acceptContainingFolded(name, "a"); },
         {"Arroz"},
         {"Feijão"}},
        {"nothing", data::acceptNothing, {}, {"Arroz", "Feijão", "BARRA", "Sal", "Farinha"}},
        {"one that fails",
         []() -> engine::RowFilter { throw std::runtime_error("no predicate"); },
         {"Arroz", "Feijão"},
         {}},
    };
    std::vector<std::string> reported;
    Table::filterErrorHandler = [&](const std::exception& error) {
        reported.push_back(error.what());
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        products->setFiltered(false);
        products->filterPredicate = testCase.predicate;
        seen.clear();
        products->setFiltered(true);
        EXPECT_EQ(reachable(), testCase.reachable);
        for (const std::string& refused : testCase.neverOffered)
            EXPECT_EQ(std::count(seen.begin(), seen.end(), refused), 0) << refused;
    }
    EXPECT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), "no predicate");
}

TEST_P(FilteredView, ReadsForwardPastManyRefusedRows) {
    std::vector<std::string> filler(120, "x");
    filler[90] = "wanted";
    seed("tabela.db", filler);
    search = "wanted";
    products->setFiltered(true);
    EXPECT_EQ(product(), "wanted");
    products->Next();
    EXPECT_TRUE(products->Eof());
    products->Prior();
    EXPECT_TRUE(products->Bof());
    products->Last();
    EXPECT_EQ(product(), "wanted");
}

TEST_P(FilteredView, AGridFindsItsPlaceAgainAmongTheRowsAcceptedNow) {
    seed("tabela.db", {"arroz!", "Sal grosso", "ARROZ", "sal!", "Arroz doce", "Açúcar", "Sal fino",
                       "arroz", "Feijão preto", "Sal"});
    // The store lets through the names holding the text folded; the handler keeps those that
    // hold it as typed and bear no "!", so the store hands the view rows that it refuses.
    const data::Field& name = products->fieldByName("Produtos");
    products->filterPredicate = [&] {
        return search.empty() ? data::acceptEverything()
                              : data::acceptContainingFolded(name, search);
    };
    products->OnFilterRecord = [this](Table& view, bool& accept) {
        const std::string text = view.fieldByName("Produtos").AsString();
        accept = text.find(search) != std::string::npos && text.find('!') == std::string::npos;
    };
    constexpr std::size_t kRows = 3;
    products->setBufferCount(kRows);
    struct Case {
        const char* search;
        int moves;     // from the first row shown while the search box was empty
        bool removed;  // by another program before the refresh
    };
    const Case cases[] = {
        // Read two at a time after Arroz, the store's rows end with one that the handler takes.
        {"Arr", 0, false}, {"Sal", 0, false},   {"Sal", 5, false},   {"rroz", 3, false},
        {"rroz", 7, true}, {"Arroz", 9, false}, {"zz", 4, false},    {"Sal", 10, true},
        {"a", 2, false},   {"", 6, true},       {"Feij", 11, false}, {"Sal", 1, true},

    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.search) + " after " + std::to_string(testCase.moves) +
                     (testCase.removed ? " moves, the row removed" : " moves"));
        search = "";
        products->setFiltered(true);
        for (int move = 0; move < testCase.moves; ++move) products->Next();
        const std::size_t screenRow = std::min<std::size_t>(testCase.moves, kRows - 1);
        std::vector<std::string> names = stored("tabela.db", "Produtos");
        const auto current = std::find(names.begin(), names.end(), product()) - names.begin();
        if (testCase.removed) {
            auto file = driver->open("tabela.db");
            const auto& columns = file->columns();
            const auto column =
                std::find_if(columns.begin(), columns.end(),
                             [](const auto& declared) { return declared.name == "Produtos"; });
            file->remove(file->findForward(std::nullopt, column - columns.begin(), product())->id);
        }
        search = testCase.search;
        products->Refresh();
        // The row stays current while it passes, else the next passing row, else the previous
        // one; above it as many passing rows as the grid showed, filled from above at the end.
        std::vector<std::size_t> passing;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!(testCase.removed && i == static_cast<std::size_t>(current)) &&
                names[i].find(search) != std::string::npos &&
                names[i].find('!') == std::string::npos)
                passing.push_back(i);
        std::vector<std::string> window;
        std::size_t active = 0;
        if (!passing.empty()) {
            auto at =
                std::lower_bound(passing.begin(), passing.end(), static_cast<std::size_t>(current));
            if (at == passing.end()) --at;
            const std::size_t place = static_cast<std::size_t>(at - passing.begin());
            std::size_t earlier = std::min({screenRow, kRows - 1, place});
            const std::size_t later = std::min(kRows - 1 - earlier, passing.size() - place - 1);
            earlier = std::min(place, kRows - 1 - later);
            for (std::size_t i = place - earlier; i <= place + later; ++i)
                window.push_back(names[passing[i]]);
            active = earlier;
        }
        std::vector<std::string> shown;
        for (std::size_t record = 0; record < products->recordCount(); ++record)
            shown.push_back(name.displayTextAt(record));
        EXPECT_EQ(shown, window);
        EXPECT_EQ(products->activeRecord(), active);
        EXPECT_EQ(products->isEmpty(), window.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Two views over one file

class TwoViews : public data_test::AliasTest {
protected:
    void SetUp() override {
        AliasTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        seed("tabela2.db", {"A", "B"});
        first->open(*driver);
        second->open(*driver);
    }
    // Empties the stock file, stores `products` and puts both views on the first row again.
    void freshFile(const std::vector<std::string>& products) {
        auto file = driver->open("tabela2.db");
        for (auto rows = file->readForward(std::nullopt, 100); !rows.empty();
             rows = file->readForward(std::nullopt, 100))
            for (const engine::Row& row : rows) file->remove(row.id);
        seed("tabela2.db", products);
        first->First();
        second->First();
    }
    std::unique_ptr<Table> first = data_test::declaredView("Table14");
    std::unique_ptr<Table> second = data_test::declaredView("Table15");
    data::Field& firstQuantity = first->fieldByName("Quantidade");
    data::Field& secondQuantity = second->fieldByName("Quantidade");
    data::Field& secondTotal = second->fieldByName("Total");
};

// Who changes or removes a row under another view's edit: a view of this same program, another
// copy of the program on the same alias (another clerk), or another program writing the table.
enum class Who { AnotherView, AnotherClerk, AnotherProgram };
struct Meddler {
    const char* name;
    Who who;
    const char* named;  // how the refusal names who did it
};
const Meddler kMeddlers[] = {
    {"another view", Who::AnotherView, "outra tela deste programa"},
    {"another clerk", Who::AnotherClerk, "outro usuário"},
    {"another program", Who::AnotherProgram, "outro usuário"},
};

class RefusedPost : public TwoViews {
protected:
    // Gives row "A" the quantity 10 and the total 77, as `meddler` does it.
    void changeRowA(const Meddler& meddler) {
        if (meddler.who == Who::AnotherProgram) {
            alias->otherProgram("tabela2.db",
                                "UPDATE tabela2 SET \"Quantidade\" = 10, \"Total\" = 77 WHERE "
                                "\"Produto\" = 'A'");
            return;
        }
        Table& view = meddler.who == Who::AnotherView ? *first : *anotherClerksView();
        view.First();
        view.Edit();
        view.fieldByName("Quantidade").setAsFloat(10);
        view.fieldByName("Total").setAsFloat(77);
        view.Post();
    }
    void removeRowA(const Meddler& meddler) {
        if (meddler.who == Who::AnotherProgram) {
            alias->otherProgram("tabela2.db", "DELETE FROM tabela2 WHERE \"Produto\" = 'A'");
            return;
        }
        Table& view = meddler.who == Who::AnotherView ? *first : *anotherClerksView();
        view.First();
        view.Delete();
    }
    // The stock view of the program that another clerk runs on the same alias.
    Table* anotherClerksView() {
        if (!otherDriver) {
            otherDriver = alias->open();
            otherView->open(*otherDriver);
        }
        return otherView.get();
    }
    std::unique_ptr<engine::Driver> otherDriver;
    std::unique_ptr<Table> otherView = data_test::declaredView("Table15");
    // The refusal of `operation`, which must be an engine error of `kind`.
    static std::string refusal(const std::function<void()>& operation, engine::ErrorKind kind) {
        try {
            operation();
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
            return error.what();
        }
        ADD_FAILURE() << "nothing was refused";
        return "";
    }
};

TEST_P(RefusedPost, AChangedRowIsReadAgainUnderTheClerksChangeSoThatPostingAgainWorks) {
    for (const Meddler& meddler : kMeddlers) {
        SCOPED_TRACE(meddler.name);
        second->First();
        second->Edit();
        secondQuantity.setAsFloat(20);
        changeRowA(meddler);
        const std::string message = refusal([&] { second->Post(); }, engine::ErrorKind::Conflict);
        EXPECT_EQ(message, std::string("Registro alterado por ") + meddler.named +
                               " em tabela2.DB: campo \"Quantidade\". O registro foi lido de novo "
                               "com as suas alterações; gravar outra vez grava o seu valor");
        // Nothing was written; the clerk's change stays, the other field shows the stored value.
        EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "10.000000");
        EXPECT_EQ(second->state(), DataSetState::Edit);
        EXPECT_DOUBLE_EQ(secondQuantity.AsFloat(), 20);
        EXPECT_DOUBLE_EQ(secondTotal.AsFloat(), 77);
        // A move settles the row again, and now it is stored.
        second->Next();
        EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "20.000000");
        EXPECT_EQ(stored("tabela2.db", "Total").front(), "77.000000");
        EXPECT_EQ(second->fieldByName("Produto").AsString(), "B");
    }
}

TEST_P(RefusedPost, ARemovedRowDropsTheEditAndTheViewMovesToTheNearestRow) {
    for (const Meddler& meddler : kMeddlers) {
        SCOPED_TRACE(meddler.name);
        freshFile({"A", "B"});
        second->Edit();
        secondQuantity.setAsFloat(20);
        removeRowA(meddler);
        EXPECT_EQ(refusal([&] { second->Post(); }, engine::ErrorKind::RowGone),
                  std::string("Registro removido por ") + meddler.named +
                      " em tabela2.DB; a alteração não foi gravada");
        EXPECT_EQ(second->state(), DataSetState::Browse);
        EXPECT_EQ(second->fieldByName("Produto").AsString(), "B");
        EXPECT_EQ(stored("tabela2.db", "Produto"), std::vector<std::string>{"B"})
            << "nothing is stored again in the removed row's place";

        // An edit begun on a row removed meanwhile is refused the same way.
        freshFile({"A", "B"});
        removeRowA(meddler);
        EXPECT_EQ(refusal([&] { second->Edit(); }, engine::ErrorKind::RowGone),
                  std::string("Registro removido por ") + meddler.named + " em tabela2.DB");
        EXPECT_EQ(second->state(), DataSetState::Browse);
        EXPECT_EQ(second->fieldByName("Produto").AsString(), "B");
    }
}

TEST_P(TwoViews, ChangesToDifferentFieldsBothReachTheFile) {
    // The other view is one of this program, or one of another clerk's on the same alias.
    auto otherDriver = alias->open();
    auto otherClerks = data_test::declaredView("Table14");
    otherClerks->open(*otherDriver);
    for (Table* other : {first.get(), otherClerks.get()}) {
        SCOPED_TRACE(other == first.get() ? "another view" : "another clerk");
        freshFile({"A", "B"});
        other->First();
        other->Edit();
        second->Edit();
        other->fieldByName("Quantidade").setAsFloat(10);
        secondTotal.setAsFloat(99.5);
        other->Post();
        second->Post();
        EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "10.000000");
        EXPECT_EQ(stored("tabela2.db", "Total").front(), "99.500000");
        EXPECT_DOUBLE_EQ(secondQuantity.AsFloat(), 10);  // the stored row is read back
    }
}

TEST_P(TwoViews, UnchangedEditOfAStillExistingRowStoresNothing) {
    second->Edit();
    firstQuantity.table().Edit();
    firstQuantity.setAsFloat(7);
    first->Post();
    second->Post();  // nothing written: nothing to refuse
    EXPECT_EQ(second->state(), DataSetState::Browse);
    EXPECT_DOUBLE_EQ(secondQuantity.AsFloat(), 7);
}

// ---------------------------------------------------------------------------------------------
// Locating a row by a text field (the stock searches)

class LocateForward : public data_test::AliasTest {
protected:
    void SetUp() override {
        AliasTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        seed("tabela2.db", {"Arroz", "Sal", "Feijão", "Sal", "Milho"});
        view->open(*driver);
    }
    std::unique_ptr<Table> view = data_test::declaredView("Table14");
    data::Field& produto = view->fieldByName("Produto");
    data::Field& quantidade = view->fieldByName("Quantidade");
};

TEST_P(LocateForward, StopsWhereStepwiseNextWouldStop) {
    EXPECT_TRUE(view->locateForward(produto, "Sal"));
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 2);
    EXPECT_TRUE(view->locateForward(produto, "Sal"));  // the current row counts
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 2);
    view->Next();
    EXPECT_TRUE(view->locateForward(produto, "Sal"));
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 4);
    EXPECT_FALSE(view->locateForward(produto, "sal"));  // exact: case counts
    EXPECT_EQ(produto.AsString(), "Milho");
    EXPECT_FALSE(view->Eof());
}

TEST_P(LocateForward, FilteredViewOffersEachRowToItsHandler) {
    view->OnFilterRecord = [](Table& table, bool& accept) {
        accept = table.fieldByName("Quantidade").AsFloat() != 2;
    };
    view->setFiltered(true);
    EXPECT_TRUE(view->locateForward(produto, "Sal"));
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 4);
}

// A product search on a shared server: each change of the text is one exchange with it, the row
// read again and the rows on both sides of it together.
class ServerSearch : public FilteredView {};

TEST_P(ServerSearch, EachChangeOfTheTextFindsTheRowAgainInOneRoundTrip) {
    std::vector<std::string> names;
    for (int count = 0; count < 1200; ++count) names.push_back("Produto " + std::to_string(count));
    names.push_back("Proxima caixa");
    seed("tabela.db", names);
    test_store::ServerProxy proxy;
    auto viaProxy = engine::postgres::openDriver(proxy.conninfo(), alias->place());
    products->close();
    products->open(*viaProxy);
    const data::Field& name = products->fieldByName("Produtos");
    products->filterPredicate = [&] { return data::acceptContainingFolded(name, search); };
    products->OnFilterRecord = [this](Table& view, bool& accept) {
        const auto folded = [](std::string text) {
            for (char& character : text)
                if (character >= 'a' && character <= 'z')
                    character = static_cast<char>(character - 32);
            return text;
        };
        accept = !search.empty() &&
                 folded(view.fieldByName("Produtos").AsString()).find(folded(search)) !=
                     std::string::npos;
    };
    struct Case {
        const char* from;
        const char* to;
        std::size_t rows;     // that the view shows
        const char* current;  // after the change; empty when no row passes
    };
    const Case cases[] = {
        {"Pro", "Prox", 1, "Proxima caixa"},  // among the trigram index's few candidates
        {"Pro", "Proz", 1, ""},               // none passes: forward and backward, both in vain
        {"O", "OX", 1, "Proxima caixa"},      // too short for the trigram index
        {"", "x", 1, "Proxima caixa"},        // from an empty view
        {"R", "RO", 1, "Arroz"},              // the row still passes
        {"Pro", "Prox", 3, "Proxima caixa"},  // a grid reads the rows around it too
        {"rod", "o", 3, "Produto 0"},         // many pass
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.from) + " to " + testCase.to + " in " +
                     std::to_string(testCase.rows) + " rows");
        products->setBufferCount(testCase.rows);
        search = testCase.from;
        products->setFiltered(true);
        const long before = proxy.roundTrips();
        search = testCase.to;
        products->Refresh();
        EXPECT_EQ(proxy.roundTrips() - before, 1);
        EXPECT_EQ(product(), testCase.current);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FilteredView, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Postgresql, ServerSearch,
                         testing::Values(test_store::DriverKind::Postgresql),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Drivers, TwoViews, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Drivers, RefusedPost, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Drivers, LocateForward, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
