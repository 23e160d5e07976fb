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

} // namespace tarvelo::test
