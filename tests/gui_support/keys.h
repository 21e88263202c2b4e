#pragma once

// Typing as a keyboard does, for tests and fuzz targets that drive real controls.

#include <QTest>
#include <QWidget>

// Types `text` into `widget` key by key; characters beyond ASCII come as their text alone, as a
// keyboard layout that has them would send them.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 128)
            QTest::keyClick(widget, character.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
    }
}
