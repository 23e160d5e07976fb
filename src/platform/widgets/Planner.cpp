/*
 * Draws a calendar of items, either as day columns split into time slots or as a month grid, and
 * turns mouse and key input into cell selections, item choices and page turns. Setters call
 * changed(), which relayouts at once or, between beginUpdate and endUpdate, once at the outermost
 * end. Item placement is computed lazily by m_layout and cached until m_layoutValid is cleared.
 * The vertical scroll position is not stored separately: it is the time of day of m_viewStart,
 * mirrored into a scroll bar shown only in day views. The selection is a wall-clock start and an
 * exclusive end, and painting stacks header, time grid or month cells, selection and items.
 */
#include "Planner.h"

#include "platform/util/WallClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace tarvelo::widgets {

namespace {

// Cells, selection and navigation are wall-clock values: a day with a summer-time change keeps
// its 24 hours of cells, and every hour of it can be chosen.
QDateTime midnight(const QDate &day)
{
    return util::wallClock(day);
}

int minuteOfDay(const QTime &time)
{
    return time.hour() * 60 + time.minute();
}

QColor textColorOn(const QColor &fill)
{
    // White text only on a dark and mostly opaque fill: a fill of gray 50 at alpha 255 gets white,
    // while any fill with alpha 127 or less gets black.
    return qGray(fill.rgb()) < 128 && fill.alpha() > 127 ? Qt::white : Qt::black;
}

} // namespace

Planner::Planner(QWidget *parent) : QWidget(parent)
{
    m_modeStart = util::wallClockNow();
    m_viewStart = midnight(m_modeStart.date());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(60);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("PlannerScrollBar"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // Only a value different from the current scroll moves the view, so setting the bar to the
        // same slot does nothing.
        if (value != scrollSlot())
            scrollToSlot(value);
    });
    placeScrollBar();
}

void Planner::beginUpdate()
{
    ++m_updating;
}

void Planner::endUpdate()
{
    // Only the outermost endUpdate relayouts, and only if a change was deferred; an endUpdate with
    // no open batch is ignored.
    if (m_updating > 0 && --m_updating == 0 && m_pending) {
        m_pending = false;
        // Counted once per actual relayout, whether immediate or deferred.
        ++m_layoutCount;
        relayout();
    }
}

void Planner::changed()
{
    // The layout is invalidated even when relayout is deferred, so placements() asked for within a
    // batch is recomputed from current state.
    m_layoutValid = false;
    if (m_updating > 0) {
        m_pending = true;
        return;
    }
    ++m_layoutCount;
    relayout();
}

void Planner::relayout()
{
    m_layoutValid = false;
    placeScrollBar();
    update();
}

int Planner::scrollBarWidth() const
{
    // In the month view the width is 0, so the time area takes the full width.
    return dayViews() ? m_scrollBar->sizeHint().width() : 0;
}

void Planner::placeScrollBar()
{
    m_scrollBar->setVisible(dayViews());
    if (!dayViews())
        return;
    const QRect area = timeAreaRect();
    m_scrollBar->setGeometry(area.right() + 1, area.top(), scrollBarWidth(), area.height());
    // Signals are blocked so that setting the range and value here does not call scrollToSlot.
    // Page step example: an area 400 high with slots 20 high gives 20.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, maxScrollSlot());
    m_scrollBar->setPageStep(qMax(1, area.height() / slotHeight()));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(scrollSlot());
}

void Planner::setMode(Mode mode)
{
    m_mode = mode;
    changed();
}

void Planner::setPositionsCount(int count)
{
    // At least one position, so divisions by the position count stay defined.
    m_positionsCount = qMax(1, count);
    changed();
}

void Planner::setPositionsFormat(const QString &format)
{
    m_positionsFormat = format;
    changed();
}

void Planner::setResources(const QStringList &resources)
{
    m_resources = resources;
    changed();
}

void Planner::setTopNavigationButtons(bool previous, bool next)
{
    m_showPrevious = previous;
    m_showNext = next;
    changed();
}

void Planner::setModeStart(const QDateTime &start)
{
    m_modeStart = util::wallClockOf(start);
    changed();
}

void Planner::setTimeLineUnit(int minutes)
{
    // At least one minute, keeping every slot division defined.
    m_unit = qMax(1, minutes);
    changed();
}

void Planner::setDisplayEnd(int slot)
{
    // The end never falls before the start, so at least one slot is in the range.
    m_displayEnd = qMax(m_displayStart, slot);
    changed();
}

