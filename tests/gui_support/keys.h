#pragma once

// Typing as a keyboard does, for tests and fuzz targets that drive real controls.

#include <QTest>
#include <QWidget>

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
