#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class QDateTimeEdit;
class QKeyEvent;
class QLineEdit;

namespace tarvelo::widgets {

// The typing side of a date or time edit. A value set by code, by the arrows, the mouse wheel or
// the calendar goes out at once (committed); a value the user types is held back until the edit
// is completed (left, or Enter pressed), so that nothing that follows the value (the field, a
// form's handlers writing it back into the edit) can disturb the text being typed. Escape while
// typing brings back the last value that went out and keeps the key from the window.
//
// A date typed whole from its first digit ("05061990", "5/6/1990") is read as typed, so that a
// day the edit would otherwise bend to fit the month ("31/02" shown as "28/02") is refused: the
// edit goes back to the last value that went out and `refused` is emitted with the typed text.
//
// A click in the edit's text, Home and End select the section at the caret (day, month, year,
// hour, minute), since the edit takes no digit typed at a bare caret; the digits then type over
// that section and the edit moves on to the next one as it does once a section is complete. The
// keys typed from there on are read afresh: a whole date typed from the first section after a
// click or Home is read as typed, as after tabbing in.
class TypedEntry : public QObject {
    Q_OBJECT

public:
    // Watches `edit`, whose text is in `line` (the edit's own line edit).
    TypedEntry(QDateTimeEdit *edit, QLineEdit *line);

    bool isTyping() const { return m_typing; }

    // To be called by the edit before it handles a key press. True when the key has been dealt
    // with (Escape undoing the typing); otherwise the edit goes on with it.
    bool keyPress(const QKeyEvent *event);
    // True for a key the edit must have before the window's shortcuts (Escape while typing).
    bool wantsKey(const QKeyEvent *event) const;

    // Shows `value` without anything going out (the edit showing its field).
    void show(const QDateTime &value);

signals:
    void committed();
    void refused(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void valueChanged();
    void complete();
    void undo();
    void finishTyping();

    QDateTimeEdit *m_edit;
    QLineEdit *m_line;
    QDateTime m_committed;
    QString m_keys;
    bool m_typing = false;
    bool m_keysAfresh = false;
    bool m_pending = false;
    bool m_fromStart = false;
    bool m_quiet = false;
};

// A whole date typed as keys: day, month and year with separators ("5/6/1990", "05-06-90") or as
// eight or six digits ("05061990", "050690"); a two-digit year is read as the desktop reads it
// (1930 to 2029). The date, an invalid QDate when the keys name no day of the calendar
// ("31/02/2026"), or nothing when the keys are no whole date.
std::optional<QDate> typedDate(const QString &keys);

} // namespace tarvelo::widgets
