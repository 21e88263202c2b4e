// A save that posts three views as one unit of work: every row or none, and on a refusal the
// views hold what they held before, so that saving again stores everything once.

#include "data/unit_of_work.h"

#include <gtest/gtest.h>

#include "data_fixtures.h"
#include "engine/postgres/postgres_driver.h"
#include "support/server_proxy.h"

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
    // The save: a field written first, then the three posts as one; nothing of it for a save
    // stored before.
    void save() {
        data::UnitOfWork work({product.get(), stock.get(), acquisition.get()});
        if (work.storedBefore()) return;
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

// A save whose connection to the server is cut right at its commit, through a proxy.
class SaveInDoubt : public SaveAsOne {
protected:
    using Cut = test_store::ServerProxy::CommitCut;
    void SetUp() override {
        data::UnitOfWork::noticeHandler = [this](const std::string& notice) {
            notices.push_back(notice);
        };
        AliasTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        seed("tabela.db", {"Arroz"});
        proxy = std::make_unique<test_store::ServerProxy>();
        impatient = engine::postgres::openDriver(proxy->conninfo(), alias->place());
        for (Table* view : {product.get(), stock.get(), acquisition.get()}) view->open(*impatient);
    }
    void TearDown() override {
        SaveAsOne::TearDown();
        data::UnitOfWork::noticeHandler = nullptr;
    }
    // What the views show once the save is stored, as after a commit that went through.
    void expectShownAsStored() {
        EXPECT_EQ(product->state(), DataSetState::Browse);
        EXPECT_DOUBLE_EQ(product->fieldByName("C.U.").AsFloat(), 8.3);
        EXPECT_EQ(stock->state(), DataSetState::Browse);
        EXPECT_DOUBLE_EQ(stock->fieldByName("Quantidade").AsFloat(), 13);
        EXPECT_EQ(acquisition->state(), DataSetState::Browse);
        EXPECT_EQ(acquisition->fieldByName("Produto").AsString(), "Arroz");
        EXPECT_TRUE(acquisition->bookmark().has_value());
    }

    std::unique_ptr<test_store::ServerProxy> proxy;
    std::vector<std::string> notices;
};

TEST_P(SaveInDoubt, AServerThatAnswersAtOnceSaysWhatBecameOfTheSave) {
    for (const Cut cut : {Cut::Delivered, Cut::Lost}) {
        SCOPED_TRACE(cut == Cut::Delivered ? "the server got the commit" : "it did not");
        alias->otherProgram("", "DELETE FROM tabela2; DELETE FROM tabela4");
        alias->otherProgram("", "UPDATE tabela SET \"C.U.\" = NULL");
        prepare();
        proxy->cutAtNextCommit(cut, false);
        if (cut == Cut::Delivered) {
            save();  // stored: a save like any other
            expectShownAsStored();
        } else {
            EXPECT_NE(refusedSave().find("o servidor confirma que ela não foi gravada"),
                      std::string::npos);
            expectPendingAsPrepared();
            save();
        }
        expectStoredOnce();
        EXPECT_TRUE(notices.empty());
    }
}

TEST_P(SaveInDoubt, SavingAgainWhatALostConnectionLeftInDoubtNeverStoresItTwice) {
    for (const Cut cut : {Cut::Delivered, Cut::Lost}) {
        SCOPED_TRACE(cut == Cut::Delivered ? "the server got the commit" : "it did not");
        alias->otherProgram("", "DELETE FROM tabela2; DELETE FROM tabela4");
        alias->otherProgram("", "UPDATE tabela SET \"C.U.\" = NULL");
        notices.clear();
        prepare();
        proxy->cutAtNextCommit(cut, true);
        EXPECT_NE(refusedSave().find("não se sabe se ela foi gravada"), std::string::npos);
        expectPendingAsPrepared();
        // While the server stays away it cannot be known: nothing changes.
        EXPECT_NE(refusedSave().find("Ainda não se sabe"), std::string::npos);
        expectPendingAsPrepared();

        proxy->bringBack();
        // Either way the save goes on as after its commit, and the clerk is told which it was.
        save();
        expectShownAsStored();
        EXPECT_EQ(notices, std::vector<std::string>{
                               cut == Cut::Delivered
                                   ? "A gravação que a perda da conexão com o servidor deixou em "
                                     "dúvida já estava gravada: nada foi gravado de novo."
                                   : "A gravação que a perda da conexão com o servidor deixou em "
                                     "dúvida não tinha sido gravada: agora foi, uma vez só."});
        expectStoredOnce();
    }
}

TEST_P(SaveInDoubt, ANewRowBegunSinceIsANewSave) {
    prepare();
    proxy->cutAtNextCommit(Cut::Delivered, true);
    refusedSave();
    proxy->bringBack();
    // The clerk drops the rows and types them again: that is another save, stored as such.
    for (Table* view : {product.get(), stock.get(), acquisition.get()}) view->Cancel();
    prepare();
    save();
    EXPECT_EQ(stored("tabela4.db", "Quantidade"),
              (std::vector<std::string>{"3.000000", "3.000000"}));
    EXPECT_TRUE(notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Postgresql, SaveInDoubt,
                         testing::Values(test_store::DriverKind::Postgresql),
                         test_store::nameOfDriver);

}  // namespace
