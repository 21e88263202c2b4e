// The main window as a whole: screens, menu hover, exit, the progress box and start-up.

#include <signal.h>
#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QTest>
#include <functional>

#include "app/startup.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "gui_support/form_fixture.h"
#include "support/test_store.h"

namespace {

class ShellTest : public FormFixture {
protected:
    // The base fixture must be set up before the window is opened; each test then starts with a
    // newly opened form.
    void SetUp() override {
        FormFixture::SetUp();
        openForm();
    }

    // Panel2 and Panel9 are left out on purpose: Panel2 stays visible beneath the others and
    // Panel9 is the progress box, so the tests check them separately.
    std::vector<ui::Panel*> switchable() const {
        return {form->Panel3,  form->Panel4,  form->Panel5,  form->Panel10,
                form->Panel14, form->Panel15, form->Panel16, form->Panel17};
    }

    // The switchable screens that are visible now.
    std::vector<ui::Panel*> visibleScreens() const {
        // The result keeps the order of switchable(), and comparing it with a list of one panel
        // proves both that this panel is shown and that the other seven are hidden.
        std::vector<ui::Panel*> visible;
        for (ui::Panel* panel : switchable())
            if (panel->isVisible()) visible.push_back(panel);
        return visible;
    }
};

TEST_F(ShellTest, StartsOnTheWelcomeScreenAndTheFirstCadastroShowsTheAcquisitionTab) {
    EXPECT_TRUE(form->Panel2->isVisible());
    EXPECT_TRUE(visibleScreens().empty());
    EXPECT_FALSE(form->Panel9->isVisible());
    EXPECT_EQ(form->size(), QSize(800, 553));
    // The window is compared with the function and the function with a literal, so a change of the
    // title in either place is noticed.
    EXPECT_EQ(form->windowTitle(), startup::applicationTitle());
    EXPECT_EQ(startup::applicationTitle(), QString::fromUtf8("\x7f\x7f QUORVANE ||"));

    click(form->Label1);
    EXPECT_EQ(visibleScreens(), std::vector<ui::Panel*>{form->Panel3});
    EXPECT_EQ(form->TabbedNotebook1->PageIndex(), 1);
    EXPECT_TRUE(form->Panel2->isVisible()) << "the welcome screen stays beneath";
}

TEST_F(ShellTest, TheWindowNeverShrinksBelowItsLayoutAndOnlyTheBackgroundFollows) {
    // Taken at the initial size, before any resize, as the place the label must keep in every case
    // below.
    const QRect sair = form->Label6->geometry();
    struct Case {
        QSize asked;
        QSize client;
    };
    // The second case is one pixel short in each direction, to test the exact limit. The last one
    // comes after the enlarged window and shows that it can shrink back to 800 by 553.
    const Case cases[] = {
        {{400, 300}, {800, 553}},
        {{799, 552}, {800, 553}},
        {{1024, 700}, {1024, 700}},
        {{800, 553}, {800, 553}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.asked.width());
        form->resize(example.asked);
        // Pending events are handled first, so that the sizes read below are those after the
        // window and its background have settled.
        QApplication::processEvents();
        EXPECT_EQ(form->size(), example.client);
        EXPECT_EQ(form->Panel1->size(), example.client);
        EXPECT_EQ(form->Label6->geometry(), sair) << "the bottom bar keeps its place";
        EXPECT_TRUE(form->rect().contains(form->Image3->geometry())) << "Sair stays in sight";
    }
}

TEST_F(ShellTest, EachSwitchShowsItsScreenAlone) {
    struct Case {
        const char* name;
        std::function<std::vector<QWidget*>()> clicks;
        std::function<ui::Panel*()> shown;
    };
    // The clicks and panels are given as functions, so the widgets are looked up when a step runs.
    // The report screens need two clicks: Label2 brings up the screen with the buttons, then a
    // button opens the report's own screen.
    const Case cases[] = {
        {"Cadastro", [&] { return std::vector<QWidget*>{form->Label1}; },
         [&] { return form->Panel3; }},
        {"Relatórios", [&] { return std::vector<QWidget*>{form->Label2}; },
         [&] { return form->Panel10; }},
        {"Estoques", [&] { return std::vector<QWidget*>{form->Label3}; },
         [&] { return form->Panel5; }},
        {"Preço de Vendas", [&] { return std::vector<QWidget*>{form->Label4}; },
         [&] { return form->Panel4; }},
        {"FORNECEDORES",
         [&] {
             return std::vector<QWidget*>{form->Label2, form->BitBtn1};
         },
         [&] { return form->Panel15; }},
        {"PRODUTOS",
         [&] {
             return std::vector<QWidget*>{form->Label2, form->BitBtn2};
         },
         [&] { return form->Panel16; }},
        {"ESTOQUES",
         [&] {
             return std::vector<QWidget*>{form->Label2, form->BitBtn3};
         },
         [&] { return form->Panel14; }},
        {"RESULTADO GERENCIAL",
         [&] {
             return std::vector<QWidget*>{form->Label2, form->BitBtn4};
         },
         [&] { return form->Panel17; }},
    };
    // Every ordered pair is tried, 8 times 8, including a screen followed by itself. The form is
    // not reopened in between, so each pair also starts from whatever the pair before it left
    // showing.
    for (const Case& testCase : cases) {
        for (const Case& before : cases) {
            SCOPED_TRACE(std::string(before.name) + " then " + testCase.name);
            for (QWidget* widget : before.clicks()) click(widget);
            for (QWidget* widget : testCase.clicks()) click(widget);
            EXPECT_EQ(visibleScreens(), std::vector<ui::Panel*>{testCase.shown()});
            EXPECT_TRUE(form->Panel2->isVisible());
        }
    }
}

TEST_F(ShellTest, CadastroBeginsNewRowsAndASecondOneStoresOnlyATypedRow) {
    click(form->Label1);
    // One click on Cadastro puts all three tables into Insert at once; a failure names the table
    // that did not follow.
    for (data::Table* view : {&form->Table1, &form->Table2, &form->Table4})
        EXPECT_EQ(view->state(), data::DataSetState::Insert) << view->name();

    // Untouched rows are dropped by the second switch.
    click(form->Label1);
    EXPECT_TRUE(storedRows("tabela.db").empty());

    // A row with a field typed is stored as it stands, without any check.
    form->TabbedNotebook1->setPageIndex(0);
    typeInto(form->DBEdit1, "Fornecedor Um");
    click(form->Label1);
    const auto rows = storedRows("tabela.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Nome"), text("Fornecedor Um"));
    // The product was never typed, yet the row is stored with that field empty, which shows that
    // the switch does not ask for it.
    EXPECT_EQ(rows[0].at("Produtos"), kEmpty);
    // Storing the typed row is followed by a new insertion, so the table is in Insert again and
    // the edit box is blank.
    EXPECT_EQ(form->Table1.state(), data::DataSetState::Insert);
    EXPECT_TRUE(form->DBEdit1->Text().empty());
}

