#pragma once

#include "CustomEdit.h"
#include "DigitSections.h"

class QCalendarWidget;

namespace tarvelo::widgets {

class DropDownPopup;
class EditButton;

// The data-aware calendar edit ("TwwCalendarEdit"): a date edit with a drop-down month calendar.
// Choosing a day writes it into the field; a date-time field keeps its time of day. A typed date
// (dd/mm/yyyy, also as eight bare digits) is written when the edit is left or Enter is pressed; a
// day that does not exist is refused with a message and the field keeps its value. A click, Home
// or End selects the day, month or year at the caret, to be typed over (DigitSections).
class CalendarEdit : public CustomEdit {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwCalendarEdit")
    Q_PROPERTY(bool DroppedDown READ isDroppedDown)

public:
    explicit CalendarEdit(QWidget *parent = nullptr);

    bool isDroppedDown() const;
    void dropDown();
    void closeUp();

    // The calendar while it exists; null before the first opening.
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void writeText(const QString &text) override;

private:
    void ensurePopup();
    void choose(const QDate &date);

    EditButton *m_button = nullptr;
    DropDownPopup *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    DigitSections m_sections{this};
};

} // namespace tarvelo::widgets
