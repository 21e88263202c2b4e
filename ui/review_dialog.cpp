/*
 * Builds the whole box in the constructor: a wrapped text, a read-only table and two buttons whose
 * signals end the dialog as accepted or rejected. The texts are copied out of the Review, so it
 * need not outlive the call.
 */
#include "ui/review_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

ReviewDialog::ReviewDialog(const Review& review, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(review.title));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromStdString(review.text), this);
    // Markup in the text, such as "<b>", is shown as typed.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    list_ = new QTableWidget(static_cast<int>(review.rows.size()),
                             static_cast<int>(review.headings.size()), this);
    QStringList headings;
    for (const std::string& heading : review.headings) headings << QString::fromStdString(heading);
    list_->setHorizontalHeaderLabels(headings);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->verticalHeader()->hide();
    // Rows may differ in length from the headings: with 3 headings, a row of 5 texts loses its
    // last 2, and a row of 2 leaves its third cell without an item, where item() gives null.
    for (std::size_t row = 0; row < review.rows.size(); ++row)
        for (std::size_t column = 0;
             column < review.rows[row].size() && column < review.headings.size(); ++column)
            list_->setItem(static_cast<int>(row), static_cast<int>(column),
                           new QTableWidgetItem(QString::fromStdString(review.rows[row][column])));
    // Runs after the filling, because the widths are measured from the contents.
    list_->resizeColumnsToContents();
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    accept_ =
        buttons->addButton(QString::fromStdString(review.accept), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Enter pressed in the list cancels.
    cancel_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 420);
}

}  // namespace ui
