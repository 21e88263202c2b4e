// The report screens' print and export menu.

#include "app/form.h"
#include "app/startup.h"
#include "ui/report_menu.h"

void TForm1::buildReportMenus() {
    const ui::ReportSource source{driver_, startup::kAlias};
    struct Screen {
        QWidget* screen;
        const char* report;
    };
    const Screen screens[] = {
        {Panel15, "fornecedores"},
        {Panel16, "produtos"},
        {Panel14, "estoques"},
        {Panel17, "resultado"},
    };
    for (const Screen& entry : screens) ui::attachReportMenu(entry.screen, entry.report, source);
}
