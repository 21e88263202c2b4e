/*
 * Binds an edit box and a row of browse buttons to a table view through a data source. Typed keys,
 * committed input method text and the context menu's editing commands go through applyChange,
 * which tries the change on a detached box, gets the view into edit state and only then changes
 * the real box. typed_ marks text that the field does not have yet; writing it, Esc or a
 * notification from the view clears the mark, and showField takes the text from the field again.
 * The navigator runs view operations through dispatchEvent and enables its buttons from the view's
 * state.
 */
#include "ui/dbedit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <optional>

#include "data/regional.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"
#include "ui/navigator_glyphs.h"

namespace ui {

namespace {

// A detached box on which a change is tried first, to learn what it would do to the text.
class ProbeEdit : public QLineEdit {
public:
    using QLineEdit::inputMethodEvent;
    using QLineEdit::keyPressEvent;
};

// The outcome of a key depends on text, cursor and selection together, so the probe needs all
// three.
void copyEditState(const QLineEdit& from, QLineEdit& to) {
    to.setText(from.text());
    if (from.hasSelectedText()) {
        // A negative length leaves the cursor at the left end: three characters selected leftwards
        // down to position 2 become setSelection(5, -3), cursor at 2.
        const int start = from.selectionStart();
        const int length = from.selectionLength();
        // Keeps the cursor at the end of the selection it was on.
        if (from.cursorPosition() == start)
            to.setSelection(start + length, -length);
        else
            to.setSelection(start, length);
    } else {
        to.setCursorPosition(from.cursorPosition());
    }
}

// Characters, not UTF-16 units: a character beyond the basic plane (an emoji) takes two units.
int characterCount(const QString& text) {
    // An "a" followed by an emoji is 3 units and counts as 2; a separate combining accent counts
    // as a character of its own.
    return static_cast<int>(text.toUcs4().size());
}

// The first `count` characters of `text`, never half of one.
QString firstCharacters(const QString& text, int count) {
    // `end` counts units while `taken` counts characters: for "a", an emoji and "b" with count 2,
    // `end` goes to 1 and then 3. A count beyond the text returns all of it.
    int end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        // A surrogate without its partner counts as one character; the bounds test must come
        // before the look at the next unit.
        const bool pair =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// The text a change put between the unchanged head and tail of `before`, whole characters.
QString insertedText(const QString& before, const QString& after) {
    // From "abcd" to "abXYcd" the head is 2 and the tail 2, which leaves "XY".
    int head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    // Two different emoji can share their first unit; the head would then end inside a pair, so it
    // gives that unit back.
    if (head > 0 && after[head - 1].isHighSurrogate()) --head;
    int tail = 0;
    // Subtracting the head keeps the two parts from overlapping: from "aa" to "aaa" the head takes
    // 2, the tail gets 0 and the insertion is "a".
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // The same at the other end: a tail that starts with the second half of a pair gives it back
    // to the insertion.
    if (tail > 0 && after[after.size() - tail].isLowSurrogate()) --tail;
    return after.mid(head, after.size() - head - tail);
}

}  // namespace

// --- DBEdit --------------------------------------------------------------------------------

DBEdit::DBEdit(QWidget* parent, data::DataSource* source, const std::string& fieldName)
    : QLineEdit(parent), fieldName_(fieldName) {
    // Dropped text would enter the box without passing applyChange, so without the length limit
    // and the edit state.
    setAcceptDrops(false);
    setDataSource(source);
    showField();
}

// Searches by exact name at each call and keeps no pointer, so a new data source or field name
// takes effect at once. Callers must expect nullptr.
data::Field* DBEdit::field() const {
    const data::DataSource* source = dataSource();
    if (!source || !source->dataSet()) return nullptr;
    for (const auto& candidate : source->dataSet()->fields())
        if (candidate->fieldName() == fieldName_) return candidate.get();
    return nullptr;
}

void DBEdit::setFieldName(const std::string& fieldName) {
    fieldName_ = fieldName;
    // Without this, a later updateData would write text typed for the old field into the new one.
    typed_ = false;
    showField();
}

bool DBEdit::editingField() const {
    const data::Field* target = field();
    return hasFocus() && !isReadOnly() && isEnabled() && target && target->table().active();
}

// Empty when there is no such field or its table is not active.
std::string DBEdit::fieldText() const {
    const data::Field* target = field();
    if (!target || !target->table().active()) return {};
    return editingField() ? target->Text() : target->DisplayText();
}

std::string DBEdit::Text() const {
    return typed_ ? text().toStdString() : fieldText();
}

// Overwrites whatever the box holds and leaves typed_ as it is, so callers clear the mark first or
// call this only while it is clear.
void DBEdit::showField() {
    const QString shown = QString::fromStdString(fieldText());
    // An unchanged text keeps the cursor and selection where the user left them.
    if (shown != text()) QLineEdit::setText(shown);
}

void DBEdit::setReadOnly(bool readOnly) {
    QLineEdit::setReadOnly(readOnly);
    if (!typed_) showField();
}

// Qt's own maximum length stays unused, since it would also cut field texts that showField puts
// in. This limit acts in applyChange alone.
void DBEdit::setMaxLength(int maxLength) {
    ownMaxLength_ = maxLength > 0;
    ownLimit_ = maxLength;
}

// Returns 0 for no limit. A limit set on the box goes before the field's size, even when it is
// larger.
int DBEdit::lengthLimit() const {
    if (ownMaxLength_) return ownLimit_;
    const data::Field* target = field();
    return target && target->kind() == data::FieldKind::String ? target->size() : 0;
}

void DBEdit::setColor(int color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Base, toQColor(color));
    setPalette(colors);
}

void DBEdit::setTextColor(int color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, toQColor(color));
    setPalette(colors);
}