TEST_F(ShellTest, CadastroRunsTheSearchBoxHandlerOnlyWhenTheBoxHeldText) {
    storeRow("tabela.db", {{"Nome", text("Fornecedor")}, {"Produtos", text("Arroz")}});
    // Puts Table8 on the row just stored, so that Edit has a row to change.
    form->Table8.First();

    // A pending product change stays pending when the empty box is emptied again...
    form->Table8.Edit();
    form->Table8CU.setAsFloat(4.5);
    click(form->Label1);
    EXPECT_EQ(form->Table8.state(), data::DataSetState::Edit);
    // Read from the store rather than from the form: the 4.5 exists only in the pending edit so
    // far.
    EXPECT_EQ(storedRows("tabela.db").at(0).at("C.U."), kEmpty);

    // ...and is stored by the refresh of the box's handler when the box held text.
    form->TabbedNotebook1->setPageIndex(1);
    // "arr" matches the product "Arroz". Typing already runs the handler, whose refresh stores the
    // pending 4.5 before any further click.
    typeInto(form->Edit8, "arr");
    EXPECT_EQ(storedRows("tabela.db").at(0).at("C.U."), number(4.5));
    // A second edit is started while the box still holds "arr". The click then empties the box,
    // this time a real change, so the handler runs, stores the 6 and leaves Table8 in Browse.
    form->Table8.Edit();
    form->Table8CU.setAsFloat(6);
    click(form->Label1);
    EXPECT_EQ(form->Edit8->Text(), "");
    EXPECT_EQ(form->Table8.state(), data::DataSetState::Browse);
    EXPECT_EQ(storedRows("tabela.db").at(0).at("C.U."), number(6));
}

