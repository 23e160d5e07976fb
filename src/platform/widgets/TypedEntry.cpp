/*
 * Follows what the user types into a QDateTimeEdit and decides when its value goes out. keyPress
 * starts typing mode and collects the keys; it is called by the edit, and also by ShortYearKeys
 * for the keys that filter takes. While typing, valueChanged holds changes back. complete runs on
 * editingFinished: it checks a whole typed date with typedDate, then emits committed once if the
 * value differs from m_committed. show and undo set the edit under m_quiet, so no signal leaves.
 */
#include "TypedEntry.h"

#include "ClickedSections.h"
#include "ShortYear.h"

#include "platform/dataset/ValueConversion.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace tarvelo::widgets {

namespace {

bool typesText(const QKeyEvent *event)
{
    // Backspace and Delete count as typing even though they carry no printable text.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

int yearOfDigits(const QString &digits)
{
    const int year = digits.toInt();
    // "7" and "07" go through fullYearOfShortYear, while "1990" is taken as it is.
    return digits.size() <= 2 ? dataset::values::fullYearOfShortYear(year) : year;
}

} // namespace

std::optional<QDate> typedDate(const QString &keys)
{
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4}|\\d{2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4}|\\d{2})$"));
    // The separated form is tried first, and bare digits only when it fails.
    QRegularExpressionMatch match = separated.match(keys);
    if (!match.hasMatch())
        match = digits.match(keys);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(yearOfDigits(match.captured(3)), match.captured(2).toInt(), match.captured(1).toInt());
    // Keys shaped like a date but naming no real day ("31/02/2026") give an invalid date, which
    // complete refuses. Keys of no date shape give nullopt, and the edit's own reading then
    // stands.
    return date.isValid() ? date : QDate();
}

TypedEntry::TypedEntry(QDateTimeEdit *edit, QLineEdit *line)
    : QObject(edit), m_edit(edit), m_line(line), m_committed(edit->dateTime())
{
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TypedEntry::valueChanged);
    connect(edit, &QAbstractSpinBox::editingFinished, this, &TypedEntry::complete);
    // A click, Home or End marks the keys to be read afresh. The next key then restarts the
    // collection and checks again whether typing begins at the first section.
    connect(new ClickedSections(edit, line), &ClickedSections::caretPlaced, this, [this] { m_keysAfresh = true; });
    edit->installEventFilter(this);
    // ShortYearKeys swallows the digit it reads as a year. This callback passes that digit to
    // keyPress, so m_keys still contains it.
    new ShortYearKeys(edit, [this](const QKeyEvent *key) { keyPress(key); });
}

// A short year is read before the edit is left or Enter completes it, since the edit would put
// its last value back then.
bool TypedEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    const bool leaving = event->type() == QEvent::FocusOut;
    const bool enter = event->type() == QEvent::KeyPress
                       && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                           || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
    if (leaving || enter)
        readShortYear(m_edit);
    return false;
}

bool TypedEntry::keyPress(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_typing) {
        undo();
        return true;
    }
    if (!typesText(event))
        return false;
    if (!m_typing || m_keysAfresh) {
        m_typing = true;
        m_keysAfresh = false;
        m_keys.clear();
        // Typing counts as from the start when the caret is at position 0, when a selection begins
        // there, or when the edit shows its special value text.
        m_fromStart = m_line->cursorPosition() == 0 || (m_line->hasSelectedText() && m_line->selectionStart() == 0)
                      || m_edit->text() == m_edit->specialValueText();
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        m_fromStart = false; // corrected: what the edit shows is what is meant
    else
        m_keys += event->text();
    // Returning false lets the edit handle the key itself; only Escape while typing is taken.
    return false;
}

bool TypedEntry::wantsKey(const QKeyEvent *event) const
{
    return m_typing && event->key() == Qt::Key_Escape;
}

void TypedEntry::show(const QDateTime &value)
{
    m_quiet = true;
    m_edit->setDateTime(value);
    m_quiet = false;
    // The value is read back from the edit rather than taken from `value`, so any clamping by the
    // edit to its range is what counts as committed.
    m_committed = m_edit->dateTime();
}

void TypedEntry::valueChanged()
{
    if (m_quiet)
        return;
    if (m_typing) {
        // While typing, a change only marks itself pending; it goes out in complete.
        m_pending = true;
        return;
    }
    m_committed = m_edit->dateTime();
    emit committed();
}

void TypedEntry::complete()
{
    if (!m_typing)
        return;
    // The typed keys are read as a whole date only when typing began at the first section and the
    // edit shows a day. Otherwise the edit's own value stands.
    if (m_fromStart && (m_edit->displayedSections() & QDateTimeEdit::DaySection)) {
        if (const std::optional<QDate> date = typedDate(m_keys)) {
            if (!date->isValid()) {
                // Keys typed as bare digits are shown with their separators.
                const QString typed = m_keys.contains(QRegularExpression(QStringLiteral("\\D")))
                                          ? m_keys
                                          : m_keys.left(2) + u'/' + m_keys.mid(2, 2) + u'/' + m_keys.mid(4);
                // Example: keys "31022026" are refused as "31/02/2026". undo restores the last
                // committed value before refused is emitted, so a handler of refused sees the old
                // value.
                undo();
                emit refused(typed);
                return;
            }
            // The edit may have bent the day to an intermediate month while the keys came in.
            if (*date != m_edit->date())
                m_edit->setDate(*date);
        }
    }
    // m_pending is saved because finishTyping clears it. committed goes out only if a change
    // arrived while typing and the final value differs, so typing back the same date sends
    // nothing.
    const bool pending = m_pending;
    finishTyping();
    if (pending && m_edit->dateTime() != m_committed) {
        m_committed = m_edit->dateTime();
        emit committed();
    }
}

void TypedEntry::undo()
{
    // Clearing the typing state first drops any pending change before the committed value is shown
    // again.
    finishTyping();
    show(m_committed);
}

void TypedEntry::finishTyping()
{
    m_typing = false;
    m_keysAfresh = false;
    m_pending = false;
    m_keys.clear();
}

} // namespace tarvelo::widgets
