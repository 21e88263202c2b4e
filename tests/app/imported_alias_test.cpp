// The old program's Paradox tables, made here with pxlib and imported into a fresh alias, show in
// every screen of the window: the stock screen, the four reports, the acquisition tab and the
// sales-price screen.

#include <QApplication>
#include <QTemporaryDir>
#include <sstream>

#include "engine/alias.h"
#include "gui_support/form_fixture.h"
#include "import/paradox_files.h"
#include "import/paradox_import.h"

namespace {

class ImportedAliasTest : public FormFixture {
protected:
    static QString cell(const ui::DBGrid* grid, int row, int column) {
        return grid->cells()->model()->index(row, column).data().toString();
    }
};

TEST_F(ImportedAliasTest, TheOldProgramsRowsShowInEveryScreen) {
    // 1. The old program's tables in code page 850, one row each, imported into the alias.
    QTemporaryDir old;
    std::vector<paradox_test::OldTable> tables = paradox_test::oldProgramTables(850);
    const std::string sugar =
        "A\x87\xA3"
        "car";  // "Açúcar"
    paradox_test::addOneRecordEach(tables, "Jo\xC6o da Concei\x87\xC6o", "Rua S\xC6o Bento, 12",
                                   sugar + " cristal", "AC01", sugar);
    paradox_test::writeTables(old.path().toStdString(), tables, 850);
    {
        auto driver =
            engine::openAlias(engine::AliasConfig{"contabil", "sqlite", aliasDirectory()});
        std::ostringstream output;
        std::ostringstream problems;
        ASSERT_EQ(paradox::importTables(*driver, old.path().toStdString(), {}, output, problems),
                  data::AdminOk)
            << problems.str();
    }
    openForm();

    // 2. The stock screen's three grids and the four reports.
    click(form->Label3);
    const struct {
        const char* what;
        ui::BitBtn* report;  // none: the stock screen
        ui::DBGrid* grid;
        int column;
        QString text;
    } cases[] = {
        {"entries", nullptr, form->DBGrid1, 1, QStringLiteral("Açúcar")},
        {"exits", nullptr, form->DBGrid2, 1, QStringLiteral("Açúcar")},
        {"balance", nullptr, form->DBGrid3, 1, QStringLiteral("Açúcar")},
        {"suppliers", form->BitBtn1, form->DBGrid6, 1, QStringLiteral("Rua São Bento, 12")},
        {"products", form->BitBtn2, form->DBGrid7, 0, QStringLiteral("Açúcar cristal")},
        {"stock", form->BitBtn3, form->DBGrid5, 4, QStringLiteral("Açúcar")},
        {"management result", form->BitBtn4, form->DBGrid8, 2, QStringLiteral("R$ 7,50")},
    };
    for (const auto& screen : cases) {
        SCOPED_TRACE(screen.what);
        if (screen.report) {
            click(form->Label2);
            click(screen.report);
        }
        EXPECT_TRUE(screen.grid->isVisible());
        EXPECT_EQ(cell(screen.grid, 0, screen.column), screen.text);
    }

    // 3. The sales-price screen and the acquisition tab show the supplier and product; their
    // switches begin new rows, which the grids would show first.
    click(form->Label4);
    EXPECT_EQ(form->DBEdit18->text(), QStringLiteral("João da Conceição"));
    EXPECT_EQ(form->DBEdit15->text(), QStringLiteral("Açúcar cristal"));
    click(form->Label1);
    form->TabbedNotebook1->setPageIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(form->DBEdit19->text(), QStringLiteral("João da Conceição"));
    EXPECT_EQ(form->DBEdit7->text(), QStringLiteral("Açúcar cristal"));
}

}  // namespace