void Planner::setViewStart(const QDateTime &start)
{
    m_viewStart = util::wallClockOf(start);
    changed();
}

int Planner::visibleSlots() const
{
    // A display end past the day is cut to the last slot of the day.
    const int perDay = (24 * 60 + m_unit - 1) / m_unit;
    return qMax(0, qMin(m_displayEnd - m_displayStart + 1, perDay - m_displayStart));
}

int Planner::maxScrollSlot() const
{
    // Example: 30 visible slots with 20 fitting allows scrolling to slot 10; if all slots fit, the
    // maximum is 0.
    const int fitting = timeAreaRect().height() / slotHeight();
    return qMax(0, visibleSlots() - fitting);
}

int Planner::scrollSlot() const
{
    if (!m_viewStart.isValid())
        return 0;
    // Example: unit 30 and a view start at 09:00 gives 540 / 30 = 18; with display start 16 the
    // scroll slot is 2, bounded to the range allowed.
    return qBound(0, minuteOfDay(m_viewStart.time()) / m_unit - m_displayStart, maxScrollSlot());
}

void Planner::scrollToSlot(int slot)
{
    slot = qBound(0, slot, maxScrollSlot());
    const QDate day = m_viewStart.isValid() ? m_viewStart.date() : m_modeStart.date();
    // The slot is turned back into a time of day on the view's date, so the scroll position is
    // stored in m_viewStart.
    m_viewStart = midnight(day).addSecs(qint64(slot + m_displayStart) * m_unit * 60);
    // Placements depend on the top slot, so the layout must be recomputed after a scroll.
    m_layoutValid = false;
    {
        const QSignalBlocker block(m_scrollBar);
        m_scrollBar->setValue(slot);
    }
    update();
}

QList<QDate> Planner::positionDates() const
{
    QList<QDate> dates;
    const QDate first = m_modeStart.date();
    for (int i = 0; i < m_positionsCount; ++i) {
        // Day views list consecutive days from the mode start; the month view lists the first days
        // of consecutive months.
        if (dayViews())
            dates << first.addDays(i);
        else
            dates << QDate(first.year(), first.month(), 1).addMonths(i);
    }
    return dates;
}

QDate Planner::firstVisibleDay() const
{
    const QDate first = m_modeStart.date();
    return dayViews() ? first : QDate(first.year(), first.month(), 1);
}

QDate Planner::lastVisibleDay() const
{
    const QDate first = firstVisibleDay();
    // The month view always covers the whole month of its first day, whatever the position count.
    return dayViews() ? first.addDays(m_positionsCount - 1) : first.addDays(first.daysInMonth() - 1);
}

QString Planner::formatDate(const QDate &date, const QString &format)
{
    // The date letters of the system's own formatting: d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy.
    QString qt;
    for (int i = 0; i < format.size();) {
        // Letter case is ignored and runs of one letter are taken together. Example: "DDDD d mmmm
        // yyyy" becomes "dddd d MMMM yyyy". An m is always a month, and any other letter run is
        // quoted as literal text, so "h" stays "h".
        const QChar c = format.at(i).toLower();
        int run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c)
            ++run;
        const QString letters = format.mid(i, run);
        if (c == QLatin1Char('m'))
            qt += QString(run, QLatin1Char('M'));
        else if (c == QLatin1Char('d') || c == QLatin1Char('y'))
            qt += letters.toLower();
        else if (c.isLetter())
            qt += QLatin1Char('\'') + letters + QLatin1Char('\'');
        else
            qt += letters;
        i += run;
    }
    return QLocale().toString(date, qt);
}

QString Planner::positionText(int index) const
{
    const QList<QDate> dates = positionDates();
    return index >= 0 && index < dates.size() ? formatDate(dates.at(index), m_positionsFormat) : QString();
}

void Planner::setItems(const QList<PlannerItem> &items)
{
    // The active item is followed by its key across reloads: key 7 at index 3 that moves to index
    // 0 stays active at 0; a key that is gone clears it. No signal is emitted here.
    const QVariant activeKey = activeItem() ? activeItem()->key : QVariant();
    m_items = items;
    m_activeItem = indexOfKey(activeKey);
    if (m_activeItem < 0)
        m_activeOccurrence = QDateTime();
    m_layoutValid = false;
    update();
}

