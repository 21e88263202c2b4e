// A save that posts three views as one unit of work: every row or none, and on a refusal the
// views hold what they held before, so that saving again stores everything once.

#include "data/unit_of_work.h"

#include <gtest/gtest.h>

#include "data_fixtures.h"

namespace {

using data::DataSetState;
using data::Table;

class SaveAsOne : public data_test::AliasTest {
protected:
    void SetUp() override {
        AliasTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        seed("tabela.db", {"Arroz"});
        impatient = alias->open(std::chrono::milliseconds(50));
        for (Table* view : {product.get(), stock.get(), acquisition.get()}) view->open(*impatient);
    }
    void TearDown() override {
        for (Table* view : {product.get(), stock.get(), acquisition.get()})
            if (view->active()) view->close();
        AliasTest::TearDown();
    }

    // What a calculation leaves pending: the product's new cost, the stock row, the acquisition.
    void prepare() {
        product->Edit();
        product->fieldByName("C.U.").setAsFloat(8.3);
        stock->Insert();
        stock->fieldByName("Quantidade").setAsFloat(13);
        acquisition->Insert();
        acquisition->fieldByName("Quantidade").setAsFloat(3);
    }
    // The save: a field written first, then the three posts as one.
    void save() {
        data::UnitOfWork work({product.get(), stock.get(), acquisition.get()});
        acquisition->fieldByName("Produto").setAsString("Arroz");
        product->Post();
        stock->Post();
        acquisition->Post();
        work.commit();
    }
    void expectStoredOnce() {
        EXPECT_EQ(stored("tabela.db", "C.U."), std::vector<std::string>{"8.300000"});
        EXPECT_EQ(stored("tabela2.db", "Quantidade"), std::vector<std::string>{"13.000000"});
        EXPECT_EQ(stored("tabela4.db", "Produto"), std::vector<std::string>{"Arroz"});
    }
    void expectNothingStored() {
        EXPECT_EQ(stored("tabela.db", "C.U."), std::vector<std::string>{"<empty>"});
        EXPECT_TRUE(stored("tabela2.db", "Quantidade").empty());
        EXPECT_TRUE(stored("tabela4.db", "Produto").empty());
    }
    void expectPendingAsPrepared() {
        EXPECT_EQ(product->state(), DataSetState::Edit);
        EXPECT_DOUBLE_EQ(product->fieldByName("C.U.").AsFloat(), 8.3);
        EXPECT_EQ(stock->state(), DataSetState::Insert);
        EXPECT_DOUBLE_EQ(stock->fieldByName("Quantidade").AsFloat(), 13);
        EXPECT_EQ(acquisition->state(), DataSetState::Insert);
        EXPECT_EQ(acquisition->fieldByName("Produto").AsString(), "") << "the save's own write";
    }
    // The message of the error a save ends with.
    std::string refusedSave() {
        try {
            save();
        } catch (const std::exception& error) {
            return error.what();
        }
        ADD_FAILURE() << "the save was not refused";
        return "";
    }

    std::unique_ptr<engine::Driver> impatient;
    std::unique_ptr<Table> product = data_test::declaredView("Table8");
    std::unique_ptr<Table> stock = data_test::declaredView("Table4");
    std::unique_ptr<Table> acquisition = data_test::declaredView("Table2");
};

TEST_P(SaveAsOne, CommitStoresTheThreeRows) {
    prepare();
    save();
    expectStoredOnce();
    EXPECT_EQ(acquisition->state(), DataSetState::Browse);
    EXPECT_EQ(acquisition->fieldByName("Produto").AsString(), "Arroz");
}

TEST_P(SaveAsOne, ARefusalMidSaveStoresNothingAndKeepsThePendingRows) {
    // The third file refuses; the product row and the stock row were already posted.
    auto rule = alias->refuseNewRows("tabela4.db", "nota fiscal recusada");
    prepare();
    EXPECT_NE(refusedSave().find("nota fiscal recusada"), std::string::npos);
    // The other program takes its trigger away: a file holding it is refused at opening.
    rule.reset();
    expectNothingStored();
    expectPendingAsPrepared();

    save();
    expectStoredOnce();
}

TEST_P(SaveAsOne, ARefusedCommitStoresNothingAndKeepsThePendingRows) {
    prepare();
    auto refusal = alias->refuseCommits("tabela.db");
    EXPECT_EQ(refusedSave().rfind("Gravação não concluída, nada foi gravado: ", 0), 0u);
    refusal.reset();
    expectNothingStored();
    expectPendingAsPrepared();
    save();
    expectStoredOnce();
}

TEST_P(SaveAsOne, TypedTextOfAFieldTheSaveDidNotChangeOutlivesTheRefusal) {
    data::DataSource source(acquisition.get());
    data_test::RecordingLink quantityBox(source, acquisition->fieldByName("Quantidade"));
    auto rule = alias->refuseNewRows("tabela2.db", "saldo recusado");
    prepare();
    quantityBox.type("7");  // typed last, not yet written
    refusedSave();
    rule.reset();
    save();
    EXPECT_EQ(stored("tabela4.db", "Quantidade"), std::vector<std::string>{"7.000000"});
}

TEST_P(SaveAsOne, AfterAConflictMidSaveSavingAgainStoresTheClerksValue) {
    prepare();
    alias->otherProgram("tabela.db", "UPDATE tabela SET \"C.U.\" = 5, \"Valor\" = 12");
    EXPECT_EQ(refusedSave(),
              "Registro alterado por outro usuário em tabela.DB: campo \"C.U.\". O registro foi "
              "lido de novo com as suas alterações; gravar outra vez grava o seu valor");
    expectPendingAsPrepared();
    EXPECT_DOUBLE_EQ(product->fieldByName("Valor").AsFloat(), 12) << "read again";
    save();
    expectStoredOnce();
    EXPECT_EQ(stored("tabela.db", "Valor"), std::vector<std::string>{"12.000000"});
}

TEST_P(SaveAsOne, ViewsOnDifferentDriversOrClosedAreRefusedBeforeAnythingBegins) {
    auto other = data_test::declaredView("Table14");
    EXPECT_THROW(data::UnitOfWork({product.get(), other.get()}), data::ViewError);
    other->open(*driver);
    EXPECT_THROW(data::UnitOfWork({product.get(), other.get()}), data::ViewError);
    EXPECT_NO_THROW(impatient->beginWork()) << "no unit was left open";
    impatient->rollbackWork();
}

INSTANTIATE_TEST_SUITE_P(Drivers, SaveAsOne, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
