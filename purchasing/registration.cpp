// The "Compras" tab: one supplier with one product typed and stored as a row of the product file.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"
#include "app/steps.h"
#include "data/unit_of_work.h"
#include "purchasing/look.h"

using purchasing::kScreenFont;

void TForm1::buildRegistrationTab() {
    QWidget* page = ComprasPage;
    Image12 =
        layout::picture(page, 0, 0, 145, 25, artwork::heading(145, 25, QStringLiteral("Cadastro")));
    Image13 = layout::picture(page, 392, 296, 145, 113, artwork::registrationDrawing());

    struct SeparatorSpec {
        ui::Bevel** target;
        int left, top, width;
    };
    const SeparatorSpec separators[] = {
        {&Bevel13, 16, 64, 481},  {&Bevel14, 16, 104, 481}, {&Bevel7, 96, 168, 273},
        {&Bevel8, 96, 208, 273},  {&Bevel9, 96, 248, 273},  {&Bevel10, 96, 288, 273},
        {&Bevel11, 96, 328, 273},
    };
    for (const SeparatorSpec& entry : separators)
        *entry.target =
            layout::bevel(page, ui::Bevel::Shape::TopLine, entry.left, entry.top, entry.width, 9);

    struct RowSpec {
        ui::Label** label;
        const char* caption;
        int labelLeft, labelTop;
        ui::DBEdit** box;
        const char* field;
        int left, top, width;
        int color;
    };
    // In keyboard order.
    const RowSpec rows[] = {
        {&Label13, "Nome:", 16, 48, &DBEdit1, "Nome", 64, 40, 433, ui::colors::clWhite},
        {&Label14, "Endereço:", 16, 88, &DBEdit4, "Endereço", 88, 80, 409, -1},
        {&Label11, "CNPJ:", 96, 152, &DBEdit2, "CNPJ", 192, 144, 177, -1},
        {&Label12, "IE:", 96, 192, &DBEdit3, "IE", 192, 184, 177, ui::colors::clWhite},
        {&Label15, "Produto:", 96, 232, &DBEdit5, "Produtos", 192, 224, 177, ui::colors::clWhite},
        {&Label16, "Cod. Produto:", 96, 272, &DBEdit6, "Codigo", 192, 264, 177, -1},
        {&Label17, "Valor Unitário:", 96, 312, &DBEdit36, "Valor", 192, 304, 177, -1},
    };
    for (const RowSpec& row : rows) {
        *row.label = layout::label(page, QString::fromUtf8(row.caption), row.labelLeft,
                                   row.labelTop, kScreenFont);
        *row.box = layout::dbEdit(page, &DataSource1, row.field, row.left, row.top, row.width, 23,
                                  {.color = row.color});
    }

    Image42 = layout::picture(page, 116, 372, 125, 33,
                              artwork::roundButton(125, 33, QStringLiteral("GRAVAR")));
    Image42->setCursor(Qt::PointingHandCursor);
    layout::chainTabOrder({DBEdit1, DBEdit4, DBEdit2, DBEdit3, DBEdit5, DBEdit6, DBEdit36});
}

void TForm1::Image42Click() {
    // The six required boxes in order; "Valor" may stay empty.
    steps::startSaveStep({DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6}, Timer4);
}

void TForm1::Timer4Timer() {
    // 1. Start the progress box.
    Timer7.setEnabled(true);
    // A failed save is reported once and the row stays pending for the clerk to correct, so the
    // timer stops before anything that can fail.
    Timer4.setEnabled(false);
    // The row is stored as a unit of work of its own, so that a save that a lost connection to
    // the server left in doubt is asked about when saved again, and never stored twice.
    data::UnitOfWork work({&Table1});
    if (!work.storedBefore()) {
        // 2. Edit only matters when the view browses: the boxes' changes then go to that row.
        Table1.Edit();
        // 3. Store the typed row.
        Table1.Post();
        work.commit();
    }
    // 4. A blank row for the next supplier and product.
    Table1.Insert();
}
