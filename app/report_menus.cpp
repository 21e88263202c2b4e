// The report grids' print and export menu.

#include "app/form.h"
#include "app/startup.h"
#include "ui/report_menu.h"

void TForm1::buildReportMenus() {
    const ui::ReportSource source{driver_, startup::kAlias};
    struct ReportGrid {
        QWidget* grid;
        const char* report;
    };
    // Copies the grid pointers as they are now, so the report screens must be built first; a grid
    // assigned to its member later would not get this menu.
    const ReportGrid grids[] = {
        {DBGrid6, "fornecedores"},
        {DBGrid7, "produtos"},
        {DBGrid5, "estoques"},
        {DBGrid8, "resultado"},
    };
    for (const ReportGrid& entry : grids) ui::attachReportMenu(entry.grid, entry.report, source);
}