int Planner::indexOfKey(const QVariant &key) const
{
    if (!key.isValid())
        return -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

const PlannerItem *Planner::activeItem() const
{
    return m_activeItem >= 0 && m_activeItem < m_items.size() ? &m_items.at(m_activeItem) : nullptr;
}

void Planner::setActiveItem(int index)
{
    // Any index out of range means no active item.
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == m_activeItem)
        return;
    m_activeItem = index;
    // With no occurrence set, every piece of the item is drawn as active (see paintItems).
    m_activeOccurrence = QDateTime();
    update();
    emit activeItemChanged(index);
}

void Planner::chooseItem(int index, const QDateTime &occurrence)
{
    if (index < 0 || index >= m_items.size()) {
        setActiveItem(-1);
        return;
    }
    // The occurrence is remembered so that only that occurrence's pieces are highlighted.
    // activeItemChanged is emitted only on a change of index; activeItemChosen is emitted for
    // every choice, including a repeated one.
    m_activeOccurrence = occurrence;
    update();
    if (index != m_activeItem) {
        m_activeItem = index;
        emit activeItemChanged(index);
    }
    emit activeItemChosen(index);
}

void Planner::selectCells(const QDateTime &start, const QDateTime &end)
{
    m_selectedStart = util::wallClockOf(start);
    m_selectedEnd = util::wallClockOf(end);
    update();
}

QDateTime Planner::scriptSelectedStart() const
{
    return util::scriptDateTime(m_selectedStart);
}

QDateTime Planner::scriptSelectedEnd() const
{
    return util::scriptDateTime(m_selectedEnd);
}

void Planner::navigate(Direction direction)
{
    const int step = direction == Direction::Next ? 1 : -1;
    const QDateTime current = m_modeStart;
    // One page is the position count: a 3-day view moves by 3 days, and the month view by that
    // many months.
    const QDateTime next = dayViews() ? current.addDays(step * m_positionsCount) : current.addMonths(step * m_positionsCount);
    setModeStart(next);
    emit afterNavigateToDateTime(direction, current, next);
}

void Planner::shiftDays(int days)
{
    const QDateTime current = m_modeStart;
    const QDateTime next = current.addDays(days);
    setModeStart(next);
    // An existing selection moves by the same days, so it keeps its place among the columns.
    if (m_selectedStart.isValid())
        selectCells(m_selectedStart.addDays(days), m_selectedEnd.addDays(days));
    emit afterNavigateToDateTime(days < 0 ? Direction::Previous : Direction::Next, current, next);
}

QRect Planner::timeAreaRect() const
{
    const int top = headerHeight() + weekdayHeaderHeight();
    // Width and height are kept at least 1, so later divisions and containment tests still work on
    // a tiny widget.
    return QRect(timeAxisWidth(), top, qMax(1, width() - timeAxisWidth() - scrollBarWidth()), qMax(1, height() - top));
}

PlannerView Planner::currentView() const
{
    PlannerView view;
    view.days = dayViews();
    view.firstDay = firstVisibleDay();
    view.dayCount = int(view.firstDay.daysTo(lastVisibleDay())) + 1;
    view.area = timeAreaRect();
    view.unit = m_unit;
    // topSlot is an absolute slot of the day: the display start plus the scroll.
    view.topSlot = m_displayStart + scrollSlot();
    view.slotHeight = slotHeight();
    return view;
}

const QList<PlannerPlacement> &Planner::placements() const
{
    // The layout is computed on demand and kept until something clears m_layoutValid.
    if (!m_layoutValid) {
        m_layout.layout(m_items, currentView());
        m_layoutValid = true;
    }
    return m_layout.placements();
}

QRect Planner::previousButtonRect() const
{
    return m_showPrevious ? QRect(2, 2, headerHeight() - 4, headerHeight() - 4) : QRect();
}

QRect Planner::nextButtonRect() const
{
    return m_showNext ? QRect(width() - headerHeight() + 2, 2, headerHeight() - 4, headerHeight() - 4) : QRect();
}

QList<QRect> Planner::itemRects(int index) const
{
    QList<QRect> rects;
    const QRect area = timeAreaRect();
    for (const PlannerPlacement &p : placements()) {
        // Only pieces of the given item are kept, clipped to the time area; pieces scrolled fully
        // out of sight are dropped.
        const QRect visible = p.item == index ? p.rect.intersected(area) : QRect();
        if (!visible.isEmpty())
            rects << visible;
    }
    return rects;
}

