#pragma once

#include <QLineEdit>
#include <string>

#include "data/table.h"

namespace ui {

// An edit box bound to one field of a view through a data source.
//
// Text(): what the box shows now: text typed and not yet written; otherwise the field's edit
// text while the box has the focus and may change the field; the display text in every other
// case (a read-only or disabled box always shows the display text).
//
// Writes typed text into the field on leaving the box, on Enter and when the view posts or
// settles; a refused write on leaving selects all and keeps the focus, and the error box shows.
// Number and money boxes refuse, with a beep, characters other than + - digits E e and the
// decimal separator. A keystroke that changes the text of a box that is not read-only first puts
// the view into edit state. Text boxes accept at most the field's size unless MaxLength is set.
// Esc puts the field's text back.
class DBEdit : public QLineEdit, public data::DataLink {
public:
    DBEdit(QWidget* parent, data::DataSource* source, const std::string& fieldName);

    std::string Text() const;
    bool ReadOnly() const { return isReadOnly(); }
    void setReadOnly(bool readOnly);
    void setMaxLength(int maxLength);  // limits typing only
    void setColor(int color);
    void setTextColor(int color);
    data::Field* field() const;
    bool modifiedText() const { return typed_; }  // text typed and not yet written

    // data::DataLink
    void updateData() override;
    void dataChanged(const data::Field* field) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void showField();
    void writeTyped();
    std::string fieldName_;
    bool typed_ = false;
    bool ownMaxLength_ = false;
};

// Browse buttons of a view. Each button is enabled as the navigator rules say and runs its view
// operation through the handler dispatcher; delete asks "Delete record?" first.
class DBNavigator : public QWidget, public data::DataLink {
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    DBNavigator(QWidget* parent, data::DataSource* source, std::initializer_list<Button> visible);

    QWidget* button(Button which) const;
    void dataChanged(const data::Field* field) override;

private:
    void updateButtons();
    QWidget* buttons_[10] = {};
};

}  // namespace ui
