#pragma once

#include <QLineEdit>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/table.h"

namespace ui {

// An edit box bound to one field of a view through a data source.
//
// Text(): what the box shows now: text typed and not yet written; otherwise the field's edit
// text while the box has the focus and may change the field; the display text in every other
// case (a read-only or disabled box always shows the display text).
//
// Writes typed text into the field on leaving the box and when the view posts or settles; a refused
// write on leaving selects all and keeps the focus, and the error box shows. Number and money boxes
// refuse, with a beep, characters other than + - digits E e and the decimal separator. A keystroke
// that changes the text of a box that is not read-only first puts the view into edit state. Text
// boxes accept at most the field's size unless MaxLength is set. Esc puts the field's text back.
// Enter writes nothing: the typed text waits for one of those. Losing the focus to another window,
// a popup or a menu is not leaving the box.
class DBEdit : public QLineEdit, public data::DataLink {
public:
    // A box showing `fieldName` of the source's view; a name the view does not declare shows
    // nothing and accepts no typing.
    DBEdit(QWidget* parent, data::DataSource* source, const std::string& fieldName);

    // What the box shows now, as UTF-8 (see above).
    std::string Text() const;
    bool ReadOnly() const { return isReadOnly(); }
    // A read-only box shows the display text and takes no typing.
    void setReadOnly(bool readOnly);
    // Limits typing to `maxLength` characters; 0 goes back to the field's size.
    void setMaxLength(int maxLength);
    // Paints the box's background in this colour.
    void setColor(int color);
    // Draws the box's text in this colour.
    void setTextColor(int color);
    // The bound field object; nullptr when the view does not declare the name.
    data::Field* field() const;
    // Binds the box to another field of its view and shows it; typed text not yet written is
    // dropped.
    void setFieldName(const std::string& fieldName);
    bool modifiedText() const { return typed_; }  // text typed and not yet written

    // data::DataLink
    // Writes the typed text into the field; a refusal throws to the view's operation.
    void updateData() override;
    // Shows the field again and drops typed text, unless another field was written.
    void dataChanged(const data::Field* field) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showField();
    void writeTyped();
    void writeKeepingFocus();
    std::string fieldText() const;
    bool editingField() const;
    bool refusesCharacters(const QString& typed) const;
    int lengthLimit() const;
    bool ensureEditing();
    void applyChange(const std::function<void(QLineEdit&)>& onProbe,
                     const std::function<void()>& onBox);
    std::string fieldName_;
    bool typed_ = false;
    bool ownMaxLength_ = false;
    int ownLimit_ = 0;
};

// Browse buttons of a view. Each button is enabled as the navigator rules say and runs its view
// operation through the handler dispatcher; delete asks "Delete record?" first.
// The buttons take no focus, so typed text reaches its field when the operation settles or posts.
class DBNavigator : public QWidget, public data::DataLink {
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    // Shows the `visible` buttons from left to right, sharing the navigator's width equally.
    DBNavigator(QWidget* parent, data::DataSource* source, std::initializer_list<Button> visible);

    // The button, or nullptr when it is not shown.
    QWidget* button(Button which) const;
    // Enables the buttons as the view now stands.
    void dataChanged(const data::Field* field) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateButtons();
    void run(Button which);
    QWidget* buttons_[10] = {};
    std::vector<Button> visible_;
};

}  // namespace ui