QRect Planner::itemRect(int index) const
{
    // Returns the first visible piece, or an empty rectangle if the item has none.
    return itemRects(index).value(0);
}

int Planner::hiddenItemCount(const QDate &day) const
{
    // placements() is called for its side effect of bringing m_layout up to date before it is
    // read.
    placements();
    return dayViews() ? 0 : m_layout.hiddenCount(day);
}

QRect Planner::moreRect(const QDate &day) const
{
    placements();
    return dayViews() ? QRect() : m_layout.moreRect(day);
}

const PlannerPlacement *Planner::placementAt(const QPoint &pos) const
{
    if (!timeAreaRect().contains(pos))
        return nullptr;
    const QList<PlannerPlacement> &all = placements();
    // The search runs backwards so that the piece painted last, which is on top, wins.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->rect.contains(pos))
            return &*it;
    return nullptr;
}

int Planner::itemAt(const QPoint &pos) const
{
    const PlannerPlacement *placement = placementAt(pos);
    return placement ? placement->item : -1;
}

QDateTime Planner::cellStart(const QDate &day, int slot) const
{
    return midnight(day).addSecs(qint64(slot) * m_unit * 60);
}

QDateTime Planner::cellEnd(const QDateTime &start) const
{
    return dayViews() ? start.addSecs(qint64(m_unit) * 60) : start.addDays(1);
}

QDateTime Planner::cellAt(const QPoint &pos) const
{
    const PlannerView view = currentView();
    if (!view.area.contains(pos))
        return {};
    if (!dayViews()) {
        const QDate day = view.monthDayAt(pos);
        return day.isValid() ? midnight(day) : QDateTime();
    }
    const int colWidth = qMax(1, view.columnWidth());
    // The column is capped at the last position, so remainder pixels at the right belong to it.
    // Example: area top 50, slot height 20, y 115 and topSlot 16 give slot 3 + 16 = 19.
    const int column = qMin((pos.x() - view.area.left()) / colWidth, m_positionsCount - 1);
    const int slot = (pos.y() - view.area.top()) / slotHeight() + view.topSlot;
    // A slot past the displayed range has no cell.
    if (slot - m_displayStart >= visibleSlots())
        return {};
    return cellStart(view.firstDay.addDays(column), slot);
}

void Planner::chooseItemAt(const QDate &day, const QDateTime &time)
{
    for (const PlannerPlacement &p : placements()) {
        // In the month view any piece on the day matches; in day views the time must lie in the
        // piece's half-open span.
        if (p.day == day && (!dayViews() || (p.start <= time && time < p.end))) {
            chooseItem(p.item, p.start);
            return;
        }
    }
    setActiveItem(-1);
}

void Planner::ensureSelectionVisible()
{
    if (!dayViews() || !m_selectedStart.isValid())
        return;
    const int slot = minuteOfDay(m_selectedStart.time()) / m_unit - m_displayStart;
    const int fitting = qMax(1, timeAreaRect().height() / slotHeight());
    // Scrolls only as far as needed: up so the row is at the top, or down so it is the last row
    // that fits.
    if (slot < scrollSlot())
        scrollToSlot(slot);
    else if (slot >= scrollSlot() + fitting)
        scrollToSlot(slot - fitting + 1);
}

void Planner::moveSelection(int days, int slotSteps)
{
    QDateTime start;
    if (!m_selectedStart.isValid()) {
        // With no selection, the start is the first visible slot of the first day in day views, or
        // the mode start's day in the month view.
        start = dayViews() ? cellStart(firstVisibleDay(), m_displayStart + scrollSlot()) : midnight(m_modeStart.date());
    } else if (dayViews()) {
        const int firstSlot = m_displayStart;
        const int lastSlot = m_displayStart + visibleSlots() - 1;
        // The slot is kept inside the displayed range, so moving up from the first slot stays on
        // it.
        const int slot = minuteOfDay(m_selectedStart.time()) / m_unit + slotSteps;
        start = cellStart(m_selectedStart.date().addDays(days), qBound(firstSlot, slot, lastSlot));
    } else {
        start = midnight(m_selectedStart.date().addDays(days));
    }
    // Leaving the days shown turns the page, as the header's buttons do.
    if (start.date() < firstVisibleDay())
        navigate(Direction::Previous);
    else if (start.date() > lastVisibleDay())
        navigate(Direction::Next);
    // The selection becomes a single cell, is scrolled into view, and whatever item covers it
    // becomes active (or none).
    selectCells(start, cellEnd(start));
    ensureSelectionVisible();
    chooseItemAt(start.date(), start);
}