// When the field refuses, the exception leaves typed_ set, so the next leaving or posting tries
// the same text again. Without a field the text has nowhere to go and only the mark is dropped.
void DBEdit::writeTyped() {
    data::Field* target = field();
    if (!target) {
        typed_ = false;
        return;
    }
    // On a refusal the box keeps the typed text.
    target->setText(text().toStdString());
    // Cleared before showField, so the box takes the field's own form of the value: display text
    // once the focus is gone, edit text while it is still here.
    typed_ = false;
    showField();
}

void DBEdit::writeKeepingFocus() {
    dispatchEvent([this] {
        try {
            writeTyped();
        } catch (...) {
            // typed_ is still set at this point, so the focusInEvent this causes does not replace
            // the refused text. The rethrow lets the dispatcher see the failure.
            setFocus(Qt::OtherFocusReason);
            selectAll();
            throw;
        }
    });
}

void DBEdit::updateData() {
    if (typed_) writeTyped();
}

void DBEdit::dataChanged(const data::Field* changed) {
    // A null `changed` concerns every box. A write to another field returns here, so text being
    // typed in this box survives it.
    if (changed && changed != field()) return;
    typed_ = false;
    showField();
}

// One unacceptable character refuses the whole string. With a comma as decimal separator "1,5"
// passes and "1.5" does not. Characters are judged singly, not the number they form.
bool DBEdit::refusesCharacters(const QString& typed) const {
    const data::Field* target = field();
    if (!target || target->kind() == data::FieldKind::String) return false;
    const char32_t separator = data::regionalSettings().decimalSeparator;
    for (const char32_t character : typed.toUcs4()) {
        if (character < 0x20 || character == 0x7F) continue;  // Backspace, Enter and the like
        const bool accepted = (character >= U'0' && character <= U'9') || character == U'+' ||
                              character == U'-' || character == U'E' || character == U'e' ||
                              character == separator;
        if (!accepted) return true;
    }
    return false;
}

// Any state but Browse counts as ready, so Edit is not called again for each keystroke. `entered`
// stays false when Edit throws, which tells the caller to leave the box alone.
bool DBEdit::ensureEditing() {
    data::Field* target = field();
    if (!target || !target->table().active()) return false;
    data::Table& view = target->table();
    if (view.state() != data::DataSetState::Browse) return true;
    bool entered = false;
    dispatchEvent([&] {
        view.Edit();
        entered = true;
    });
    return entered;
}

