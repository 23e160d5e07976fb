// The planner widget on its own: recurrence expanded by libical, items laid out per view
// (clipping, side by side, across midnight, month cells with "+n"), hit tests, the bounded scroll
// and its scroll bar, the keyboard, double clicks, drag selection, and screenshots of the three
// views.

#include "platform/util/Recurrence.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/Planner.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using tarvelo::util::Recurrence;
using tarvelo::widgets::Planner;
using tarvelo::widgets::PlannerItem;
using tarvelo::widgets::PlannerPlacement;

namespace {

const QDate kMonday(2026, 3, 2);

PlannerItem makeItem(const QString &title, const QDateTime &start, const QDateTime &end, QRgb color = 0xFF336699,
                     const QString &recurrence = {})
{
    PlannerItem item;
    item.title = title;
    item.start = start;
    item.end = end;
    item.key = title;
    item.color = QColor::fromRgba(color);
    item.recurrence = recurrence;
    return item;
}

QDateTime at(const QDate &day, int hour, int minute = 0)
{
    return tarvelo::util::wallClock(day, QTime(hour, minute));
}

QList<PlannerPlacement> placementsOf(const Planner &planner, int item)
{
    QList<PlannerPlacement> found;
    for (const PlannerPlacement &p : planner.placements())
        if (p.item == item)
            found << p;
    return found;
}

// A week of seven columns, 30-minute slots, tall enough for a part of the day only.
void showWeek(Planner &planner, const QDate &first, const QTime &top)
{
    planner.resize(750, 400);
    planner.beginUpdate();
    planner.setMode(Planner::Mode::MultiDay);
    planner.setPositionsCount(7);
    planner.setPositionsFormat(QStringLiteral("dddd d"));
    planner.setModeStart(tarvelo::util::wallClock(first, QTime(8, 0)));
    planner.setViewStart(tarvelo::util::wallClock(first, top));
    planner.endUpdate();
}

} // namespace