void Planner::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Every press clears the drag anchor; only a left press on an empty cell sets a new one, while
    // a right press selects a single cell.
    m_dragAnchor = QDateTime();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    if (previousButtonRect().contains(pos)) {
        navigate(Direction::Previous);
        return;
    }
    if (nextButtonRect().contains(pos)) {
        navigate(Direction::Next);
        return;
    }
    if (!timeAreaRect().contains(pos))
        return;
    if (const PlannerPlacement *placement = placementAt(pos)) {
        // A press on an item chooses it and leaves the cell selection as it was.
        chooseItem(placement->item, placement->start);
        return;
    }
    // A press on an empty cell clears the active item before selecting.
    setActiveItem(-1);
    const QDateTime start = cellAt(pos);
    if (start.isValid()) {
        if (event->button() == Qt::LeftButton)
            m_dragAnchor = start;
        selectCells(start, cellEnd(start));
    }
}

void Planner::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_dragAnchor.isValid() || !(event->buttons() & Qt::LeftButton))
        return;
    // Past the edge of the cells the drag keeps the nearest cell.
    const QRect area = timeAreaRect();
    const QPoint pos(qBound(area.left(), event->position().toPoint().x(), area.right()),
                     qBound(area.top(), event->position().toPoint().y(), area.bottom()));
    const QDateTime cell = cellAt(pos);
    if (!cell.isValid())
        return;
    // Start and end are ordered, so dragging upwards selects from the later cell back to the
    // anchor, with the end taken from the later cell.
    selectCells(qMin(m_dragAnchor, cell), cellEnd(qMax(m_dragAnchor, cell)));
}

void Planner::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_dragAnchor = QDateTime();
}

void Planner::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The event stands for the second press: on an arrow it turns one more page, on an item or a
    // cell it chooses as a click does.
    mousePressEvent(event);
    // Two quick clicks on an arrow are two page turns, not a request for a form.
    const QPoint pos = event->position().toPoint();
    if (placementAt(pos) || cellAt(pos).isValid())
        emit doubleClicked();
}

void Planner::wheelEvent(QWheelEvent *event)
{
    if (!dayViews())
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // One wheel notch (delta 120) with 3 scroll lines gives -3 slots, scrolling up. A touchpad
    // delta of 15 would give 0 and is forced to a single slot.
    int steps = -delta * QApplication::wheelScrollLines() / 120;
    if (steps == 0)
        steps = delta > 0 ? -1 : 1;
    scrollToSlot(scrollSlot() + steps);
    event->accept();
}

void Planner::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int page = qMax(1, timeAreaRect().height() / slotHeight());
    // In the month view, Up and Down move by a week; in day views they move one slot within the
    // same day.
    const int week = dayViews() ? 0 : 7;
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl && dayViews())
            scrollToSlot(scrollSlot() - 1);
        else
            moveSelection(-week, -1);
        break;
    case Qt::Key_Down:
        if (ctrl && dayViews())
            scrollToSlot(scrollSlot() + 1);
        else
            moveSelection(week, 1);
        break;
    case Qt::Key_Left:
        if (ctrl && dayViews())
            shiftDays(-1);
        else
            moveSelection(-1, 0);
        break;
    case Qt::Key_Right:
        if (ctrl && dayViews())
            shiftDays(1);
        else
            moveSelection(1, 0);
        break;
    case Qt::Key_PageUp:
        if (dayViews()) {
            // In day views a page both scrolls the view and moves the selection by the number of
            // slots that fit.
            scrollToSlot(scrollSlot() - page);
            moveSelection(0, -page);
        } else {
            navigate(Direction::Previous);
        }
        break;
    case Qt::Key_PageDown:
        if (dayViews()) {
            scrollToSlot(scrollSlot() + page);
            moveSelection(0, page);
        } else {
            navigate(Direction::Next);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Planner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Planner::paintHeader(QPainter &painter)
{
    painter.fillRect(QRect(0, 0, width(), headerHeight() + weekdayHeaderHeight()), palette().button());
    painter.setPen(palette().buttonText().color());
    const QRect area = timeAreaRect();
    if (dayViews()) {
        // Integer column width: remainder pixels are left at the right.
        const int colWidth = area.width() / m_positionsCount;
        const int buttons = (m_showPrevious || m_showNext) ? headerHeight() : 0;
        for (int i = 0; i < m_positionsCount; ++i) {
            // The outer columns leave room for the navigation buttons.
            QRect r(area.left() + i * colWidth, 0, colWidth, headerHeight());
            // The first and last titles are narrowed by the header height so that they do not run
            // under the arrows.
            if (i == 0)
                r.setLeft(qMax(r.left(), buttons));
            if (i == m_positionsCount - 1)
                r.setRight(qMin(r.right(), width() - buttons));
            painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, positionText(i));
        }
    } else {
        painter.drawText(QRect(0, 0, width(), headerHeight()), Qt::AlignCenter, positionText(0));
        const int colWidth = area.width() / 7;
        const QLocale locale;
        // Long weekday names are used only when a column is at least 80 pixels wide.
        const auto format = colWidth >= 80 ? QLocale::LongFormat : QLocale::ShortFormat;
        // Qt numbers days from 1 for Monday, so the weekday header starts on Monday.
        for (int day = 1; day <= 7; ++day)
            painter.drawText(QRect(area.left() + (day - 1) * colWidth, headerHeight(), colWidth, weekdayHeaderHeight()),
                             Qt::AlignCenter, locale.standaloneDayName(day, format));
    }
    if (m_showPrevious)
        painter.drawText(previousButtonRect(), Qt::AlignCenter, QStringLiteral("<"));
    if (m_showNext)
        painter.drawText(nextButtonRect(), Qt::AlignCenter, QStringLiteral(">"));
}