TEST_F(ShellTest, HoverUnderlinesTheLabelAndTheBarMakesAllBold) {
    // Measured while the label is still bold; the same value serves to show that hovering narrows
    // the label and that crossing the bar restores it.
    const int boldWidth = form->Label1->width();
    moveMouse(form->Label1, {5, 5});
    EXPECT_TRUE(form->Label1->fontSpec().underline);
    EXPECT_FALSE(form->Label1->fontSpec().bold);
    EXPECT_LT(form->Label1->width(), boldWidth);
    EXPECT_EQ(form->Label1->x(), 160) << "the left edge stays put";
    EXPECT_TRUE(form->Label2->fontSpec().bold) << "other labels are not touched";

    // A jump to another label leaves both underlined until the bar is crossed.
    moveMouse(form->Label2, {5, 5});
    EXPECT_TRUE(form->Label1->fontSpec().underline);
    EXPECT_TRUE(form->Label2->fontSpec().underline);

    // Image1 is the bar: moving over it resets all four labels, including the two that were left
    // underlined.
    moveMouse(form->Image1, {20, 20});
    for (ui::Label* label : {form->Label1, form->Label2, form->Label3, form->Label4}) {
        EXPECT_TRUE(label->fontSpec().bold);
        EXPECT_FALSE(label->fontSpec().underline);
    }
    EXPECT_EQ(form->Label1->width(), boldWidth);
}

TEST_F(ShellTest, SairAndItsIconCloseTheWindow) {
    // Each lambda has a type of its own; the unary plus turns both into the same plain function
    // pointer, without which the list could not be looped over. They take the window as an
    // argument because the second pass works on a new one.
    for (auto exit : {+[](TForm1& window) { return static_cast<QWidget*>(window.Label6); },
                      +[](TForm1& window) { return static_cast<QWidget*>(window.Image3); }}) {
        // The first pass uses the window from SetUp. It is destroyed at the end of that pass, so
        // the second pass opens another.
        if (!form) openForm();
        // Starts pending rows, so that the exit has something it could wrongly store.
        click(form->Label1);
        click(exit(*form));
        EXPECT_FALSE(form->isVisible());
        // The window is destroyed before the file is read, so a row stored during destruction
        // would be caught as well.
        form.reset();
        EXPECT_TRUE(storedRows("tabela.db").empty()) << "pending rows are not stored";
    }
}

// --- Progress box ---------------------------------------------------------------------------

struct ProgressCheck {
    int at;           // milliseconds after the first start
    bool boxVisible;  // Panel9
    int blocksShown;  // how many of the seven blocks are visible, from the left; -1: not checked
};

struct ProgressCase {
    const char* name;
    int secondStart;  // milliseconds after the first start; -1 for one save
    std::vector<ProgressCheck> checks;
};

// ShellTest supplies the open form and the parameter interface supplies GetParam, so each timeline
// runs as a separate test on a new window.
class ProgressTest : public ShellTest, public ::testing::WithParamInterface<ProgressCase> {
protected:
    int blocksShown() const {
        int shown = 0;
        for (QWidget* block : {form->Image35, form->Image33, form->Image34, form->Image36,
                               form->Image37, form->Image39, form->Image41}) {
            // Visibility is asked relative to GroupBox1, so blocks count even while the box around
            // them is hidden; a 0 after a run thus means the blocks themselves were put away.
            // Counting stops at the first hidden block, so with the first, second and fourth
            // visible the result is 2.
            if (!block->isVisibleTo(form->GroupBox1)) break;
            ++shown;
        }
        return shown;
    }
};