// Both functions must make the same change, one on the probe and one on the real box. Trying it
// first means that a key which alters nothing never puts the view into edit state.
void DBEdit::applyChange(const std::function<void(QLineEdit&)>& onProbe,
                         const std::function<void()>& onBox) {
    const QString before = text();
    ProbeEdit probe;
    copyEditState(*this, probe);
    onProbe(probe);
    const QString after = probe.text();
    if (after == before) {
        onBox();  // moves the cursor or the selection only
        return;
    }
    // Past the length limit only the whole characters of an insertion that fit go in.
    const int limit = lengthLimit();
    std::optional<QString> fitting;
    const int length = characterCount(after);
    // The last test lets a text already over the limit be shortened, or altered without growing.
    if (limit > 0 && length > limit && length > characterCount(before)) {
        const QString inserted = insertedText(before, after);
        // Room is the limit less the characters outside the insertion. With limit 5, "XYZ" typed
        // or pasted into "abcd" gives length 7, 4 of them kept, so room is 1 and only "X" goes in.
        // A replaced selection is not among those kept and so frees its room.
        const int room = limit - (length - characterCount(inserted));
        // Returns before ensureEditing, so a full box does not change the view's state.
        if (room <= 0) return;
        fitting = firstCharacters(inserted, room);
    }
    if (!ensureEditing()) return;
    // Read again because entering edit state may have refreshed the box through dataChanged;
    // `before` could be out of date.
    const QString shown = text();
    if (fitting)
        insert(*fitting);
    else
        onBox();
    // The one place that sets the mark, and only for a real difference.
    if (text() != shown) typed_ = true;
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // With nothing typed, Esc is handled by Qt as in a plain box. Otherwise it is used up
        // here, so it does not go on to the parent, and the view stays in the state it is in.
        if (!typed_) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        typed_ = false;
        showField();
        selectAll();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter is no way of leaving an edit box: the typed text stays unwritten until the box
        // is left or its view posts or settles (a retyped date then reaches only the row posted).
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Must come before applyChange: the probe is not read-only, so a key would seem to change the
    // text and put the view into edit state.
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Shortcuts such as Ctrl+C are commands, not typing, and must work in number boxes too.
    const bool commandKey = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!commandKey && refusesCharacters(event->text())) {
        QApplication::beep();
        event->accept();
        return;
    }
    applyChange(
        [event](QLineEdit& probe) {
            // The probe gets a copy, so its accepting or ignoring the event does not affect the
            // original, which the real box handles afterwards.
            std::unique_ptr<QKeyEvent> copy(event->clone());
            // The cast holds because applyChange makes its box a ProbeEdit, where the protected
            // handler is public.
            static_cast<ProbeEdit&>(probe).keyPressEvent(copy.get());
        },
        [this, event] { QLineEdit::keyPressEvent(event); });
}

void DBEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Text still being composed is not part of text() yet, so it goes straight to Qt; the checks
    // wait for the commit.
    if (isReadOnly() || event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    if (refusesCharacters(event->commitString())) {
        QApplication::beep();
        event->accept();
        return;
    }
    applyChange(
        [event](QLineEdit& probe) {
            std::unique_ptr<QInputMethodEvent> copy(event->clone());
            static_cast<ProbeEdit&>(probe).inputMethodEvent(copy.get());
        },
        [this, event] { QLineEdit::inputMethodEvent(event); });
}

void DBEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The caller owns the menu Qt creates.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's editing commands change the text as typing does.
    const std::pair<const char*, void (QLineEdit::*)()> commands[] = {
        {"edit-undo", &QLineEdit::undo},  {"edit-redo", &QLineEdit::redo},
        {"edit-cut", &QLineEdit::cut},    {"edit-paste", &QLineEdit::paste},
        {"edit-delete", &QLineEdit::del},
    };
    // Actions are recognised by the object names Qt gives them. Copy and select all are not in the
    // table and keep Qt's handling, since they change no text.
    for (QAction* action : menu->actions()) {
        for (const auto& [name, command] : commands) {
            if (action->objectName() != QLatin1String(name)) continue;
            // Qt's own connection has to go first, or the command would run twice, once of them
            // outside applyChange.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, command = command] {
                applyChange([command](QLineEdit& probe) { (probe.*command)(); },
                            [this, command] { (this->*command)(); });
            });
        }
    }
    menu->exec(event->globalPos());
}

// Typed text is left alone, be it refused a moment ago or kept while another window was in front.
void DBEdit::focusInEvent(QFocusEvent* event) {
    // The edit text replaces the display text before Qt selects the box's text.
    if (!typed_) showField();
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool leaving = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                         reason != Qt::MenuBarFocusReason;
    // Runs whatever the reason, since showField itself picks edit or display text by the focus as
    // it now stands.
    if (!typed_) {
        showField();
        return;
    }
    if (leaving) writeKeepingFocus();
}