void Planner::paintTimeLine(QPainter &painter)
{
    const QRect area = timeAreaRect();
    painter.save();
    // The clip covers the time axis and the area but not the header, so rows scrolled above it are
    // not drawn over it.
    painter.setClipRect(QRect(0, area.top(), area.right() + 1, area.height()));
    painter.setPen(palette().mid().color());
    const int first = scrollSlot();
    for (int slot = first; slot < visibleSlots(); ++slot) {
        const int y = area.top() + (slot - first) * slotHeight();
        // Drawing starts at the first scrolled slot and stops at the first row below the area.
        if (y > area.bottom())
            break;
        const int absolute = slot + m_displayStart;
        // Slots outside the active start and end are shaded with the alternate base color.
        if (absolute < m_activeStart || absolute > m_activeEnd)
            painter.fillRect(QRect(area.left(), y, area.width(), slotHeight()), palette().alternateBase());
        painter.drawLine(0, y, area.right(), y);
        // Example: absolute slot 19 with a 30-minute unit is labeled 09:30.
        const QTime time = QTime(0, 0).addSecs(absolute * m_unit * 60);
        painter.drawText(QRect(0, y, timeAxisWidth() - 4, slotHeight()), Qt::AlignRight | Qt::AlignVCenter,
                         time.toString(QStringLiteral("HH:mm")));
    }
    const int colWidth = area.width() / m_positionsCount;
    for (int i = 0; i <= m_positionsCount; ++i)
        painter.drawLine(area.left() + i * colWidth, area.top(), area.left() + i * colWidth, area.bottom());
    painter.restore();
}

