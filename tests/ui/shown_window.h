#pragma once

// A real top-level window, shown and active, so that focus and keyboard input behave as on a
// desktop; controls under test are built inside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "gui_support/recording_dialogs.h"

// Types `text` into `widget` key by key; characters beyond ASCII come as their text alone, as a
// keyboard layout or an input method that has them would send them (an emoji as one character).
inline void typeText(QWidget* widget, const QString& text) {
    for (const char32_t character : text.toUcs4()) {
        if (character < 128)
            QTest::keyClick(widget, static_cast<char>(character));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown,
                                QString::fromUcs4(&character, 1), Qt::NoModifier);
    }
}

class ShownWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(500, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Gives the keyboard focus to `widget` as a click into it would.
    void focus(QWidget* widget) {
        widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(widget->hasFocus());
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    RecordingDialogs dialogs;
    QWidget window;
};
