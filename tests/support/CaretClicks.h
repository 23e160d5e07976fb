#pragma once

#include <QLineEdit>
#include <QTest>

namespace tarvelo::test {

// Clicks `line` at the point where the caret lands at `position` (1: between the first two
// characters), as a user clicks into the text. False when no point of the edit puts it there.
inline bool clickAtCaret(QLineEdit *line, int position)
{
    const int y = line->height() / 2;
    for (int x = 0; x < line->width(); ++x) {
        if (line->cursorPositionAt(QPoint(x, y)) == position) {
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, y));
            return true;
        }
    }
    return false;
}

// Clicks into `line`, selects all it holds and types `text` over it, key by key (ASCII only:
// the key simulator types nothing else).
inline void typeOver(QLineEdit *line, const QString &text)
{
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
}

} // namespace tarvelo::test
