// NF-e files dropped on the acquisition tab of the real window: the dialog lists the items as
// they will be stored, "Cancelar" stores nothing, "Gravar" stores each invoice once, and the
// grids and the product search show the new rows.

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include "data/data_fixtures.h"
#include "import/nfe_files.h"
#include "purchasing/purchasing_fixture.h"
#include "ui/review_dialog.h"

namespace {

namespace fs = std::filesystem;

class NfeDrop : public PurchasingTest {
protected:
    void SetUp() override {
        PurchasingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Casa Norte's rice is registered with a balance of 10 units worth 200.
        storeRow("tabela.db", {{"Nome", text("Casa Norte")},
                               {"CNPJ", number(4252011000110.0)},
                               {"Produtos", text("Arroz Tipo 1 5kg")},
                               {"Codigo", text("ARZ01")},
                               {"Valor", number(24)}});
        storeBalance("Arroz Tipo 1 5kg", 10, 200);
        invoice.items = {
            {"ARZ01", "Arroz Tipo 1 5kg", "UN", "12", "25", "300.00",
             nfe_test::icms00("300.00", "18.00", "54.00")},
            {"FEJ02", "Feijão Carioca 1kg", "KG", "7.5", "8.4", "63.00",
             nfe_test::icms20("33.33", "42.00", "18.00", "7.56")},
        };
        invoice.icmsTotal = "61.56";
        entry = invoice;
        entry.number = "1301";
        entry.operation = "0";
        files = {invoice.writeTo(fs::path(home.path()) / "nota-1234.xml"),
                 entry.writeTo(fs::path(home.path()) / "nota-1301.xml")};
        openForm();
        showAcquisitionTab();
    }

    // Drags the files over the tab and drops them, as a file manager does.
    void drop() {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& file : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(file));
        data.setUrls(urls);
        QWidget* page = form->AquisicaoPage;
        const QPointF where(page->width() / 2.0, page->height() - 10.0);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the tab takes NF-e files";
        QDropEvent dropped(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &dropped);
        ASSERT_TRUE(dropped.isAccepted());
        QCoreApplication::processEvents();
    }

    data_test::TemporaryDirectory home;
    nfe_test::TestInvoice invoice, entry;
    std::vector<std::string> files;
};

TEST_F(NfeDrop, TheDialogListsTheItemsCancelStoresNothingAndGravarStoresOnce) {
    const std::size_t products = storedRows("tabela.db").size();
    // 1. Cancelar: the list, nothing stored.
    drop();
    ASSERT_EQ(dialogs().reviews().size(), 1u);
    const ui::Review listed = dialogs().reviews()[0];
    EXPECT_EQ(listed.accept, "Gravar");
    ASSERT_EQ(listed.rows.size(), 2u);
    EXPECT_EQ(listed.rows[0],
              (std::vector<std::string>{"nota-1234.xml", "1234 de 31/05/2024", "1",
                                        "Casa Norte Distribuidora Ltda", "Arroz Tipo 1 5kg", "12",
                                        "R$ 300,00", "R$ 54,00", "R$ 20,50", "R$ 246,00",
                                        "22 / R$ 446,00"}));
    EXPECT_EQ(listed.rows[1][4], "Feijão Carioca 1kg (novo)");
    EXPECT_EQ(listed.rows[1][8], "R$ 7,39");
    EXPECT_NE(listed.text.find("nota-1301.xml: é uma nota de entrada (tpNF 0)"), std::string::npos)
        << listed.text;
    EXPECT_TRUE(storedRows("tabela4.db").empty());
    EXPECT_EQ(storedRows("tabela.db").size(), products);

    // 2. Gravar: the invoice is stored, the refused one is not.
    dialogs().clear();
    dialogs().setReviewAnswer(true);
    drop();
    EXPECT_TRUE(errors().empty()) << errors()[0];
    const auto acquisitions = storedRows("tabela4.db");
    ASSERT_EQ(acquisitions.size(), 2u);
    EXPECT_EQ(acquisitions[0].at("C.U."), number(20.5));
    EXPECT_EQ(acquisitions[1].at("Produto"), text("Feijão Carioca "));
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 3u);
    EXPECT_EQ(stock[1].at("Quantidade"), number(22));
    EXPECT_EQ(stock[1].at("Total"), number(446));
    EXPECT_EQ(storedRows("tabela.db").size(), products + 1);

    // 3. The grids read again: the acquisitions and suppliers grids show the new rows, and the
    //    product search finds the new product.
    std::vector<std::string> acquired;
    for (form->Table10.First(); !form->Table10.Eof(); form->Table10.Next())
        acquired.push_back(form->Table10Produto.AsString());
    EXPECT_EQ(acquired, (std::vector<std::string>{"Arroz Tipo 1 5k", "Feijão Carioca "}));
    form->Table15.First();
    EXPECT_EQ(form->Table15Produto.AsString(), "Feijão Carioca 1kg") << "the newest balance first";
    searchProduct("feij");
    EXPECT_EQ(form->DBEdit7->Text(), "Feijão Carioca 1kg");
    EXPECT_EQ(form->DBEdit19->Text(), "Casa Norte Distribuidora Ltda");

    // 4. Dropped again: already imported, the dialog has nothing to store and says when.
    dialogs().clear();
    drop();
    EXPECT_TRUE(dialogs().reviews().empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("já foi importada em "), std::string::npos) << messages()[0];
    EXPECT_EQ(storedRows("tabela4.db").size(), 2u);
}

TEST_F(NfeDrop, TheReviewBoxHasGravarAndCancelarAndShowsEachRow) {
    const ui::Review review{"Importar NF-e",
                            "1 NF-e a gravar",
                            {"Produto", "Quantidade"},
                            {{"Arroz Tipo 1 5kg", "12"}, {"Feijão Carioca 1kg (novo)", "7,5"}},
                            "Gravar"};
    ui::ReviewDialog dialog(review, form.get());
    EXPECT_EQ(dialog.windowTitle(), "Importar NF-e");
    EXPECT_EQ(dialog.acceptButton()->text(), "Gravar");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancelar");
    EXPECT_TRUE(dialog.cancelButton()->isDefault()) << "Enter alone stores nothing";
    ASSERT_EQ(dialog.list()->rowCount(), 2);
    EXPECT_EQ(dialog.list()->item(1, 0)->text(), QString::fromUtf8("Feijão Carioca 1kg (novo)"));
    dialog.show();
    click(dialog.acceptButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
