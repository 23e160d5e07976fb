/*
 * Reads years of one or two digits in a QDateTimeEdit as full years. readShortYear converts the
 * year section's text, but only when the edit shows day, month and year. ShortYearKeys filters the
 * edit's key presses and remembers whether the last key was a "0" typed over the whole selected
 * year. It reads the next digit as a short year at once and hands that key to its callback.
 */
#include "ShortYear.h"

#include "platform/dataset/ValueConversion.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace tarvelo::widgets {

namespace {

bool showsWholeDate(const QDateTimeEdit *edit)
{
    constexpr auto dateSections = QDateTimeEdit::DaySection | QDateTimeEdit::MonthSection | QDateTimeEdit::YearSection;
    return (edit->displayedSections() & dateSections) == dateSections;
}

bool setDateWithYear(QDateTimeEdit *edit, int year)
{
    // Day and month come from the section texts the user sees, not from the edit's date. A day
    // missing from the year, such as 29/02 in a non-leap year, gives an invalid date and leaves
    // the edit unchanged.
    const QDate date(year, edit->sectionText(QDateTimeEdit::MonthSection).toInt(),
                     edit->sectionText(QDateTimeEdit::DaySection).toInt());
    if (!date.isValid())
        return false;
    edit->setDate(date);
    return true;
}

} // namespace

bool readShortYear(QDateTimeEdit *edit)
{
    if (!showsWholeDate(edit))
        return false;
    static const QRegularExpression shortYear(QStringLiteral("^\\d{1,2}$"));
    const QString year = edit->sectionText(QDateTimeEdit::YearSection);
    if (!shortYear.match(year).hasMatch())
        return false;
    return setDateWithYear(edit, dataset::values::fullYearOfShortYear(year.toInt()));
}

ShortYearKeys::ShortYearKeys(QDateTimeEdit *edit, KeyTaken taken)
    : QObject(edit), m_edit(edit), m_taken(std::move(taken))
{
    edit->installEventFilter(this);
}

bool ShortYearKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QString text = key->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit()
                       && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool inYear = showsWholeDate(m_edit) && m_edit->currentSection() == QDateTimeEdit::YearSection;
    // The flag is read and cleared on every key press, so any other key between the "0" and the
    // digit cancels the short-year reading.
    const bool afterZero = m_zeroTyped;
    m_zeroTyped = false;
    if (!digit || !inYear)
        return false;
    // Example: a "0" typed over a selected "1990" turns the section into "0000". A following "7"
    // then sets the year from fullYearOfShortYear(7), and the key is swallowed.
    if (afterZero && m_edit->sectionText(QDateTimeEdit::YearSection) == QLatin1String("0000")
        && setDateWithYear(m_edit, dataset::values::fullYearOfShortYear(text.toInt()))) {
        if (m_taken)
            m_taken(key);
        return true;
    }
    const QLineEdit *line = m_edit->findChild<QLineEdit *>();
    // This counts only when the selection covers the whole year section, so a "0" typed inside a
    // partly typed year does not arm the filter.
    m_zeroTyped = text == QLatin1String("0") && line
                  && line->selectedText() == m_edit->sectionText(QDateTimeEdit::YearSection);
    return false;
}

} // namespace tarvelo::widgets
