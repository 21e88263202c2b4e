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

#include <cstdlib>

#include "report_fixture.h"
#include "ui/dialogs.h"

namespace {

using Kind = RecordingDialogs::Kind;

// Opens the form over one known row per table, so that each report has a cell to look for. Tests
// may still add rows before they show a screen, as the period test does.
class ReportMenuTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        storeRow("tabela.db", {{"Nome", text("Ana")}, {"Produtos", text("Sal grosso")}});
        storeRow("tabela2.db", {{"Produto", text("Sal grosso")}, {"Quantidade", number(3)}});
        // The loss is negative on purpose: it shows the sign in both files, "-R$ 2,00" in the PDF
        // and "-2,00" in the CSV.
        storeRow("tabela3.db", {{"Produto", text("Sal grosso")}, {"Lucro", number(-2)}});
        openForm();
    }

    // The grid's menu entries, in order.
    static QList<QAction*> menuOf(QWidget* grid) { return grid->actions(); }

    // The texts pile up from one action to the next until dialogs().clear(), so a test that counts
    // boxes either clears first or counts from its start.
    std::vector<std::string> boxesOf(Kind kind) { return dialogs().texts(kind); }
};

// One row per report screen. The two member pointers let a single loop press the right button and
// reach the right grid of whichever form the fixture opened.
struct Screen {
    const char* report;
    const char* title;
    void (TForm1::*show)();
    // A pointer to a data member that is itself a pointer: `form.get()->*grid` yields the
    // ui::DBGrid*.
    ui::DBGrid* TForm1::*grid;
    // A text of the stored row as the PDF and as the CSV list it.
    const char* pdfCell;
    // The separators and line ends in these texts fix the position of the cell: "\r\nAna;" is the
    // first cell of a line below the headings, and ";-2,00\r\n" the last cell of its line.
    const char* csvCell;
};

// The first two reports read the same stored row of tabela.db, one for its "Nome" and the other
// for its "Produtos", so a mix-up of the two shows in the cells as well as in the title.
const Screen kScreens[] = {
    {"fornecedores", "FORNECEDORES", &TForm1::BitBtn1Click, &TForm1::DBGrid6, "Ana", "\r\nAna;"},
    {"produtos", "PRODUTOS", &TForm1::BitBtn2Click, &TForm1::DBGrid7, "Sal grosso",
     "\r\nSal grosso\r\n"},
    {"estoques", "ESTOQUES", &TForm1::BitBtn3Click, &TForm1::DBGrid5, "Sal grosso",
     ";;3;;Sal grosso\r\n"},
    {"resultado", "RESULTADO GERENCIAL", &TForm1::BitBtn4Click, &TForm1::DBGrid8, "-R$ 2,00",
     ";-2,00\r\n"},
};

