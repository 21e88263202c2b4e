// What a new user must be able to read: white bold text on the search controls' title-bar blue,
// weekday headings of the calendar that fit their columns and are told apart, and captions that
// end before the box beside them.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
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

// Where the ink of a label's caption ends, in pixels from its left edge, painted in its font at
// `ratio` device pixels per pixel, as far as the text reaches whatever the label's own width.
double captionInkEnd(const ui::Label& label, qreal ratio) {
    const QSize room(label.width() * 2 + 20, label.height());
    QImage image(room * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(label.font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), room), Qt::AlignLeft | Qt::AlignTop, label.text());
    }
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = last + 1; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) last = x;
    return (last + 1) / ratio;
}

// The screen a control belongs to: the content panel, notebook page or bar it lies in.
QWidget* screenOf(const TForm1& form, QWidget* control) {
    QWidget* screen = control;
    while (screen->parentWidget() && screen->parentWidget() != form.Panel1 &&
           screen->parentWidget() != form.ComprasPage->parentWidget())
        screen = screen->parentWidget();
    return screen;
}

bool isBox(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QAbstractButton*>(widget) || dynamic_cast<ui::Label*>(widget);
}

TEST_F(LegibilityTest, EveryCaptionEndsBeforeTheBoxToItsRightAtOneAndTwoDevicePixels) {
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        for (ui::Label* label : form->findChildren<ui::Label*>()) {
            QWidget* screen = screenOf(*form, label);
            if (!label->isVisibleTo(screen)) continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect caption(label->mapTo(form.get(), QPoint(0, 0)), label->size());
            const double inkEnd = captionInkEnd(*label, ratio);
            EXPECT_LE(inkEnd, label->width()) << "the label cuts its own caption";
            // The nearest box beside the caption, on its right.
            const QWidget* nearest = nullptr;
            QRect nearestBox;
            for (QWidget* control : controls) {
                if (control == label || !isBox(control) || screenOf(*form, control) != screen ||
                    !control->isVisibleTo(screen))
                    continue;
                const QRect box(control->mapTo(form.get(), QPoint(0, 0)), control->size());
                if (box.bottom() < caption.top() || box.top() > caption.bottom() ||
                    box.left() <= caption.left())
                    continue;
                if (!nearest || box.left() < nearestBox.left()) {
                    nearest = control;
                    nearestBox = box;
                }
            }
            if (!nearest) continue;
            // Two clear pixels at least: one is read as touching the box's edge.
            EXPECT_LE(caption.left() + inkEnd + 2, nearestBox.left())
                << "touches or hides under " << nearest->metaObject()->className() << " at "
                << nearestBox.left();
        }
    }
}

}  // namespace
