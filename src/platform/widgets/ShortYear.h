#pragma once

#include <QObject>

#include <functional>

class QDateTimeEdit;
class QKeyEvent;

namespace tarvelo::widgets {

// A date edit takes a year of one or two digits typed into its year section ("85") for no year
// at all, and goes back to its last value when it is left. This reads such a year as the desktop
// does (85 is 1985, 24 is 2024) and sets the edit's date from its day, month and that year; to be
// called before the edit is left or its value is read. False when there was no such year, or the
// day does not exist in it.
bool readShortYear(QDateTimeEdit *edit);

// A date edit turns a "0" typed over its year into the year 0000 and takes no second digit, so a
// year such as 07 cannot be typed. This filter reads the digit after that "0" as the year 2000 to
// 2009 at once. A key it takes is handed to `taken`, so that what reads the keys typed
// (TypedEntry) still sees it. Owned by the edit it watches.
class ShortYearKeys : public QObject {
    Q_OBJECT

public:
    using KeyTaken = std::function<void(const QKeyEvent *)>;
    explicit ShortYearKeys(QDateTimeEdit *edit, KeyTaken taken = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDateTimeEdit *m_edit;
    KeyTaken m_taken;
    bool m_zeroTyped = false; // the last key was a "0" typed over the whole year
};

} // namespace tarvelo::widgets