TEST_P(ProgressTest, FollowsItsTimeline) {
    const ProgressCase& testCase = GetParam();
    int now = 0;
    // Turns the absolute times of the table into steps for advance(): after a check at 99, one at
    // 100 advances by 1 ms. Times must therefore not decrease within a case.
    const auto moveTo = [&](int time) {
        advance(time - now);
        now = time;
    };
    // Enabling Timer7 is what starts a run here; no row is saved.
    form->Timer7.setEnabled(true);
    // With -1 the second start counts as already done, so the branch in the loop is never taken.
    bool secondStarted = testCase.secondStart < 0;
    for (const ProgressCheck& check : testCase.checks) {
        // The second start is slotted in before the first check at or after its time. With 3000
        // the check at 2400 runs first, then time stops at 3000 for the start and goes on to 3050.
        // A case needs a check at or after its second start, or that start would not happen.
        if (!secondStarted && check.at >= testCase.secondStart) {
            moveTo(testCase.secondStart);
            form->Timer7.setEnabled(true);
            secondStarted = true;
        }
        moveTo(check.at);
        SCOPED_TRACE("at " + std::to_string(check.at) + " ms");
        EXPECT_EQ(form->Panel9->isVisible(), check.boxVisible);
        // -1 marks moments of overlapping runs where only the box itself is checked.
        if (check.blocksShown >= 0) {
            EXPECT_EQ(blocksShown(), check.blocksShown);
        }
    }
}

// In a single run the box appears at 100 ms, the first block at 400, then two more per 500 ms
// until the seventh at 1900, and everything is gone at 2400. A second start at 50 does not delay
// the box to 150. A second start at 3000, after the first run has ended, repeats the whole
// timeline shifted by 3000: box at 3100, first block at 3400, end at 5400.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressTest,
    ::testing::Values(
        ProgressCase{"OneSave",
                     -1,
                     {{99, false, 0},
                      {100, true, 0},
                      {399, true, 0},
                      {400, true, 1},
                      {900, true, 3},
                      {1400, true, 5},
                      {1900, true, 7},
                      {2399, true, 7},
                      {2400, false, 0},
                      {6000, false, 0}}},
        ProgressCase{
            "TwoSaves50msApartMakeOneRun",
            50,
            {{100, true, 0}, {400, true, 1}, {1900, true, 7}, {2400, false, 0}, {2600, false, 0}}},
        ProgressCase{
            "TwoSaves250msApartMerge",
            250,
            {{350, true, 0}, {400, true, 1}, {1900, true, 7}, {2400, false, 0}, {3000, false, 0}}},
        ProgressCase{"TwoSaves1sApartVanishAtTheFirstEnd",
                     1000,
                     {{1100, true, -1},
                      {1900, true, 7},
                      {2400, false, -1},
                      {2900, false, -1},
                      {3400, false, 0},
                      {5000, false, 0}}},
        ProgressCase{"TwoSaves3sApartMakeTwoRuns",
                     3000,
                     {{2400, false, 0},
                      {3050, false, 0},
                      {3100, true, 0},
                      {3400, true, 1},
                      {4900, true, 7},
                      {5400, false, 0}}}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(ShellTest, ASwitchDuringARunLeavesTheBoxToFinish) {
    form->Timer7.setEnabled(true);
    // At 500 ms the box has been up since 100 ms. The 1900 ms after the clicks bring the run to
    // 2400, its usual end, so the screen switches neither hide the box early nor prolong it.
    advance(500);
    click(form->Label3);
    click(form->Label2);
    EXPECT_TRUE(form->Panel9->isVisible());
    advance(1900);
    EXPECT_FALSE(form->Panel9->isVisible());
}

// --- Start-up -------------------------------------------------------------------------------

struct StartResult {
    // -1 stands for a program that did not end in time; the output is then empty and standardError
    // says so.
    int exitCode;
    bool crashed;  // ended by a signal
    QString standardOutput;
    QString standardError;
};

// The environment a program of this system starts in: no display, the alias under `dataHome`.
QProcessEnvironment programEnvironment(const QString& configHome, const QString& dataHome) {
    // Starts from the test's own environment, so PATH and the like are kept, and replaces only the
    // three variables below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

// Runs a program of this system against an alias directory, as a clerk or an administrator would
// start it; `inChild` runs in the new process just before the program (a resource limit).
StartResult startProgram(const QString& configHome, const QString& dataHome,
                         const QString& program = QStringLiteral("quorvane"),
                         const QStringList& arguments = {},
                         const std::function<void()>& inChild = {}) {
    QProcess process;
    process.setProcessEnvironment(programEnvironment(configHome, dataHome));
    // Must be set before start(): Qt calls it in the child between the fork and the launch of the
    // program, so a limit set there does not touch the test process.
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(QUORVANE_BINARY_DIR "/") + program, arguments);
    // This is also false when the program could not be started at all, so that case reports "did
    // not end" as well.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return {-1, false, {}, QStringLiteral("did not end")};
    }
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Whether the running process `pid` ignores `signal`, as the kernel reports it.
bool ignoresSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already ended has no status file and counts as not ignoring the signal.
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigIgn:")) continue;
        // The kernel gives the ignored signals as a hexadecimal mask in which signal n is bit n -
        // 1. For signal 25, a mask of 1000000 shifted right by 24 leaves 1, so it is ignored.
        const quint64 ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
        return (ignored >> (signal - 1)) & 1u;
    }
    return false;
}