// Also catches changes made from outside, such as a disabled parent, which disables the box with
// it. Typed text is not replaced.
void DBEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if ((event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange) &&
        !typed_)
        showField();
}

// --- DBNavigator ---------------------------------------------------------------------------

DBNavigator::DBNavigator(QWidget* parent, data::DataSource* source,
                         std::initializer_list<Button> visible)
    : QWidget(parent), visible_(visible) {
    // buttons_ is indexed by the enum value and visible_ by position; slots of buttons not listed
    // stay nullptr. List a button only once, as it has a single slot.
    for (const Button which : visible_) {
        auto* shown = new QToolButton(this);
        shown->setFocusPolicy(Qt::NoFocus);
        connect(shown, &QToolButton::clicked, this, [this, which] { run(which); });
        buttons_[which] = shown;
    }
    setDataSource(source);
    updateButtons();
}

QWidget* DBNavigator::button(Button which) const {
    return buttons_[which];
}

void DBNavigator::dataChanged(const data::Field*) {
    updateButtons();
}

void DBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Also keeps the division below from dividing by zero.
    if (visible_.empty()) return;
    const int count = static_cast<int>(visible_.size());
    const int buttonWidth = width() / count;
    // Six buttons in a width of 100 get 16 each, and the 4 pixels left over are split into 2 on
    // either side. For the pictures, a button 27 by 25 gives 25 - 6 = 19, made even 18, held to
    // 14.
    const int margin = (width() - buttonWidth * count) / 2;
    // Pictures fill the buttons less a margin, in even sizes so that they sit centred.
    const int glyphSize = std::clamp((std::min(buttonWidth, height()) - 6) & ~1, 6, 14);
    for (int index = 0; index < count; ++index) {
        QToolButton* shown = static_cast<QToolButton*>(buttons_[visible_[index]]);
        shown->setGeometry(margin + index * buttonWidth, 0, buttonWidth, height());
        if (shown->iconSize().width() != glyphSize) {
            shown->setIcon(navigatorGlyph(visible_[index], glyphSize));
            shown->setIconSize(QSize(glyphSize, glyphSize));
        }
    }
}

// Without a source or view `active` is false, which disables every button and keeps the tests
// below from using a null pointer.
void DBNavigator::updateButtons() {
    const data::Table* view = dataSource() ? dataSource()->dataSet() : nullptr;
    const bool active = view && view->active();
    const bool browsing = active && view->state() == data::DataSetState::Browse;
    const bool editing = active && (view->state() == data::DataSetState::Edit ||
                                    view->state() == data::DataSetState::Insert);
    const bool hasRow = active && !view->isEmpty();
    // The order must match the Button enum, because the loop below uses one index for both arrays.
    const bool enabled[10] = {
        active && !view->Bof(),  // First
        active && !view->Bof(),  // Prior
        active && !view->Eof(),  // Next
        active && !view->Eof(),  // Last
        active,                  // Insert
        hasRow,                  // Delete
        browsing && hasRow,      // Edit: on a view with no row only insert and refresh apply
        editing,                 // Post
        editing,                 // Cancel
        active,                  // Refresh
    };
    for (int index = 0; index < 10; ++index)
        if (buttons_[index]) buttons_[index]->setEnabled(enabled[index]);
}

void DBNavigator::run(Button which) {
    data::Table* view = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!view) return;
    dispatchEvent([view, which] {
        switch (which) {
            case First:
                view->First();
                break;
            case Prior:
                view->Prior();
                break;
            case Next:
                view->Next();
                break;
            case Last:
                view->Last();
                break;
            case Insert:
                view->Insert();
                break;
            case Delete:
                // Asked inside the dispatched function; an answer of no leaves the row as it is.
                if (Dialogs::current().confirm("Delete record?")) view->Delete();
                break;
            case Edit:
                view->Edit();
                break;
            case Post:
                view->Post();
                break;
            case Cancel:
                view->Cancel();
                break;
            case Refresh:
                view->Refresh();
                break;
        }
    });
    // A refused operation may still have changed the view's state.
    updateButtons();
}

}  // namespace ui
