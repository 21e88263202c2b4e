// What a new user must be able to read: white bold text on the search controls' title-bar blue,
// and weekday headings of the calendar that fit their columns and are told apart.

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QImage>
#include <QTableView>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "gui_support/form_fixture.h"

namespace {

double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double lighter = std::max(relativeLuminance(first), relativeLuminance(second));
    const double darker = std::min(relativeLuminance(first), relativeLuminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour painted most often in `image`, `margin` pixels in from its edges.
QRgb mostPainted(const QImage& image, int margin) {
    std::map<QRgb, int> counts;
    for (int y = margin; y < image.height() - margin; ++y)
        for (int x = margin; x < image.width() - margin; ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// Where an image differs from its background: the shape of what is drawn, whatever its colour.
std::vector<bool> inkShape(const QImage& image) {
    const QRgb background = mostPainted(image, 0);
    std::vector<bool> shape;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) shape.push_back(image.pixel(x, y) != background);
    return shape;
}

class LegibilityTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        openForm();
    }
};

TEST_F(LegibilityTest, WhiteBoldTextOnTheSearchControlsReadsAtFourAndAHalfToOne) {
    const std::pair<const char*, QWidget*> controls[] = {
        {"ComboBox2", form->ComboBox2},
        {"Edit8", form->Edit8},
        {"ComboBox1", form->ComboBox1},
        {"Edit7", form->Edit7},
    };
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(control->palette().color(QPalette::Text), QColor(Qt::white));
        EXPECT_TRUE(control->font().bold());
        // The colour the control paints inside its frame is its background.
        const QColor background = QColor::fromRgb(mostPainted(control->grab().toImage(), 3));
        EXPECT_GE(contrastRatio(background, Qt::white), 4.5) << background.name().toStdString();
    }
}

TEST_F(LegibilityTest, TheCalendarsWeekdayHeadingsFitTheirColumnsAndDiffer) {
    ui::MonthCalendar* calendar = form->MonthCalendar1;
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    // The shapes the calendar really paints above each column, whatever their colour: a cut
    // heading ("s…" for both "sex." and "sáb.") makes two alike.
    const QImage painted = view->grab().toImage();
    std::vector<std::vector<bool>> paintedHeadings;
    std::set<QString> headings;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto weekday = static_cast<Qt::DayOfWeek>(day);
        const QString heading = calendar->weekdayHeading(weekday);
        SCOPED_TRACE(heading.toStdString());
        const int column = calendar->weekdayColumn(weekday);
        const QVariant font = view->model()->data(view->model()->index(0, column), Qt::FontRole);
        const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : view->font());
        EXPECT_LE(metrics.horizontalAdvance(heading), view->columnWidth(column));
        EXPECT_GE(heading.size(), 3);
        headings.insert(heading);
        const QRect cell = view->visualRect(view->model()->index(0, column));
        paintedHeadings.push_back(inkShape(painted.copy(cell)));
    }
    EXPECT_EQ(headings.size(), 7u);
    for (std::size_t first = 0; first < paintedHeadings.size(); ++first)
        for (std::size_t second = first + 1; second < paintedHeadings.size(); ++second)
            EXPECT_TRUE(paintedHeadings[first] != paintedHeadings[second])
                << "columns " << first << " and " << second;
    // Without regional settings the calendar speaks Brazilian Portuguese.
    if (QLocale().language() == QLocale::C) {
        EXPECT_EQ(calendar->weekdayHeading(Qt::Friday), QStringLiteral("sex"));
        EXPECT_EQ(calendar->weekdayHeading(Qt::Saturday), QString::fromUtf8("sáb"));
        EXPECT_EQ(calendar->weekdayColumn(Qt::Sunday), 0);
    }
}

}  // namespace
