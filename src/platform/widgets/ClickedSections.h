#pragma once

#include <QObject>

class QDateTimeEdit;
class QKeyEvent;
class QLineEdit;

namespace tarvelo::widgets {

// A date or time edit takes no digit typed at a bare caret. With this filter a click in its
// text, Home and End select the section at the caret (day, month, year, hour, minute), so that
// digits type over it and the edit moves on to the next one as it does once a section is
// complete. A dragged selection is left as it is.
class ClickedSections : public QObject {
    Q_OBJECT

public:
    // Watches `edit`, whose text is in `line` (the edit's own line edit); owned by the edit.
    ClickedSections(QDateTimeEdit *edit, QLineEdit *line);

signals:
    // A click, Home or End placed the caret anew and the section there, if any, is selected.
    void caretPlaced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectSectionAtCaret();

    QDateTimeEdit *m_edit;
    QLineEdit *m_line;
};

// Home or End alone: keys after which a date's edit selects the section at the caret.
bool selectsSectionAtCaret(const QKeyEvent *event);

} // namespace tarvelo::widgets