class TestPlanner : public QObject {
    Q_OBJECT

private slots:
    // Occurrences in a range, for the kinds of rule an agenda stores.
    void recurrence_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("expected");
        const QDateTime nine = at(kMonday, 9);
        QTest::newRow("daily, count") << "FREQ=DAILY;COUNT=3" << nine << kMonday << 7
                                      << QStringList{"2026-03-02T09:00", "2026-03-03T09:00", "2026-03-04T09:00"};
        QTest::newRow("weekly on days") << "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR" << nine << kMonday.addDays(7) << 7
                                        << QStringList{"2026-03-09T09:00", "2026-03-11T09:00", "2026-03-13T09:00"};
        QTest::newRow("monthly, second Tuesday") << "FREQ=MONTHLY;BYDAY=2TU" << at(QDate(2026, 1, 13), 18)
                                                 << QDate(2026, 3, 1) << 62
                                                 << QStringList{"2026-03-10T18:00", "2026-04-14T18:00"};
        QTest::newRow("monthly, last Friday") << "FREQ=MONTHLY;BYDAY=-1FR" << at(QDate(2025, 1, 31), 8) << QDate(2026, 2, 1)
                                              << 28 << QStringList{"2026-02-27T08:00"};
        QTest::newRow("until") << "FREQ=DAILY;UNTIL=20260304T235959" << nine << kMonday.addDays(-3) << 30
                               << QStringList{"2026-03-02T09:00", "2026-03-03T09:00", "2026-03-04T09:00"};
        QTest::newRow("exdate time and day")
            << "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE:20260303T090000\nEXDATE;VALUE=DATE:20260305" << nine << kMonday << 7
            << QStringList{"2026-03-02T09:00", "2026-03-04T09:00", "2026-03-06T09:00"};
        QTest::newRow("long ago, every other week") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU" << at(QDate(2019, 1, 1), 7)
                                                    << kMonday << 14 << QStringList{"2026-03-03T07:00"};
        // The clocks change in Spain: every occurrence keeps its time of day, 02:30 included.
        QTest::newRow("daily over the start of summer time") << "FREQ=DAILY" << at(QDate(2027, 3, 20), 2, 30)
                                                             << QDate(2027, 3, 27) << 3
                                                             << QStringList{"2027-03-27T02:30", "2027-03-28T02:30",
                                                                            "2027-03-29T02:30"};
        QTest::newRow("weekly over the end of summer time") << "FREQ=WEEKLY;BYDAY=SU" << at(QDate(2026, 10, 4), 10)
                                                           << QDate(2026, 10, 24) << 9
                                                           << QStringList{"2026-10-25T10:00", "2026-11-01T10:00"};
        // An occurrence that starts before the range but runs into it is part of it.
        QTest::newRow("overlapping the start") << "FREQ=DAILY" << at(kMonday, 23) << kMonday.addDays(5) << 1
                                               << QStringList{"2026-03-06T23:00", "2026-03-07T23:00"};
    }

    void recurrence()
    {
        QFETCH(QString, rule);
        QFETCH(QDateTime, first);
        QFETCH(QDate, from);
        QFETCH(int, days);
        QFETCH(QStringList, expected);
        const Recurrence recurrence = Recurrence::parse(rule);
        QVERIFY2(recurrence.isValid(), qPrintable(recurrence.error()));
        QStringList found;
        for (const QDateTime &start : recurrence.occurrences(first, 2 * 3600, tarvelo::util::wallClock(from, QTime(0, 0)),
                                                             tarvelo::util::wallClock(from.addDays(days), QTime(0, 0))))
            found << start.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
        QCOMPARE(found, expected);
    }

    // Starting the expansion near the range gives what walking from the first occurrence gives.
    void recurrenceJumpMatchesWalk()
    {
        const QDateTime first = at(QDate(2021, 3, 17), 9, 30);
        for (const char *text : {"FREQ=DAILY;INTERVAL=3", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", "FREQ=MONTHLY;BYDAY=-1FR",
                                 "FREQ=MONTHLY;BYMONTHDAY=31", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "FREQ=HOURLY;INTERVAL=5"}) {
            const Recurrence rule = Recurrence::parse(QString::fromLatin1(text));
            QVERIFY(rule.isValid());
            for (int offset = 0; offset < 1500; offset += 97) {
                const QDateTime from = tarvelo::util::wallClock(QDate(2021, 3, 1).addDays(offset));
                const QDateTime to = from.addDays(40);
                QList<QDateTime> walked;
                for (const QDateTime &start : rule.occurrences(first, 3600, first, to, 100000))
                    if (start.addSecs(3600) > from)
                        walked << start;
                QVERIFY2(rule.occurrences(first, 3600, from, to) == walked, text);
            }
        }
    }

    void unreadableRecurrence_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("unknown frequency") << "FREQ=SOMETIMES";
        QTest::newRow("bad day") << "RRULE:FREQ=WEEKLY;BYDAY=XX";
        QTest::newRow("no rule") << "EXDATE:20260303T090000";
        QTest::newRow("bad exdate") << "FREQ=DAILY\nEXDATE:tomorrow";
        QTest::newRow("words") << "every Monday";
    }

    // A rule that cannot be read: the item shows once, and the problem is logged.
    void unreadableRecurrence()
    {
        QFETCH(QString, rule);
        QVERIFY(!Recurrence::parse(rule).isValid());
        QVERIFY(!Recurrence::parse(rule).error().isEmpty());
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        planner.setItems({makeItem(QStringLiteral("Una vez"), at(kMonday, 9), at(kMonday, 10), 0xFF336699, rule)});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Recurrencia")));
        QCOMPARE(planner.placements().size(), 1);
        QCOMPARE(planner.placements().first().start, at(kMonday, 9));
    }

    // A recurring item shows each occurrence of the view; each opens the same item.
    void recurringItemInViews()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        planner.setItems({makeItem(QStringLiteral("Reunión"), at(kMonday.addDays(-14), 9), at(kMonday.addDays(-14), 10),
                                   0xFF336699, QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH"))});
        const QList<PlannerPlacement> week = placementsOf(planner, 0);
        QCOMPARE(week.size(), 2);
        QCOMPARE(week.at(0).day, kMonday);
        QCOMPARE(week.at(1).day, kMonday.addDays(3));
        QSignalSpy chosen(&planner, &Planner::activeItemChosen);
        QTest::mouseClick(&planner, Qt::LeftButton, {}, week.at(1).rect.center());
        QCOMPARE(planner.activeItemIndex(), 0);
        QCOMPARE(chosen.size(), 1);
        // The month view: every Monday and Thursday of March 2026.
        planner.setMode(Planner::Mode::MultiMonth);
        planner.resize(750, 700);
        QCOMPARE(placementsOf(planner, 0).size(), 9);
        // The next week, after navigation.
        planner.setMode(Planner::Mode::MultiDay);
        planner.navigate(Planner::Direction::Next);
        QCOMPARE(placementsOf(planner, 0).first().day, kMonday.addDays(7));
    }

    // Items are clipped to the time area: one that started above the scroll neither covers
    // the header nor takes its clicks, and the header's buttons still work.
    void clippingAndHeader()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(10, 0));
        planner.setItems({makeItem(QStringLiteral("Larga"), at(kMonday.addDays(6), 6), at(kMonday.addDays(6), 12))});
        const QRect area = planner.timeAreaRect();
        const QRect visible = planner.itemRect(0);
        QCOMPARE(visible.top(), area.top());
        QVERIFY(placementsOf(planner, 0).first().rect.top() < area.top());
        // In the header above the item: no item there, and ">" still moves on.
        const QPoint header(visible.center().x(), area.top() - 5);
        QCOMPARE(planner.itemAt(header), -1);
        QVERIFY(planner.nextButtonRect().intersects(QRect(visible.left(), 0, visible.width(), area.top())));
        QSignalSpy navigated(&planner, &Planner::afterNavigateToDateTime);
        QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.nextButtonRect().center());
        QCOMPARE(navigated.size(), 1);
        QCOMPARE(planner.activeItemIndex(), -1);
        planner.navigate(Planner::Direction::Previous);
        // Drawn: the header keeps its colour where the item would be.
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        const QImage shot = planner.grab().toImage();
        QVERIFY(QColor(shot.pixel(visible.center().x(), 5)) != QColor(0x33, 0x66, 0x99));
        QCOMPARE(QColor(shot.pixel(visible.center().x(), visible.top() + 20)), QColor(0x33, 0x66, 0x99));
    }

    // Items that overlap share the day's width side by side; each one takes its own clicks.
    void overlappingItems()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        planner.setItems({makeItem(QStringLiteral("A"), at(kMonday, 9), at(kMonday, 11)),
                          makeItem(QStringLiteral("B"), at(kMonday, 9, 30), at(kMonday, 10)),
                          makeItem(QStringLiteral("C"), at(kMonday, 10), at(kMonday, 10, 30)),
                          makeItem(QStringLiteral("D"), at(kMonday, 12), at(kMonday, 13)),
                          makeItem(QStringLiteral("E"), at(kMonday, 9), at(kMonday, 11))});
        const QRect a = planner.itemRect(0), b = planner.itemRect(1), c = planner.itemRect(2), d = planner.itemRect(3),
                    e = planner.itemRect(4);
        const int column = planner.timeAreaRect().width() / 7;
        // A, E, B/C: three lanes; C reuses B's lane once B has ended.
        for (const QRect &r : {a, b, c, e})
            QVERIFY(r.width() <= column / 3);
        QCOMPARE(c.left(), b.left());
        QVERIFY(!a.intersects(b) && !a.intersects(e) && !b.intersects(e) && !a.intersects(c));
        QCOMPARE(a.top(), e.top());
        // D overlaps nothing: the whole column.
        QVERIFY(d.width() > column - 6);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(planner.itemAt(planner.itemRect(i).center()), i);
            QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.itemRect(i).center());
            QCOMPARE(planner.activeItemIndex(), i);
        }
        // Clicking the active item again is reported again.
        QSignalSpy chosen(&planner, &Planner::activeItemChosen);
        QTest::mouseClick(&planner, Qt::LeftButton, {}, e.center());
        QCOMPARE(chosen.size(), 1);
    }

    // An item that crosses midnight is drawn in each day it covers.
    void acrossMidnight()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(0, 0));
        planner.resize(750, 28 + 48 * 25); // the whole day
        planner.setItems({makeItem(QStringLiteral("Guardia"), at(kMonday.addDays(1), 22), at(kMonday.addDays(3), 2))});
        const QList<PlannerPlacement> pieces = placementsOf(planner, 0);
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces.at(0).day, kMonday.addDays(1));
        QCOMPARE(pieces.at(1).day, kMonday.addDays(2));
        QCOMPARE(pieces.at(2).day, kMonday.addDays(3));
        const QRect area = planner.timeAreaRect();
        QCOMPARE(pieces.at(0).rect.top(), area.top() + 44 * 25);
        QCOMPARE(pieces.at(0).rect.bottom() + 1, area.top() + 48 * 25);
        QCOMPARE(pieces.at(1).rect.top(), area.top());
        QCOMPARE(pieces.at(1).rect.height(), 48 * 25);
        QCOMPARE(pieces.at(2).rect.top(), area.top());
        QCOMPARE(pieces.at(2).rect.height(), 4 * 25);
        // The day before the view starts: its tail still shows on the first day.
        planner.setItems({makeItem(QStringLiteral("Noche"), at(kMonday.addDays(-1), 23), at(kMonday, 1))});
        QCOMPARE(placementsOf(planner, 0).size(), 1);
        QCOMPARE(placementsOf(planner, 0).first().day, kMonday);
    }

    // An item is shown at its hour on its day, and a click on a cell selects that cell's hour, on
    // the days the clocks change in Spain as on any other: 02:30 exists on every day, and a day
    // always has 24 hours of cells.
    void itemAtItsHour_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("winter") << QDate(2026, 1, 20);
        QTest::newRow("summer") << QDate(2026, 7, 15);
        QTest::newRow("summer time starts") << QDate(2027, 3, 28);
        QTest::newRow("summer time ends") << QDate(2026, 10, 25);
    }

    void itemAtItsHour()
    {
        QFETCH(QDate, day);
        Planner planner;
        planner.resize(500, 28 + 48 * 25); // the whole day
        planner.setModeStart(at(day, 8));
        planner.setViewStart(at(day, 0));
        planner.setItems({makeItem(QStringLiteral("Madrugada"), at(day, 2, 30), at(day, 3, 30)),
                          makeItem(QStringLiteral("Cita"), at(day, 10), at(day, 10, 30))});
        const QRect area = planner.timeAreaRect();
        const QList<PlannerPlacement> early = placementsOf(planner, 0);
        QCOMPARE(early.size(), 1);
        QCOMPARE(early.first().day, day);
        QCOMPARE(early.first().start, tarvelo::util::wallClock(day, QTime(2, 30)));
        QCOMPARE(early.first().rect.top(), area.top() + 5 * 25);
        QCOMPARE(early.first().rect.height(), 2 * 25);
        const QList<PlannerPlacement> ten = placementsOf(planner, 1);
        QCOMPARE(ten.size(), 1);
        QCOMPARE(ten.first().rect.top(), area.top() + 20 * 25);
        QCOMPARE(planner.cellAt(ten.first().rect.topLeft() + QPoint(2, 2)), tarvelo::util::wallClock(day, QTime(10, 0)));

        // Empty cells at 02:30 and at 12:00 of that day.
        for (const QTime &time : {QTime(2, 0), QTime(12, 0), QTime(23, 30)}) {
            const QPoint cell(area.right() - 5, area.top() + (time.hour() * 2 + time.minute() / 30) * 25 + 5);
            QTest::mouseClick(&planner, Qt::LeftButton, {}, cell);
            QCOMPARE(planner.activeItemIndex(), -1);
            QCOMPARE(planner.selectedStart(), tarvelo::util::wallClock(day, time));
            QCOMPARE(planner.selectedEnd(), tarvelo::util::wallClock(day, time).addSecs(30 * 60));
        }
        QTest::mouseClick(&planner, Qt::LeftButton, {}, early.first().rect.center());
        QCOMPARE(planner.activeItemIndex(), 0);
        // A page on and back lands on the same day.
        planner.navigate(Planner::Direction::Next);
        QCOMPARE(planner.modeStart(), at(day.addDays(1), 8));
        planner.navigate(Planner::Direction::Previous);
        QCOMPARE(planner.positionDates(), QList<QDate>{day});
    }

    // The month view: day cells under weekday names, items listed in each day they cover, and
    // "+n" for those that do not fit.
    void monthView()
    {
        Planner planner;
        planner.resize(700, 28 + 20 + 6 * 70); // six weeks: 1 March 2026 is a Sunday
        planner.setMode(Planner::Mode::MultiMonth);
        planner.setModeStart(at(QDate(2026, 3, 15), 10));
        QCOMPARE(planner.firstVisibleDay(), QDate(2026, 3, 1));
        QCOMPARE(planner.lastVisibleDay(), QDate(2026, 3, 31));
        QVERIFY(planner.timeAreaRect().top() >= 28 + 20);
        QVERIFY(!planner.verticalScrollBar()->isVisibleTo(&planner));
        QList<PlannerItem> items;
        const QDate busy(2026, 3, 10);
        for (int i = 0; i < 6; ++i)
            items << makeItem(QStringLiteral("Cita %1").arg(i), at(busy, 8 + i), at(busy, 9 + i));
        items << makeItem(QStringLiteral("Viaje"), at(QDate(2026, 3, 19), 18), at(QDate(2026, 3, 21), 12));
        planner.setItems(items);
        // A cell of 70 pixels holds the day number's line, with "+3" at its right, and three items.
        int shown = 0;
        for (int i = 0; i < 6; ++i)
            shown += int(placementsOf(planner, i).size());
        QCOMPARE(shown, 3);
        QCOMPARE(planner.hiddenItemCount(busy), 3);
        QVERIFY(!planner.moreRect(busy).isEmpty());
        QCOMPARE(planner.hiddenItemCount(busy.addDays(1)), 0);
        const QList<PlannerPlacement> trip = placementsOf(planner, 6);
        QCOMPARE(trip.size(), 3);
        QCOMPARE(trip.last().day, QDate(2026, 3, 21));
        QTest::mouseClick(&planner, Qt::LeftButton, {}, trip.at(1).rect.center());
        QCOMPARE(planner.activeItemIndex(), 6);
        // A click on an empty day selects the day.
        QTest::mouseClick(&planner, Qt::LeftButton, {}, planner.moreRect(busy).center());
        QCOMPARE(planner.activeItemIndex(), -1);
        QCOMPARE(planner.selectedStart(), at(busy, 0));
        QCOMPARE(planner.selectedEnd(), at(busy.addDays(1), 0));
    }

    // The time line scrolls within the day, by wheel and scroll bar alike.
    void boundedScroll()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(0, 0));
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        QScrollBar *bar = planner.verticalScrollBar();
        QVERIFY(bar->isVisible());
        const int fitting = planner.timeAreaRect().height() / planner.slotHeight();
        QCOMPARE(planner.maxScrollSlot(), 48 - fitting);
        QCOMPARE(bar->maximum(), planner.maxScrollSlot());
        const QPoint middle = planner.timeAreaRect().center();
        const auto wheel = [&](int delta) {
            QWheelEvent event(middle, planner.mapToGlobal(middle), {}, QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(&planner, &event);
        };
        wheel(120);
        QCOMPARE(planner.scrollSlot(), 0);
        QCOMPARE(planner.viewStart(), at(kMonday, 0));
        for (int i = 0; i < 40; ++i)
            wheel(-120);
        QCOMPARE(planner.scrollSlot(), planner.maxScrollSlot());
        QCOMPARE(planner.viewStart().date(), kMonday);
        QCOMPARE(bar->value(), planner.maxScrollSlot());
        // The last slot ends inside the time area: no blank day after 24:00.
        planner.setItems({makeItem(QStringLiteral("Tarde"), at(kMonday, 23, 30), at(kMonday.addDays(1), 0))});
        QVERIFY(placementsOf(planner, 0).first().rect.bottom() <= planner.timeAreaRect().bottom());
        bar->setValue(10);
        QCOMPARE(planner.viewStart(), at(kMonday, 5));
        // A view start past what can be scrolled shows the end of the day.
        planner.setViewStart(at(kMonday, 23, 30));
        QCOMPARE(planner.scrollSlot(), planner.maxScrollSlot());
        QCOMPARE(bar->value(), planner.maxScrollSlot());
    }

    // Arrows move the selected cell and make the item under it active; Page Up/Down scroll by a
    // page; Ctrl+Left/Right move the days shown.
    void keyboard()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        planner.setItems({makeItem(QStringLiteral("Cita"), at(kMonday, 9), at(kMonday, 10))});
        planner.selectCells(at(kMonday, 8), at(kMonday, 8, 30));
        QSignalSpy chosen(&planner, &Planner::activeItemChosen);
        QTest::keyClick(&planner, Qt::Key_Down);
        QCOMPARE(planner.selectedStart(), at(kMonday, 8, 30));
        QCOMPARE(planner.selectedEnd(), at(kMonday, 9));
        QCOMPARE(planner.activeItemIndex(), -1);
        QTest::keyClick(&planner, Qt::Key_Down);
        QCOMPARE(planner.activeItemIndex(), 0);
        QCOMPARE(chosen.size(), 1);
        QTest::keyClick(&planner, Qt::Key_Right);
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(1), 9));
        QCOMPARE(planner.activeItemIndex(), -1);

        // A page down scrolls one page and takes the selection with it.
        const int page = planner.timeAreaRect().height() / planner.slotHeight();
        const int before = planner.scrollSlot();
        QTest::keyClick(&planner, Qt::Key_PageDown);
        QCOMPARE(planner.scrollSlot(), qMin(before + page, planner.maxScrollSlot()));
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(1), 9).addSecs(page * 30 * 60));
        QTest::keyClick(&planner, Qt::Key_PageUp);
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(1), 9));
        // The selection never leaves the day.
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(&planner, Qt::Key_Up);
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(1), 0));
        QCOMPARE(planner.scrollSlot(), 0);

        // Ctrl+arrows: the days shown move by one, reported as a navigation.
        QSignalSpy navigated(&planner, &Planner::afterNavigateToDateTime);
        QTest::keyClick(&planner, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(planner.modeStart().date(), kMonday.addDays(1));
        QCOMPARE(navigated.size(), 1);
        QCOMPARE(navigated.last().at(0).value<Planner::Direction>(), Planner::Direction::Next);
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(2), 0));
        QTest::keyClick(&planner, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(planner.modeStart().date(), kMonday);
        // Right past the last day turns the page.
        planner.selectCells(at(kMonday.addDays(6), 10), at(kMonday.addDays(6), 10, 30));
        QTest::keyClick(&planner, Qt::Key_Right);
        QCOMPARE(planner.modeStart().date(), kMonday.addDays(7));
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(7), 10));
        // The month view: Page Down is the next month.
        planner.setMode(Planner::Mode::MultiMonth);
        planner.setPositionsCount(1);
        QTest::keyClick(&planner, Qt::Key_PageDown);
        QCOMPARE(planner.firstVisibleDay(), QDate(2026, 4, 1));
    }

    // Two quick clicks as the window system delivers them (press, release, double click,
    // release): on an item or a cell of the time area a double click; on the header's arrows two
    // page turns and nothing more; on the rest of the header and on the time axis nothing.
    void doubleClicks_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("reported");
        for (const bool month : {false, true}) {
            const char *view = month ? "month" : "week";
            QTest::addRow("%s, <", view) << month << "<" << -2 << false;
            QTest::addRow("%s, >", view) << month << ">" << 2 << false;
            QTest::addRow("%s, title", view) << month << "title" << 0 << false;
            QTest::addRow("%s, item", view) << month << "item" << 0 << true;
            QTest::addRow("%s, empty cell", view) << month << "cell" << 0 << true;
        }
        QTest::newRow("week, time axis") << false << "axis" << 0 << false;
    }

    void doubleClicks()
    {
        QFETCH(bool, month);
        QFETCH(QString, place);
        QFETCH(int, pages);
        QFETCH(bool, reported);
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        if (month) {
            planner.resize(700, 28 + 20 + 6 * 70);
            planner.setMode(Planner::Mode::MultiMonth);
            planner.setPositionsCount(1);
        }
        planner.setItems({makeItem(QStringLiteral("Cita"), at(kMonday, 9), at(kMonday, 10))});
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        const QRect item = planner.itemRect(0);
        const QRect area = planner.timeAreaRect();
        QVERIFY(!item.isEmpty());
        // The item is the selected one, as when the user picked it before paging.
        QTest::mouseClick(&planner, Qt::LeftButton, {}, item.center());
        QCOMPARE(planner.activeItemIndex(), 0);

        QPoint pos = item.center();
        if (place == QLatin1String("<"))
            pos = planner.previousButtonRect().center();
        else if (place == QLatin1String(">"))
            pos = planner.nextButtonRect().center();
        else if (place == QLatin1String("title"))
            pos = QPoint(planner.width() / 2, 10);
        else if (place == QLatin1String("axis"))
            pos = QPoint(area.left() / 2, item.center().y());
        else if (place == QLatin1String("cell"))
            pos = item.center() + QPoint(area.width() / 7, 0); // Tuesday, nothing there
        const QDateTime cell = planner.cellAt(pos);
        QSignalSpy doubleClicked(&planner, &Planner::doubleClicked);
        QTest::mouseDClick(planner.windowHandle(), Qt::LeftButton, {}, pos);

        QCOMPARE(doubleClicked.size(), reported ? 1 : 0);
        QCOMPARE(planner.firstVisibleDay(), month ? QDate(2026, 3, 1).addMonths(pages) : kMonday.addDays(7 * pages));
        if (place == QLatin1String("cell")) {
            QVERIFY(cell.isValid());
            QCOMPARE(planner.activeItemIndex(), -1);
            QCOMPARE(planner.selectedStart(), cell);
        } else {
            QCOMPARE(planner.activeItemIndex(), 0);
        }
    }

    // A drag over cells selects the range, in either direction.
    void dragSelection()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(8, 0));
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        const QRect area = planner.timeAreaRect();
        const int x = area.left() + planner.timeAreaRect().width() / 7 * 2 + 10; // Wednesday
        const auto y = [&](int hour, int minute) {
            return area.top() + ((hour * 60 + minute) / 30 - 16) * planner.slotHeight() + 5;
        };
        QTest::mousePress(&planner, Qt::LeftButton, {}, QPoint(x, y(10, 0)));
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y(11, 0)), planner.mapToGlobal(QPointF(x, y(11, 0))), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&planner, &move);
        QTest::mouseRelease(&planner, Qt::LeftButton, {}, QPoint(x, y(11, 0)));
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(2), 10));
        QCOMPARE(planner.selectedEnd(), at(kMonday.addDays(2), 11, 30));
        QCOMPARE(tarvelo::util::wallClockOf(planner.property("SelectedEnd").toDateTime()), planner.selectedEnd());

        QTest::mousePress(&planner, Qt::LeftButton, {}, QPoint(x, y(12, 0)));
        QMouseEvent up(QEvent::MouseMove, QPointF(x, y(11, 30)), planner.mapToGlobal(QPointF(x, y(11, 30))), Qt::NoButton,
                       Qt::LeftButton, {});
        QApplication::sendEvent(&planner, &up);
        QTest::mouseRelease(&planner, Qt::LeftButton, {}, QPoint(x, y(11, 30)));
        QCOMPARE(planner.selectedStart(), at(kMonday.addDays(2), 11, 30));
        QCOMPARE(planner.selectedEnd(), at(kMonday.addDays(2), 12, 30));
    }

    // The three views with overlapping and multi-day items, as pictures (kept next to the test
    // binary for a look) and checked at a few points.
    void screenshots()
    {
        Planner planner;
        showWeek(planner, kMonday, QTime(7, 0));
        planner.resize(900, 560);
        planner.setItems({makeItem(QStringLiteral("Comité"), at(kMonday, 9), at(kMonday, 11), 0xFF2E7D32),
                          makeItem(QStringLiteral("Llamada"), at(kMonday, 9, 30), at(kMonday, 10), 0xFFC62828),
                          makeItem(QStringLiteral("Congreso"), at(kMonday.addDays(2), 15), at(kMonday.addDays(4), 12),
                                   0xFF1565C0),
                          makeItem(QStringLiteral("Gimnasio"), at(kMonday, 8), at(kMonday, 9), 0xFFF9A825,
                                   QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"))});
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
        const QDir out(QCoreApplication::applicationDirPath());
        const auto shoot = [&](const char *name) {
            const QImage shot = planner.grab().toImage();
            shot.save(out.filePath(QStringLiteral("planner-%1.png").arg(QLatin1String(name))));
            return shot;
        };
        QImage week = shoot("week");
        // Away from the titles: inside the lower right corner of a piece.
        const auto colourAt = [](const QImage &shot, const QRect &r) { return QColor(shot.pixel(r.right() - 4, r.bottom() - 4)); };
        QCOMPARE(colourAt(week, planner.itemRect(0)), QColor(0x2E, 0x7D, 0x32));
        QCOMPARE(colourAt(week, planner.itemRect(1)), QColor(0xC6, 0x28, 0x28));
        QCOMPARE(itemRectsCount(planner, 2), 3);
        QCOMPARE(itemRectsCount(planner, 3), 3);

        planner.beginUpdate();
        planner.setPositionsCount(1);
        planner.setPositionsFormat(QStringLiteral("d dddd, yyyy"));
        planner.endUpdate();
        const QImage day = shoot("day");
        QCOMPARE(colourAt(day, planner.itemRect(1)), QColor(0xC6, 0x28, 0x28));

        planner.beginUpdate();
        planner.setMode(Planner::Mode::MultiMonth);
        planner.setPositionsFormat(QStringLiteral("mmmm yyyy"));
        planner.endUpdate();
        const QImage month = shoot("month");
        QCOMPARE(itemRectsCount(planner, 3), 13);
        QCOMPARE(colourAt(month, planner.itemRects(2).at(1)), QColor(0x15, 0x65, 0xC0));
    }

private:
    static int itemRectsCount(const Planner &planner, int item) { return int(planner.itemRects(item).size()); }
};

QTEST_MAIN(TestPlanner)
#include "tst_planner.moc"