TEST_F(ReportMenuTest, EachScreenSavesItsOwnReportUnderTheProposedName) {
    // The proposed name carries the ISO date, as in "estoques-2004-06-02.pdf", which sorts by day
    // and has no slash to break the path.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.report);
        form->Label2Click();
        (form.get()->*screen.show)();
        const QList<QAction*> menu = menuOf(form.get()->*screen.grid);
        // An ASSERT, because the lines below index entries 0 to 2 and must not run on a shorter
        // list.
        ASSERT_EQ(menu.size(), 3);
        EXPECT_EQ(menu[0]->text(), QStringLiteral("Imprimir..."));
        EXPECT_EQ(menu[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        EXPECT_EQ(menu[1]->text(), QStringLiteral("Salvar como PDF..."));
        EXPECT_EQ(menu[2]->text(), QStringLiteral("Exportar CSV..."));
        // Under this policy Qt builds the context menu from the widget's own actions, so the list
        // read by menuOf is also what a right click opens.
        EXPECT_EQ((form.get()->*screen.grid)->contextMenuPolicy(), Qt::ActionsContextMenu);

        // Saving and exporting differ here only in the action, the extension and the verb of the
        // progress box; printing has its own test. The title of the report is appended to the
        // verb, which gives "Salvando ESTOQUES".
        const struct {
            QAction* action;
            const char* extension;
            const char* progressTitle;
        } ways[] = {{menu[1], "pdf", "Salvando "}, {menu[2], "csv", "Exportando "}};
        for (const auto& way : ways) {
            // Cleared for each way, so that the single boxes expected below belong to this export
            // alone.
            dialogs().clear();
            const std::string path = outputPath(std::string(screen.report) + "." + way.extension);
            dialogs().setSaveFileAnswer(path);
            way.action->trigger();
            const std::vector<std::string> proposed = boxesOf(Kind::SaveFile);
            ASSERT_EQ(proposed.size(), 1u);
            // Only the end of the proposal is checked. The folder in front of it is left open,
            // apart from the slash that must come before the name.
            EXPECT_TRUE(proposed[0].ends_with("/" + std::string(screen.report) + "-" + today + "." +
                                              way.extension))
                << proposed[0];
            // Comparing the whole list also proves that just one progress box was opened.
            EXPECT_EQ(boxesOf(Kind::Progress),
                      std::vector<std::string>{way.progressTitle + std::string(screen.title)});
            EXPECT_TRUE(boxesOf(Kind::Error).empty());
            if (std::string(way.extension) == "pdf") {
                // The PDF has to be turned back into text before a cell can be searched; the CSV
                // is searched in its raw contents, line ends included.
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
    // The event goes to the viewport, the widget that receives the mouse in a Qt scroll area, and
    // not to the grid that owns the actions. The test thus covers the way from the cells up to the
    // menu.
    QWidget* cells = form->DBGrid8->cells()->viewport();
    QStringList shown;
    // The menu runs its own loop; read and close it from inside that loop.
    QTimer::singleShot(0, [&shown] {
        // If no menu is open the cast gives null, the list stays empty and the comparison at the
        // end fails.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) shown << action->text();
            // Closing the menu ends its loop; without this, sendEvent would not return and the
            // test would hang.
            menu->close();
        }
    });
    // The same point is given twice, in the widget's coordinates and in the screen's, since a
    // context menu event carries both.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cells->rect().center(),
                            cells->mapToGlobal(cells->rect().center()));
    QApplication::sendEvent(cells, &event);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Imprimir..."), QStringLiteral("Salvar como PDF..."),
                           QStringLiteral("Exportar CSV...")}));
}

