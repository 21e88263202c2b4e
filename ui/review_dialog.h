#pragma once

// A list for the clerk to look over before work is done, with the button that does it and
// "Cancelar": the rows an import will store, for instance.

#include <QDialog>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace ui {

// What a review box shows.
struct Review {
    std::string title;                           // the box's title
    std::string text;                            // above the list
    std::vector<std::string> headings;           // one per column
    std::vector<std::vector<std::string>> rows;  // one text per column
    std::string accept;                          // the caption of the button that goes on
};

class ReviewDialog : public QDialog {
public:
    // The box over `parent`, its list filled; "Cancelar" is the default button.
    ReviewDialog(const Review& review, QWidget* parent);
    QTableWidget* list() const { return list_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QTableWidget* list_;
    QPushButton* accept_;
    QPushButton* cancel_;
};

}  // namespace ui
