#pragma once

#include <QString>

class QKeyEvent;
class QLineEdit;

namespace tarvelo::widgets {

// Typing over the sections of a date shown in a plain line edit ("02/03/2024", the runs of
// digits), the way a date edit takes them: a line edit would insert the digits typed at a caret
// and mangle the date ("1402/03/2024"). Once a section is selected (a click, Home or End in the
// shown date), digits type over it and, when it is full, the next section is selected; a
// separator typed in a section moves on to the next one. Any other key, or a text changed in
// some other way, ends the sectioned typing and the line edit types as usual again.
class DigitSections {
public:
    explicit DigitSections(QLineEdit *line) : m_line(line) {}

    // Selects the section at the caret (the run of digits the caret is in or ends); false when
    // the caret touches none.
    bool selectAtCaret();
    // Before the line edit handles a key: true when the key moved on to the next section and
    // the line edit must not type it.
    bool keyPress(const QKeyEvent *event);
    // After the line edit has handled the key that keyPress let through.
    void keyPressed();
    // Ends the sectioned typing.
    void stop() { m_start = -1; }

private:
    bool isTyping() const;
    bool select(int start, int width);
    bool selectNextAfter(int position);

    QLineEdit *m_line;
    int m_start = -1;   // where the section being typed begins; -1 when none is
    int m_width = 0;    // its length when it was selected
    int m_typed = 0;    // digits typed into it
    bool m_digitKey = false;
    QString m_text;     // the text as the sectioned typing left it
};

} // namespace tarvelo::widgets