void Planner::paintMonth(QPainter &painter)
{
    const PlannerView view = currentView();
    for (QDate day = view.firstDay; day <= view.lastDay(); day = day.addDays(1)) {
        const QRect r = view.monthCell(day);
        painter.setPen(palette().mid().color());
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(palette().text().color());
        painter.drawText(r.adjusted(3, 1, -3, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(day.day()));
    }
}

void Planner::paintSelection(QPainter &painter)
{
    // An empty or inverted selection is not painted.
    if (!m_selectedStart.isValid() || !m_selectedEnd.isValid() || m_selectedEnd <= m_selectedStart)
        return;
    QColor fill = palette().highlight().color();
    fill.setAlpha(70);
    const PlannerView view = currentView();
    // The end is exclusive: a selection ending at the next midnight paints only its own day,
    // because one millisecond earlier is still that day.
    const QDate last = qMin(view.lastDay(), m_selectedEnd.addMSecs(-1).date());
    for (QDate day = qMax(view.firstDay, m_selectedStart.date()); day <= last; day = day.addDays(1)) {
        if (!dayViews()) {
            painter.fillRect(view.monthCell(day), fill);
            continue;
        }
        const QDateTime from = qMax(m_selectedStart, midnight(day));
        const QDateTime to = qMin(m_selectedEnd, midnight(day.addDays(1)));
        const auto y = [&](const QDateTime &t) {
            // An end on the next day maps to minute 1440, the bottom of the day.
            const int minutes = t.date() > day ? 24 * 60 : minuteOfDay(t.time());
            // Example: unit 30, topSlot 16, slot height 20 and 09:15 give (555 / 30 - 16) * 20 =
            // 50 pixels below the top.
            return view.area.top() + int((minutes / double(m_unit) - view.topSlot) * slotHeight());
        };
        const int column = int(view.firstDay.daysTo(day));
        painter.fillRect(QRect(view.area.left() + column * view.columnWidth(), y(from), view.columnWidth(), y(to) - y(from)), fill);
    }
}

const QStaticText &Planner::wrappedTitle(const QString &title, int width, const QFont &font) const
{
    // Wrapping a title is the dearest part of a paint: each one is laid out once per width, and
    // kept across reloads of the items (the key is the text itself).
    if (m_titleCache.size() > 20000)
        m_titleCache.clear();
    // The key packs the width and the strike-out flag together: width 120 with strike-out gives
    // 241, without it 240. Other font attributes are not part of the key.
    const std::pair<QString, int> key{title, width * 2 + (font.strikeOut() ? 1 : 0)};
    auto found = m_titleCache.find(key);
    if (found == m_titleCache.end()) {
        QStaticText text(title);
        text.setTextFormat(Qt::PlainText);
        text.setTextWidth(width);
        text.prepare(QTransform(), font);
        found = m_titleCache.insert(key, text);
    }
    return *found;
}

void Planner::paintItems(QPainter &painter)
{
    const QRect area = timeAreaRect();
    const QFont normal = painter.font();
    QFont done = normal;
    done.setStrikeOut(true);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    for (const PlannerPlacement &p : placements()) {
        const QRect visible = p.rect.intersected(area);
        if (visible.isEmpty())
            continue;
        const PlannerItem &item = m_items.at(p.item);
        // An item with no remembered occurrence is highlighted in all its pieces; otherwise only
        // the pieces of the chosen occurrence are.
        const bool active = p.item == m_activeItem && (!m_activeOccurrence.isValid() || p.start == m_activeOccurrence);
        painter.setPen(active ? QPen(palette().highlight().color(), 2) : QPen(palette().dark().color()));
        painter.setBrush(item.color);
        painter.drawRoundedRect(p.rect, 2, 2);
        painter.setPen(textColorOn(item.color));
        // Items with userFlag set are drawn struck out.
        painter.setFont(item.userFlag ? done : normal);
        if (dayViews()) {
            // The title stays in sight when the top of the piece is scrolled away. A piece one
            // line high gets its title on one line, cut with an ellipsis (and no costly wrapping).
            const QRect box = visible.adjusted(3, 1, -3, -1);
            if (box.height() < 2 * lineHeight) {
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                 painter.fontMetrics().elidedText(item.title, Qt::ElideRight, box.width()));
            } else {
                painter.setClipRect(box);
                painter.drawStaticText(box.topLeft(), wrappedTitle(item.title, box.width(), painter.font()));
                // The clip goes back to the time area that paintEvent set.
                painter.setClipRect(area);
            }
        } else {
            // The start time only on the day the occurrence starts.
            const QString time = p.start.date() == p.day ? p.start.time().toString(QStringLiteral("HH:mm ")) : QString();
            painter.drawText(p.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, time + item.title);
        }
    }
    painter.setFont(normal);
    if (dayViews())
        return;
    painter.setPen(palette().text().color());
    // In the month view each day with items that did not fit shows a "+n" count in its
    // more-rectangle; m_layout is current because placements() ran above.
    for (QDate day = firstVisibleDay(); day <= lastVisibleDay(); day = day.addDays(1))
        if (const int hidden = m_layout.hiddenCount(day))
            painter.drawText(m_layout.moreRect(day), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+%1").arg(hidden));
}

void Planner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    paintHeader(painter);
    if (dayViews())
        paintTimeLine(painter);
    else
        paintMonth(painter);
    // Selection and items are clipped to the time area so they never cover the header or the time
    // axis, and items are painted over the selection.
    painter.setClipRect(timeAreaRect());
    paintSelection(painter);
    paintItems(painter);
}

} // namespace tarvelo::widgets