TEST_F(ReportMenuTest, CtrlPPrintsTheReportOnTheScreenShown) {
    // Each screen prints over this same file. As the titles differ, finding the current one proves
    // that this pass really printed.
    const std::string printed = outputPath("impresso.pdf");
    dialogs().setPrintToFile(printed);
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.report);
        // clear() forgets the recorded boxes but keeps the print file set before the loop, so it
        // need not be set again.
        dialogs().clear();
        form->Label2Click();
        (form.get()->*screen.show)();
        // The key goes to the form, not to a grid. Each of the four grids has an entry with this
        // shortcut, and Qt treats a shortcut with two active owners as ambiguous and triggers
        // neither, so only the grid on show may answer.
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        // The print box is recorded with the report's title, which tells which of the four reports
        // answered the key.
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
    // Index 2 is the CSV entry, as the first test of this class fixes. The action is kept and
    // triggered again for each case below.
    QAction* exportCsv = menuOf(form->DBGrid5)[2];

    // The file dialog cancelled: nothing else is asked.
    exportCsv->trigger();
    // No answer for the file dialog has been set yet, and the recording double then acts as a user
    // who cancels.
    EXPECT_EQ(boxesOf(Kind::SaveFile).size(), 1u);
    EXPECT_TRUE(boxesOf(Kind::Progress).empty());

    // Cancelled in the progress box.
    dialogs().setSaveFileAnswer(outputPath("estoques.csv"));
    // Refuses at the first call. The answer stays in force after this export, so the first print
    // below is cancelled by it too.
    dialogs().setProgressAnswer([](std::size_t, std::size_t) { return false; });
    exportCsv->trigger();
    EXPECT_EQ(boxesOf(Kind::Progress).size(), 1u);
    EXPECT_TRUE(outputFiles().empty());
    // A cancel is the user's own choice, so no error box may follow it.
    EXPECT_TRUE(boxesOf(Kind::Error).empty());

    // A print cancelled while its rows are measured sends nothing; once its pages go to the
    // printer, they all go.
    const std::string printed = outputPath("impresso.pdf");
    dialogs().setPrintToFile(printed);
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(boxesOf(Kind::Print).size(), 1u);
    EXPECT_TRUE(outputFiles().empty());
    // The lambda is mutable to keep its count between calls: the first answer is true and each
    // later one false. The first lets the measuring pass, and the refusals that come afterwards
    // must not stop the page.
    dialogs().setProgressAnswer(
        [calls = 0](std::size_t, std::size_t) mutable { return ++calls == 1; });
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    // The report has a single row, so one page is the whole of it.
    EXPECT_NE(pdfText(printed).find("Página 1 de 1"), std::string::npos);
    ::unlink(printed.c_str());

    // A folder that does not exist: the error box says so.
    dialogs().setProgressAnswer(nullptr);
    const std::string missing = outputPath("faltando/estoques.csv");
    dialogs().setSaveFileAnswer(missing);
    exportCsv->trigger();
    // The box closes the sentence with a full stop, which the exception's own message, as the
    // export tests expect it, does not have. Being the whole list, it also shows that none of the
    // cancels above raised an error.
    EXPECT_EQ(boxesOf(Kind::Error), std::vector<std::string>{"Não foi possível criar o arquivo \"" +
                                                             missing + "\": a pasta não existe."});
    EXPECT_TRUE(outputFiles().empty());

    // A name typed without its extension gets it.
    dialogs().setSaveFileAnswer(outputPath("estoques"));
    // The typed "estoques" must become "estoques.csv", and no file may be left under the bare
    // name.
    exportCsv->trigger();
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"estoques.csv"});
}

TEST_F(ReportMenuTest, ReportsWithDatesAskForThePeriodAndKeepTheOneTypedLast) {
    storeRow("tabela2.db", {{"Data", text("10/06/2004")}, {"Produto", text("Junho")}});
    storeRow("tabela2.db", {{"Data", text("10/07/2004")}, {"Produto", text("Julho")}});
    // The right day with the wrong separators: this is no date for the report, so the row is left
    // out even though it would fall in June.
    storeRow("tabela2.db", {{"Data", text("10-06-2004")}, {"Produto", text("Traços")}});
    form->Label2Click();
    const std::string path = outputPath("estoques.csv");
    dialogs().setSaveFileAnswer(path);

    // A date that is none is refused in the error box and asked again with what was typed.
    dialogs().setPeriodAnswers(
        {ui::PeriodTexts{"01/06/2004", "31/06/2004"}, ui::PeriodTexts{"01/06/2004", "30/06/2004"}});
    form->BitBtn3Click();
    menuOf(form->DBGrid5)[2]->trigger();
    // The first box proposes two empty texts around " a ", hence the two spaces after the colon.
    // The second holds what was typed, the wrong date included, so that the user corrects it
    // instead of starting again.
    EXPECT_EQ(boxesOf(Kind::Period),
              (std::vector<std::string>{"Período de ESTOQUES:  a ",
                                        "Período de ESTOQUES: 01/06/2004 a 31/06/2004"}));
    // June has 30 days, so 31/06/2004 has the right form but names no day. The message says which
    // of the two ends is wrong and quotes it.
    EXPECT_EQ(dialogs().errors(),
              std::vector<std::string>{
                  "Data final inválida: \"31/06/2004\"; escreva DD/MM/AAAA, como 02/06/2004."});
    // Of the four rows in the table only "Junho" has a date within the period.
    const std::string content = readFile(path);
    EXPECT_NE(content.find("Junho"), std::string::npos) << content;
    EXPECT_EQ(content.find("Julho"), std::string::npos) << content;
    EXPECT_EQ(content.find("Traços"), std::string::npos) << content;
    // The file has no room for the rows left out for their dates (this one and the fixture's,
    // which has none): a message tells them.
    EXPECT_EQ(dialogs().messages(),
              std::vector<std::string>{"2 linhas com \"Data\" que não é uma data (DD/MM/AAAA) "
                                       "ficaram fora do período."});

    // The next export proposes the period typed last; a cancel there asks nothing more.
    dialogs().clear();
    // An empty optional stands for a cancelled period box.
    dialogs().setPeriodAnswers({std::nullopt});
    // The PDF entry this time, while the period was typed for a CSV: what is remembered belongs to
    // the report, not to the format.
    menuOf(form->DBGrid5)[1]->trigger();
    // The proposal is the pair that was accepted, not the refused one with 31/06/2004.
    EXPECT_EQ(boxesOf(Kind::Period),
              std::vector<std::string>{"Período de ESTOQUES: 01/06/2004 a 30/06/2004"});
    EXPECT_TRUE(boxesOf(Kind::SaveFile).empty());

    // Reports without dates ask no period.
    dialogs().clear();
    form->BitBtn1Click();
    menuOf(form->DBGrid6)[2]->trigger();
    EXPECT_TRUE(boxesOf(Kind::Period).empty());
    // Without a period to ask for, the export goes straight to the file dialog.
    EXPECT_EQ(boxesOf(Kind::SaveFile).size(), 1u);
}

