// The report menu Panel10 and the four report screens: suppliers Panel15, products Panel16,
// stock Panel14 and management result Panel17, each a grid with a navigator over its view.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"

namespace {

// Red sits in the low byte and blue in the high one: 255 * 65536 + 232 * 256 + 232 = 16771304.
constexpr int kReportFixedColor = 16771304;  // RGB 232, 232, 255

const ui::FontSpec kLabelFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clNavy, true};
const ui::FontSpec kCellFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clNavy, true};
const ui::FontSpec kTitleFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clWindowText};

QPixmap reportsHeading() {
    // The caption is decoded as UTF-8 because its accented letter takes more than one byte. The
    // drawing is two pixels smaller each way than the 209 by 41 picture that shows it.
    return artwork::heading(207, 39, QString::fromUtf8("RELATÓRIOS"));
}

}  // namespace

void TForm1::buildReportMenu() {
    Image18 = layout::picture(Panel10, 128, 24, 209, 41, reportsHeading());
    Image19 = layout::picture(Panel10, 184, 304, 209, 129, artwork::runningManWithBox());

    struct ButtonSpec {
        ui::BitBtn** target;
        const char* caption;
        int left, top;
        // A function rather than a pixmap, so the table stays plain data and each glyph is drawn
        // when its button is made.
        QPixmap (*glyph)();
    };
    // Two columns and two rows, with edges that overlap by one pixel: 80 + 209 = 289 against the
    // second column's 288, and 136 + 65 = 201 against the second row's 200.
    const ButtonSpec buttons[] = {
        {&BitBtn1, " FORNECEDORES", 80, 136, artwork::sheetIntoTrayGlyph},
        {&BitBtn2, "PRODUTOS", 80, 200, artwork::barChartGlyph},
        {&BitBtn3, "ESTOQUES", 288, 136, artwork::sheetStackGlyph},
        {&BitBtn4, "RESULTADO GERENCIAL", 288, 200, artwork::sheetWithRaysGlyph},
    };
    for (const ButtonSpec& entry : buttons) {
        *entry.target = new ui::BitBtn(Panel10, QString::fromUtf8(entry.caption));
        (*entry.target)->setGlyph(entry.glyph());
        ui::place(*entry.target, entry.left, entry.top, 209, 65);
    }
}

// Builds the four screens from one table, so a change in the loop reaches all of them while a
// change in a row touches one. The panels must exist already, since the table copies their
// pointers; headings, drawings, labels, grids and navigators are given as addresses of members
// that the loop fills in.
void TForm1::buildReportScreens() {
    struct LabelSpec {
        ui::Label** target;
        const char* caption;
        int left, top;
    };
    struct ReportSpec {
        ui::Panel* panel;
        ui::Picture** heading;
        int headingLeft, headingTop;
        ui::Picture** drawing;
        int drawingLeft, drawingTop;
        // Only refers to an array that lives as long as `reports`; a ReportSpec copied out of this
        // function would be left with a dangling list.
        std::initializer_list<LabelSpec> labels;
        ui::DBGrid** grid;
        // Kept apart from navigatorSource, because a grid and the navigator below it need not work
        // on the same view.
        data::DataSource* gridSource;
        int gridLeft, gridTop, gridWidth, gridHeight;
        int cellColor;
        ui::DBNavigator** navigator;
        data::DataSource* navigatorSource;
        int navigatorLeft, navigatorTop;
    };
    // Values are matched to the members by position, so a member added to ReportSpec in the middle
    // shifts every row. In the first row the drawing ends at 48 + 129 = 177, above the label at
    // 184, and the grid ends at 200 + 241 = 441, above the navigator at 448. The products screen
    // differs: its grid ends at 32 + 257 = 289 across, and the drawing and navigator stand to its
    // right.
    const ReportSpec reports[] = {
        {Panel15,
         &Image26,
         128,
         8,
         &Image25,
         128,
         48,
         {{&Label46, "FORNECEDORES", 168, 184}},
         &DBGrid6,
         &DataSource5,
         8,
         200,
         545,
         241,
         13369085,
         &DBNavigator1,
         &DataSource5,
         152,
         448},
        {Panel16,
         &Image28,
         152,
         16,
         &Image27,
         328,
         232,
         {{&Label45, "PRODUTOS", 136, 120}},
         &DBGrid7,
         &DataSource6,
         32,
         152,
         257,
         305,
         13433800,
         &DBNavigator2,
         &DataSource6,
         312,
         376},
        // The stock report's navigator works the acquisition tab's product view, not its grid's.
        {Panel14,
         &Image24,
         160,
         8,
         &Image23,
         144,
         48,
         {{&Label47, "ESTOQUES", 216, 184}},
         &DBGrid5,
         &DataSource15,
         24,
         200,
         521,
         241,
         16636923,
         &DBNavigator4,
         &DataSource8,
         168,
         444},
        {Panel17,
         &Image30,
         128,
         8,
         &Image29,
         128,
         48,
         {{&Label43, "RESULTADO", 168, 184}, {&Label44, "GERENCIAL", 256, 184}},
         &DBGrid8,
         &DataSource11,
         8,
         200,
         545,
         233,
         16311243,
         &DBNavigator3,
         &DataSource11,
         152,
         448},
    };
    for (const ReportSpec& entry : reports) {
        *entry.heading = layout::picture(entry.panel, entry.headingLeft, entry.headingTop, 209, 41,
                                         reportsHeading());
        *entry.drawing = layout::picture(entry.panel, entry.drawingLeft, entry.drawingTop, 209, 129,
                                         artwork::runningManWithBox());
        // A list because the management result's title is made of two labels side by side; the
        // other screens have one.
        for (const LabelSpec& label : entry.labels)
            *label.target = layout::label(entry.panel, QString::fromUtf8(label.caption), label.left,
                                          label.top, kLabelFont);

        ui::DBGrid* grid = new ui::DBGrid(entry.panel, entry.gridSource);
        grid->setColor(entry.cellColor);
        grid->setFixedColor(kReportFixedColor);
        grid->setCellFont(kCellFont);
        grid->setTitleFont(kTitleFont);
        ui::place(grid, entry.gridLeft, entry.gridTop, entry.gridWidth, entry.gridHeight);
        *entry.grid = grid;

        *entry.navigator = new ui::DBNavigator(
            entry.panel, entry.navigatorSource,
            {ui::DBNavigator::First, ui::DBNavigator::Prior, ui::DBNavigator::Next,
             ui::DBNavigator::Last, ui::DBNavigator::Insert, ui::DBNavigator::Delete,
             ui::DBNavigator::Edit, ui::DBNavigator::Post, ui::DBNavigator::Cancel,
             ui::DBNavigator::Refresh});
        // All four navigators get the same size, 240 pixels for ten buttons, or 24 each on
        // average. The set includes Insert, Delete, Edit and Post, so these screens can change
        // rows as well as show them.
        ui::place(*entry.navigator, entry.navigatorLeft, entry.navigatorTop, 240, 25);
    }
}
