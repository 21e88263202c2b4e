// The report grids' menu on the whole program: the dialogs answered by the recording double,
// the files read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "report_fixture.h"

namespace {

using Kind = RecordingDialogs::Kind;

class ReportMenuTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        storeRow("tabela.db", {{"Nome", text("Ana")}, {"Produtos", text("Sal grosso")}});
        storeRow("tabela2.db", {{"Produto", text("Sal grosso")}, {"Quantidade", number(3)}});
        storeRow("tabela3.db", {{"Produto", text("Sal grosso")}, {"Lucro", number(-2)}});
        openForm();
    }

    // The grid's menu entries, in order.
    static QList<QAction*> menuOf(QWidget* grid) { return grid->actions(); }

    std::vector<std::string> boxesOf(Kind kind) { return dialogs().texts(kind); }
};

struct Screen {
    const char* report;
    const char* title;
    void (TForm1::*show)();
    ui::DBGrid* TForm1::*grid;
    // A text of the stored row as the PDF and as the CSV list it.
    const char* pdfCell;
    const char* csvCell;
};

const Screen kScreens[] = {
    {"fornecedores", "FORNECEDORES", &TForm1::BitBtn1Click, &TForm1::DBGrid6, "Ana", "\r\nAna;"},
    {"produtos", "PRODUTOS", &TForm1::BitBtn2Click, &TForm1::DBGrid7, "Sal grosso",
     "\r\nSal grosso\r\n"},
    {"estoques", "ESTOQUES", &TForm1::BitBtn3Click, &TForm1::DBGrid5, "Sal grosso",
     ";;3;;Sal grosso\r\n"},
    {"resultado", "RESULTADO GERENCIAL", &TForm1::BitBtn4Click, &TForm1::DBGrid8, "-R$ 2,00",
     ";-2\r\n"},
};

TEST_F(ReportMenuTest, EachScreenSavesItsOwnReportUnderTheProposedName) {
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.report);
        form->Label2Click();
        (form.get()->*screen.show)();
        const QList<QAction*> menu = menuOf(form.get()->*screen.grid);
        ASSERT_EQ(menu.size(), 3);
        EXPECT_EQ(menu[0]->text(), QStringLiteral("Imprimir..."));
        EXPECT_EQ(menu[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        EXPECT_EQ(menu[1]->text(), QStringLiteral("Salvar como PDF..."));
        EXPECT_EQ(menu[2]->text(), QStringLiteral("Exportar CSV..."));
        EXPECT_EQ((form.get()->*screen.grid)->contextMenuPolicy(), Qt::ActionsContextMenu);

        const struct {
            QAction* action;
            const char* extension;
            const char* progressTitle;
        } ways[] = {{menu[1], "pdf", "Salvando "}, {menu[2], "csv", "Exportando "}};
        for (const auto& way : ways) {
            dialogs().clear();
            const std::string path = outputPath(std::string(screen.report) + "." + way.extension);
            dialogs().setSaveFileAnswer(path);
            way.action->trigger();
            const std::vector<std::string> proposed = boxesOf(Kind::SaveFile);
            ASSERT_EQ(proposed.size(), 1u);
            EXPECT_TRUE(proposed[0].ends_with("/" + std::string(screen.report) + "-" + today + "." +
                                              way.extension))
                << proposed[0];
            EXPECT_EQ(boxesOf(Kind::Progress),
                      std::vector<std::string>{way.progressTitle + std::string(screen.title)});
            EXPECT_TRUE(boxesOf(Kind::Error).empty());
            if (std::string(way.extension) == "pdf") {
                const std::string content = pdfText(path);
                EXPECT_NE(content.find(screen.title), std::string::npos);
                EXPECT_NE(content.find(screen.pdfCell), std::string::npos) << content;
            } else {
                const std::string content = readFile(path);
                EXPECT_NE(content.find(screen.csvCell), std::string::npos) << content;
            }
        }
    }
}

TEST_F(ReportMenuTest, ARightClickOnTheGridOpensTheMenu) {
    form->Label2Click();
    form->BitBtn4Click();
    QWidget* cells = form->DBGrid8->cells()->viewport();
    QStringList shown;
    // The menu runs its own loop; read and close it from inside that loop.
    QTimer::singleShot(0, [&shown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) shown << action->text();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, cells->rect().center(),
                            cells->mapToGlobal(cells->rect().center()));
    QApplication::sendEvent(cells, &event);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Imprimir..."), QStringLiteral("Salvar como PDF..."),
                           QStringLiteral("Exportar CSV...")}));
}

TEST_F(ReportMenuTest, CtrlPPrintsTheReportOnTheScreenShown) {
    const std::string printed = outputPath("impresso.pdf");
    dialogs().setPrintToFile(printed);
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.report);
        dialogs().clear();
        form->Label2Click();
        (form.get()->*screen.show)();
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(boxesOf(Kind::Print), std::vector<std::string>{screen.title});
        EXPECT_NE(pdfText(printed).find(screen.title), std::string::npos);
    }
    // On a screen that is no report, Ctrl+P prints nothing.
    dialogs().clear();
    form->Label3Click();
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(boxesOf(Kind::Print).empty());
}

TEST_F(ReportMenuTest, CancelledOrRefusedExportLeavesNoFile) {
    form->Label2Click();
    form->BitBtn3Click();
    QAction* exportCsv = menuOf(form->DBGrid5)[2];

    // The file dialog cancelled: nothing else is asked.
    exportCsv->trigger();
    EXPECT_EQ(boxesOf(Kind::SaveFile).size(), 1u);
    EXPECT_TRUE(boxesOf(Kind::Progress).empty());

    // Cancelled in the progress box.
    dialogs().setSaveFileAnswer(outputPath("estoques.csv"));
    dialogs().setProgressAnswer([](std::size_t, std::size_t) { return false; });
    exportCsv->trigger();
    EXPECT_EQ(boxesOf(Kind::Progress).size(), 1u);
    EXPECT_TRUE(outputFiles().empty());
    EXPECT_TRUE(boxesOf(Kind::Error).empty());

    // A print cancelled while its rows are measured sends nothing; once its pages go to the
    // printer, they all go.
    const std::string printed = outputPath("impresso.pdf");
    dialogs().setPrintToFile(printed);
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(boxesOf(Kind::Print).size(), 1u);
    EXPECT_TRUE(outputFiles().empty());
    dialogs().setProgressAnswer([](std::size_t, std::size_t total) { return total == 0; });
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_NE(pdfText(printed).find("Página 1 de 1"), std::string::npos);
    ::unlink(printed.c_str());

    // A folder that does not exist: the error box says so.
    dialogs().setProgressAnswer(nullptr);
    const std::string missing = outputPath("faltando/estoques.csv");
    dialogs().setSaveFileAnswer(missing);
    exportCsv->trigger();
    EXPECT_EQ(boxesOf(Kind::Error), std::vector<std::string>{"Não foi possível criar o arquivo \"" +
                                                             missing + "\": a pasta não existe."});
    EXPECT_TRUE(outputFiles().empty());

    // A name typed without its extension gets it.
    dialogs().setSaveFileAnswer(outputPath("estoques"));
    exportCsv->trigger();
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"estoques.csv"});
}

}  // namespace