TEST_F(ReportMenuTest, PagesNameTheCompanyOfTheAliasSettingsAsTheyStandWhenPrinted) {
    // A folder of its own for the settings keeps the test away from the configuration of whoever
    // runs it.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const std::string folder = config.filePath(QStringLiteral("quorvane")).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may no longer hold it after setenv.
    // Later only the pointer's being null matters, which tells an unset variable from an empty
    // one.
    const std::string kept = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    const std::string path = outputPath("fornecedores.pdf");
    dialogs().setSaveFileAnswer(path);
    form->Label2Click();
    form->BitBtn1Click();
    // With no company in the settings the heading falls back to the alias name; with one, the
    // company and its CNPJ take that place.
    const struct {
        const char* settings;
        const char* heading;
    } cases[] = {
        {"", "Alias: contabil"},
        {"empresa = Mercearia Boa Vista\ncnpj = 12.345.678/0001-95\n",
         "Mercearia Boa Vista — CNPJ 12.345.678/0001-95"},
    };
    for (const auto& entry : cases) {
        // The settings are rewritten while the form stays open, so a heading read once at the
        // start would fail the second case.
        writeFile(folder + "/aliases.ini",
                  "[contabil]\npath = " + aliasDirectory() + "\n" + entry.settings);
        menuOf(form->DBGrid6)[1]->trigger();
        EXPECT_NE(pdfText(path).find(entry.heading), std::string::npos) << pdfText(path);
    }
    // Errors are not cleared between the cases, so this covers both exports.
    EXPECT_TRUE(dialogs().errors().empty());
    // Puts the variable back as it was: an unset one must be removed, since setting it to an empty
    // string would leave it defined for the tests that follow.
    if (previous)
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ReportMenuTest, ExportProgressCountsFromTheStartToTheEnd) {
    // Three batches of rows: the box is told the rows in all before the first page, and its bar
    // fills as the rows pass, never full before the end.
    auto driver = engine::openAlias(alias().config());
    auto stock = driver->open("tabela2.db");
    // All 1200 inserts share one unit of work, which must be committed before the form's export
    // reads the table.
    driver->beginWork();
    for (int place = 1; place <= 1200; ++place)
        stock->insert(std::nullopt, {text("02/06/2004"), text("Arroz"), number(place), kEmpty,
                                     number(place * 1.5)});
    driver->commitWork();
    std::vector<std::pair<std::size_t, std::size_t>> shown;
    // Answers true each time, so that the export runs to its end and the recorded steps are
    // complete.
    dialogs().setProgressAnswer([&shown](std::size_t done, std::size_t total) {
        shown.emplace_back(done, total);
        return true;
    });
    form->Label2Click();
    form->BitBtn3Click();
    for (QAction* action : {menuOf(form->DBGrid5)[1], menuOf(form->DBGrid5)[2]}) {
        SCOPED_TRACE(action->text().toStdString());
        // Each export is judged by its own steps; those of the PDF would otherwise run into those
        // of the CSV.
        shown.clear();
        dialogs().setSaveFileAnswer(outputPath("estoques"));
        action->trigger();
        // Three calls at least, one for each batch; this also makes front() and back() valid
        // below.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_GT(shown.front().second, 0u) << "the rows in all are known from the first batch";
        // The total may count more than the rows, so the check is a proportion: with a total of
        // 1200, the first step may report at most 600.
        EXPECT_LE(shown.front().first * 2, shown.front().second) << "half done at the start";
        for (std::size_t step = 1; step < shown.size(); ++step) {
            // A total that changed on the way would make the bar jump, so each step must repeat
            // the first one.
            EXPECT_EQ(shown[step].second, shown.front().second);
            // Strictly greater: the bar neither goes back nor reports the same place twice.
            EXPECT_GT(shown[step].first, shown[step - 1].first);
        }
        // Together with the strict rise above, this means that only the last step shows a full
        // bar.
        EXPECT_EQ(shown.back().first, shown.back().second);
    }
}