TEST(StartUpTest, AMissingFileOrFieldEndsWithExitCodeOneAndTheMessage) {
    struct Case {
        const char* name;
        const char* leftOutFile;   // not created at all
        const char* leftOutField;  // "tabela.db" created without it
        const char* expected;
    };
    const Case cases[] = {
        {"missing field", nullptr, "Codigo", "Table1: Field 'Codigo' not found"},
        {"missing file", "tabela3.db", nullptr, "tabela3.db"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir home;
        const QString dataHome = home.filePath(QStringLiteral("data"));
        // The directory is the one that the program finds for "contabil" when XDG_DATA_HOME is
        // dataHome. The temporary configuration directory is left empty, so no alias file there
        // points elsewhere.
        auto driver = engine::openAlias(engine::AliasConfig{
            "contabil", "sqlite", (dataHome + QStringLiteral("/quorvane/contabil")).toStdString()});
        // The schema is taken by value because the loop may remove a column from it; the
        // definitions themselves stay whole for the next case.
        for (engine::TableSchema schema : data::tableSchemas()) {
            // The null test has to come first: a case leaves one of the two names null, and a
            // std::string must not be compared with a null pointer.
            if (testCase.leftOutFile && schema.fileName == testCase.leftOutFile) continue;
            if (testCase.leftOutField && schema.fileName == "tabela.db")
                std::erase_if(schema.columns, [&](const engine::ColumnSpec& column) {
                    return column.name == testCase.leftOutField;
                });
            driver->create(schema);
        }
        const StartResult result = startProgram(home.filePath(QStringLiteral("config")), dataHome);
        EXPECT_EQ(result.exitCode, 1);
        // Only a part of the message is compared, so text around it may vary as long as the
        // missing field or file is named.
        EXPECT_TRUE(result.standardError.contains(QString::fromUtf8(testCase.expected)))
            << result.standardError.toStdString();
    }
}

// A write beyond the file-size limit (ulimit -f) fails, and the engine refuses it as a full disk:
// neither program is ended by the limit's signal.
TEST(StartUpTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    QTemporaryDir home;
    const QString configHome = home.filePath(QStringLiteral("config"));
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const StartResult created = startProgram(configHome, dataHome, QStringLiteral("quorvane-db"),
                                             {QStringLiteral("create")}, [] {
                                                 // With a limit of zero bytes any write that would
                                                 // extend a file fails, and the system also sends
                                                 // SIGXFSZ, which by default ends the process. The
                                                 // program's standard output is a pipe, to which the
                                                 // limit does not apply, so its message still
                                                 // arrives.
                                                 const rlimit nothing{0, 0};
                                                 setrlimit(RLIMIT_FSIZE, &nothing);
                                             });
    EXPECT_FALSE(created.crashed) << "ended by signal " << created.exitCode;
    EXPECT_EQ(created.exitCode, 1);
    EXPECT_TRUE(created.standardOutput.contains(QStringLiteral("tabela.db: Disco cheio ao gravar")))
        << created.standardOutput.toStdString();

    // The same directory is used again without the limit: the failed attempt must leave nothing
    // that stops a later creation, and the window program started next needs these tables.
    ASSERT_EQ(startProgram(configHome, dataHome, QStringLiteral("quorvane-db"),
                           {QStringLiteral("create")})
                  .exitCode,
              0);
    // The window program keeps running once it is open, so startProgram, which waits for the end,
    // does not fit; the process is started here and observed while it runs.
    QProcess program;
    program.setProcessEnvironment(programEnvironment(configHome, dataHome));
    program.start(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane"), {});
    ASSERT_TRUE(program.waitForStarted());
    bool ignored = false;
    // The program ignores the signal only once its own start-up code has run, so its status is
    // polled for up to 60 seconds. waitForFinished(10) serves both as the pause between two looks
    // and as the test for an early end, which leaves the loop with `ignored` still false.
    for (QDeadlineTimer patience(60000); !ignored && !patience.hasExpired();) {
        ignored = ignoresSignal(program.processId(), SIGXFSZ);
        if (!ignored && program.waitForFinished(10)) break;
    }
    EXPECT_TRUE(ignored) << "the window program would be ended by a file-size limit";
    program.kill();
    program.waitForFinished();
}

// The admin tool on an alias that aliases.ini points at a PostgreSQL server: it makes the schema's
// tables and checks them; a password written into the connection is refused and never shown.
TEST(StartUpTest, TheAdminToolMakesAndChecksTheTablesOfAPostgresqlAlias) {
    using test_store::DriverKind;
    // Without a PostgreSQL server to use, the test is skipped with the reason instead of failing.
    if (auto why = test_store::unavailable(DriverKind::Postgresql)) GTEST_SKIP() << *why;
    test_store::TestAlias alias(DriverKind::Postgresql);
    QTemporaryDir home;
    const QString configHome = home.filePath(QStringLiteral("config"));
    const QString dataHome = home.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(configHome + QStringLiteral("/quorvane")));
    QFile aliases(configHome + QStringLiteral("/quorvane/aliases.ini"));
    ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
    // Two aliases are written for the same server: one under the test alias's own name, and
    // "comsenha", which differs only in the password added to its connection.
    aliases.write(("[" + alias.place() +
                   "]\ndriver = postgresql\nconninfo = " + test_store::testServer() +
                   "\n[comsenha]\ndriver = postgresql\nconninfo = " + test_store::testServer() +
                   " password=segredo\n")
                      .c_str());
    // Closing writes the buffered text out; the tool is a separate process and would otherwise
    // find an incomplete file.
    aliases.close();
    const QString name = QString::fromStdString(alias.place());
    const auto run = [&](const char* command, const QString& aliasName) {
        return startProgram(configHome, dataHome, QStringLiteral("quorvane-db"),
                            {QString::fromLatin1(command), aliasName});
    };

    // The order of the runs matters: check comes first, while the tables do not exist, and must
    // answer 2. After create the same check must answer 0. The refused connection below ends with
    // 1, so a script can tell the outcomes apart.
    const StartResult nothingYet = run("check", name);
    EXPECT_EQ(nothingYet.exitCode, 2) << nothingYet.standardOutput.toStdString();
    const StartResult created = run("create", name);
    EXPECT_EQ(created.exitCode, 0) << created.standardError.toStdString();
    EXPECT_TRUE(created.standardOutput.contains(QStringLiteral("(postgresql): servidor ")))
        << created.standardOutput.toStdString();
    EXPECT_TRUE(created.standardOutput.contains(QStringLiteral("Criadas 4 tabelas")))
        << created.standardOutput.toStdString();
    const StartResult checked = run("check", name);
    EXPECT_EQ(checked.exitCode, 0) << checked.standardOutput.toStdString();
    EXPECT_TRUE(checked.standardOutput.contains(QStringLiteral("tabela2.db: ok (Table4")))
        << checked.standardOutput.toStdString();

    const StartResult refused = run("check", QStringLiteral("comsenha"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardError.contains(QStringLiteral("senha")))
        << refused.standardError.toStdString();
    // Both streams are searched, since the password must not show up in the normal output either.
    EXPECT_FALSE((refused.standardOutput + refused.standardError).contains("segredo"));
}

}  // namespace
