/*
 * Small factories that create a control under the given parent, place it, apply its look and hand
 * back the raw pointer. Looks are optional through sentinels: a negative colour or a maximum
 * length of zero means the setter is not called and the control keeps its own default.
 * chainTabOrder() works on finished controls: it flattens the listed widgets into one sequence and
 * then links neighbours.
 */
#include "app/layout.h"

#include <algorithm>
#include <vector>

namespace layout {

ui::Picture* picture(QWidget* parent, int left, int top, int width, int height,
                     const QPixmap& image) {
    auto* result = new ui::Picture(parent);
    ui::place(result, left, top, width, height);
    result->setImage(image);
    return result;
}

ui::Label* label(QWidget* parent, const QString& caption, int left, int top,
                 const ui::FontSpec& font, int color) {
    auto* result = new ui::Label(parent, caption);
    result->move(left, top);
    result->setFontSpec(font);
    if (color >= 0) result->setOpaqueColor(color);
    return result;
}

ui::Bevel* bevel(QWidget* parent, ui::Bevel::Shape shape, int left, int top, int width,
                 int height) {
    auto* result = new ui::Bevel(parent, shape);
    ui::place(result, left, top, width, height);
    // A new widget is stacked above its existing siblings; lowering the bevel keeps it from
    // covering controls built before it.
    result->lower();
    return result;
}

ui::DBEdit* dbEdit(QWidget* parent, data::DataSource* source, const std::string& fieldName,
                   int left, int top, int width, int height, const BoxLook& look) {
    auto* result = new ui::DBEdit(parent, source, fieldName);
    ui::place(result, left, top, width, height);
    // The test is >= 0 because 0 is itself a colour, black.
    if (look.color >= 0) result->setColor(look.color);
    result->setReadOnly(look.readOnly);
    if (look.maxLength > 0) result->setMaxLength(look.maxLength);
    if (look.textColor >= 0) result->setTextColor(look.textColor);
    result->setEnabled(look.enabled);
    result->setVisible(look.visible);
    return result;
}

namespace {

// The focusable controls of `widget` in their own tab order, the widget itself first.
void collectFocusable(QWidget* widget, std::vector<QWidget*>& out) {
    if (widget->focusPolicy() & Qt::TabFocus) out.push_back(widget);
    QWidget* next = widget->nextInFocusChain();
    // Qt's focus chain is a ring through the whole window, so the walk ends on coming back to the
    // start, and widgets outside this one are filtered out.
    while (next && next != widget) {
        // The search in `out` keeps a control listed both by itself and inside a container at its
        // first position.
        if (widget->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) &&
            std::find(out.begin(), out.end(), next) == out.end())
            out.push_back(next);
        next = next->nextInFocusChain();
    }
}

}  // namespace

void chainTabOrder(std::initializer_list<QWidget*> widgets) {
    std::vector<QWidget*> order;
    // Collect everything before linking: setTabOrder() rewires the very chain that
    // collectFocusable() walks.
    for (QWidget* widget : widgets) collectFocusable(widget, order);
    // For a, b, c this links a to b, then b to c; with fewer than two controls nothing is linked.
    for (std::size_t index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

}  // namespace layout