TEST(ProgressText, SaysThePercentageAndTheTimeLeftAtThePaceSoFar) {
    using std::chrono::milliseconds;
    // The edges come first and last: a total of zero gives an empty text and no division, and more
    // done than the total (500000 of 400000) still reads 100%.
    const struct {
        // The percentage is cut, not rounded: 390000 of 400000 is 97.5% and reads 97%, and 399999
        // reads 99%, so 100% appears only when nothing is left.
        std::size_t done, total;
        // The time left is the elapsed time scaled by what remains over what is done: 100000 of
        // 400000 after 20 s leaves three times as much, 60 s. After only 500 ms no time is given,
        // though 1000 rows are done.
        milliseconds elapsed;
        // The units follow the size of the time left. 60 s reads "1 min" without its zero seconds,
        // 11,970 s reads "3 h 20 min", and the 2.05 s left at 390000 read 3 s, so the last moments
        // do not show zero.
        const char* text;
    } cases[] = {
        {0, 0, milliseconds(0), ""},
        {0, 400000, milliseconds(0), "0% concluído"},
        {1000, 400000, milliseconds(500), "0% concluído"},
        {100000, 400000, milliseconds(26667), "25% concluído, faltam cerca de 1 min 20 s"},
        {100000, 400000, milliseconds(20000), "25% concluído, faltam cerca de 1 min"},
        {200000, 400000, milliseconds(41000), "50% concluído, faltam cerca de 41 s"},
        {390000, 400000, milliseconds(80000), "97% concluído, faltam cerca de 3 s"},
        {399999, 400000, milliseconds(82000), "99% concluído, faltam cerca de 1 s"},
        {1000, 400000, milliseconds(30000), "0% concluído, faltam cerca de 3 h 20 min"},
        {400000, 400000, milliseconds(82000), "100% concluído"},
        {500000, 400000, milliseconds(82000), "100% concluído"},
    };
    // The times are passed in, not measured, so the texts do not depend on the speed of the
    // machine.
    for (const auto& entry : cases)
        EXPECT_EQ(ui::progressText(entry.done, entry.total, entry.elapsed), entry.text)
            << entry.done << " of " << entry.total << " after " << entry.elapsed.count() << " ms";
}

}  // namespace
