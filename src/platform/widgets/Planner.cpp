#include "Planner.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tarvelo::widgets {

Planner::Planner(QWidget *parent) : QWidget(parent)
{
    m_modeStart = QDateTime::currentDateTime();
    m_viewStart = QDateTime(m_modeStart.date(), QTime(0, 0));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(60);
}

void Planner::beginUpdate()
{
    ++m_updating;
}

void Planner::endUpdate()
{
    if (m_updating > 0 && --m_updating == 0 && m_pending) {
        m_pending = false;
        ++m_layoutCount;
        update();
    }
}

void Planner::changed()
{
    if (m_updating > 0) {
        m_pending = true;
        return;
    }
    ++m_layoutCount;
    update();
}

void Planner::setMode(Mode mode)
{
    m_mode = mode;
    changed();
}

void Planner::setPositionsCount(int count)
{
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
    m_modeStart = start;
    changed();
}

void Planner::setTimeLineUnit(int minutes)
{
    m_unit = qMax(1, minutes);
    changed();
}

void Planner::setDisplayEnd(int slot)
{
    m_displayEnd = qMax(m_displayStart, slot);
    changed();
}

void Planner::setViewStart(const QDateTime &start)
{
    m_viewStart = start;
    changed();
}

int Planner::visibleSlots() const
{
    // A display end past the day is cut to the last slot of the day.
    const int perDay = (24 * 60 + m_unit - 1) / m_unit;
    return qMin(m_displayEnd - m_displayStart + 1, perDay - m_displayStart);
}

QList<QDate> Planner::positionDates() const
{
    QList<QDate> dates;
    const QDate first = m_modeStart.date();
    for (int i = 0; i < m_positionsCount; ++i) {
        if (dayViews())
            dates << first.addDays(i);
        else
            dates << QDate(first.year(), first.month(), 1).addMonths(i);
    }
    return dates;
}

QString Planner::formatDate(const QDate &date, const QString &format)
{
    // The date letters of the system's own formatting: d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy.
    QString qt;
    for (int i = 0; i < format.size();) {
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
    const QVariant activeKey = activeItem() ? activeItem()->key : QVariant();
    m_items = items;
    m_activeItem = -1;
    if (activeKey.isValid())
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items.at(i).key == activeKey)
                m_activeItem = i;
    update();
}

const PlannerItem *Planner::activeItem() const
{
    return m_activeItem >= 0 && m_activeItem < m_items.size() ? &m_items.at(m_activeItem) : nullptr;
}

void Planner::setActiveItem(int index)
{
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == m_activeItem)
        return;
    m_activeItem = index;
    update();
    emit activeItemChanged(index);
}

void Planner::selectCells(const QDateTime &start, const QDateTime &end)
{
    m_selectedStart = start;
    m_selectedEnd = end;
    update();
}

void Planner::navigate(Direction direction)
{
    const int step = direction == Direction::Next ? 1 : -1;
    const QDateTime current = m_modeStart;
    const QDateTime next = dayViews() ? current.addDays(step * m_positionsCount) : current.addMonths(step * m_positionsCount);
    setModeStart(next);
    emit afterNavigateToDateTime(direction, current, next);
}

int Planner::columns() const
{
    return dayViews() ? m_positionsCount : 7;
}

QRect Planner::cellsRect() const
{
    return QRect(timeAxisWidth(), headerHeight(), qMax(1, width() - timeAxisWidth()), qMax(1, height() - headerHeight()));
}

int Planner::scrollSlot() const
{
    if (!m_viewStart.isValid())
        return 0;
    const int minutes = m_viewStart.time().hour() * 60 + m_viewStart.time().minute();
    return qBound(0, minutes / m_unit - m_displayStart, qMax(0, visibleSlots() - 1));
}

QRect Planner::previousButtonRect() const
{
    return m_showPrevious ? QRect(2, 2, headerHeight() - 4, headerHeight() - 4) : QRect();
}

QRect Planner::nextButtonRect() const
{
    return m_showNext ? QRect(width() - headerHeight() + 2, 2, headerHeight() - 4, headerHeight() - 4) : QRect();
}

QRect Planner::itemRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const PlannerItem &item = m_items.at(index);
    const QRect cells = cellsRect();
    const QList<QDate> dates = positionDates();
    if (dayViews()) {
        const int column = int(dates.value(0).daysTo(item.start.date()));
        if (column < 0 || column >= m_positionsCount)
            return {};
        const int colWidth = cells.width() / m_positionsCount;
        const int startMin = item.start.time().hour() * 60 + item.start.time().minute();
        int endMin = item.end.isValid() && item.end > item.start ? int(item.start.secsTo(item.end) / 60) + startMin : startMin + m_unit;
        endMin = qMin(endMin, 24 * 60);
        const int top = cells.top() + (startMin / double(m_unit) - m_displayStart - scrollSlot()) * slotHeight();
        const int bottom = cells.top() + (endMin / double(m_unit) - m_displayStart - scrollSlot()) * slotHeight();
        return QRect(cells.left() + column * colWidth + 2, top, colWidth - 4, qMax(slotHeight() / 2, bottom - top));
    }
    // Month views: the first position's month, one row per week, items stacked in their day.
    const QDate first = dates.value(0);
    if (item.start.date().year() != first.year() || item.start.date().month() != first.month())
        return {};
    const int offset = first.dayOfWeek() - 1;
    const int cell = offset + item.start.date().day() - 1;
    const int weeks = (offset + first.daysInMonth() + 6) / 7;
    const int colWidth = cells.width() / 7;
    const int rowHeight = cells.height() / qMax(1, weeks);
    int stacked = 0;
    for (int i = 0; i < index; ++i)
        if (m_items.at(i).start.date() == item.start.date())
            ++stacked;
    return QRect(cells.left() + (cell % 7) * colWidth + 2, cells.top() + (cell / 7) * rowHeight + 16 + stacked * 16,
                 colWidth - 4, 15);
}

int Planner::itemAt(const QPoint &pos) const
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (itemRect(i).contains(pos))
            return i;
    return -1;
}

QDateTime Planner::cellAt(const QPoint &pos) const
{
    const QRect cells = cellsRect();
    if (!cells.contains(pos))
        return {};
    const QList<QDate> dates = positionDates();
    if (dayViews()) {
        const int colWidth = qMax(1, cells.width() / m_positionsCount);
        const int column = qMin((pos.x() - cells.left()) / colWidth, m_positionsCount - 1);
        const int slot = (pos.y() - cells.top()) / slotHeight() + scrollSlot() + m_displayStart;
        if (slot - m_displayStart >= visibleSlots())
            return {};
        return QDateTime(dates.value(0).addDays(column), QTime(0, 0)).addSecs(qint64(slot) * m_unit * 60);
    }
    const QDate first = dates.value(0);
    const int offset = first.dayOfWeek() - 1;
    const int weeks = (offset + first.daysInMonth() + 6) / 7;
    const int cell = (pos.y() - cells.top()) / qMax(1, cells.height() / qMax(1, weeks)) * 7
                     + (pos.x() - cells.left()) / qMax(1, cells.width() / 7);
    const int day = cell - offset + 1;
    if (day < 1 || day > first.daysInMonth())
        return {};
    return QDateTime(QDate(first.year(), first.month(), day), QTime(0, 0));
}

void Planner::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (previousButtonRect().contains(pos)) {
        navigate(Direction::Previous);
        return;
    }
    if (nextButtonRect().contains(pos)) {
        navigate(Direction::Next);
        return;
    }
    const int index = itemAt(pos);
    setActiveItem(index);
    if (index < 0) {
        const QDateTime start = cellAt(pos);
        if (start.isValid())
            selectCells(start, dayViews() ? start.addSecs(qint64(m_unit) * 60) : start.addDays(1));
    }
    QWidget::mousePressEvent(event);
}

void Planner::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void Planner::wheelEvent(QWheelEvent *event)
{
    if (!dayViews() || !m_viewStart.isValid())
        return;
    const int steps = event->angleDelta().y() > 0 ? -1 : 1;
    setViewStart(m_viewStart.addSecs(qint64(steps) * m_unit * 60));
}

void Planner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect cells = cellsRect();
    const QList<QDate> dates = positionDates();

    // Header: the positions and the navigation buttons.
    painter.fillRect(QRect(0, 0, width(), headerHeight()), palette().button());
    if (dayViews()) {
        const int colWidth = cells.width() / m_positionsCount;
        for (int i = 0; i < m_positionsCount; ++i)
            painter.drawText(QRect(cells.left() + i * colWidth, 0, colWidth, headerHeight()), Qt::AlignCenter, positionText(i));
    } else {
        painter.drawText(QRect(0, 0, width(), headerHeight()), Qt::AlignCenter, positionText(0));
    }
    if (m_showPrevious)
        painter.drawText(previousButtonRect(), Qt::AlignCenter, QStringLiteral("<"));
    if (m_showNext)
        painter.drawText(nextButtonRect(), Qt::AlignCenter, QStringLiteral(">"));

    painter.setPen(palette().mid().color());
    if (dayViews()) {
        const int first = scrollSlot();
        for (int slot = first; slot < visibleSlots(); ++slot) {
            const int y = cells.top() + (slot - first) * slotHeight();
            if (y > height())
                break;
            const int absolute = slot + m_displayStart;
            if (absolute < m_activeStart || absolute > m_activeEnd)
                painter.fillRect(QRect(cells.left(), y, cells.width(), slotHeight()), palette().alternateBase());
            painter.drawLine(0, y, width(), y);
            const QTime time = QTime(0, 0).addSecs(absolute * m_unit * 60);
            painter.drawText(QRect(0, y, timeAxisWidth() - 4, slotHeight()), Qt::AlignRight | Qt::AlignVCenter,
                             time.toString(QStringLiteral("HH:mm")));
        }
        const int colWidth = cells.width() / m_positionsCount;
        for (int i = 0; i <= m_positionsCount; ++i)
            painter.drawLine(cells.left() + i * colWidth, cells.top(), cells.left() + i * colWidth, height());
    } else {
        const QDate first = dates.value(0);
        const int offset = first.dayOfWeek() - 1;
        const int weeks = (offset + first.daysInMonth() + 6) / 7;
        const int colWidth = cells.width() / 7;
        const int rowHeight = cells.height() / qMax(1, weeks);
        for (int day = 1; day <= first.daysInMonth(); ++day) {
            const int cell = offset + day - 1;
            const QRect r(cells.left() + (cell % 7) * colWidth, cells.top() + (cell / 7) * rowHeight, colWidth, rowHeight);
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.drawText(r.adjusted(3, 1, -3, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(day));
        }
    }

    for (int i = 0; i < m_items.size(); ++i) {
        const QRect r = itemRect(i);
        if (r.isEmpty())
            continue;
        const PlannerItem &item = m_items.at(i);
        painter.setPen(i == m_activeItem ? QPen(palette().highlight().color(), 2) : QPen(palette().dark().color()));
        painter.setBrush(item.color);
        painter.drawRoundedRect(r, 2, 2);
        const QColor c = item.color;
        painter.setPen(qGray(c.rgb()) < 128 && c.alpha() > 127 ? Qt::white : Qt::black);
        QFont font = painter.font();
        font.setStrikeOut(item.userFlag);
        painter.setFont(font);
        painter.drawText(r.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.title);
        font.setStrikeOut(false);
        painter.setFont(font);
    }
}

// ---------------------------------------------------------------------------------------------

PlannerDatabaseAdapter::PlannerDatabaseAdapter(QObject *parent) : QObject(parent) {}

void PlannerDatabaseAdapter::setPlanner(Planner *planner)
{
    if (m_planner)
        disconnect(m_planner, nullptr, this, nullptr);
    m_planner = planner;
    if (planner)
        connect(planner, &Planner::activeItemChanged, this, &PlannerDatabaseAdapter::followActiveItem);
}

void PlannerDatabaseAdapter::setActive(bool active)
{
    m_active = active;
    if (active)
        load();
    else if (m_planner)
        m_planner->setItems({});
}

void PlannerDatabaseAdapter::load()
{
    if (!m_active || !m_planner)
        return;
    QList<PlannerItem> items;
    using tarvelo::dataset::DataSet;
    using tarvelo::dataset::Field;
    if (m_dataSet && m_dataSet->Active() && m_dataSet->State() == DataSet::DataSetState::Browse) {
        const auto text = [this](const QString &name) {
            const Field *field = name.isEmpty() ? nullptr : m_dataSet->FindField(name);
            return field ? field->AsString() : QString();
        };
        const auto when = [this](const QString &name) {
            const Field *field = name.isEmpty() ? nullptr : m_dataSet->FindField(name);
            return field ? field->AsDateTime() : QDateTime();
        };
        const int current = m_dataSet->RecNo();
        m_dataSet->DisableControls();
        for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next()) {
            PlannerItem item;
            item.title = text(m_mapping.title);
            item.text = text(m_mapping.text);
            item.start = when(m_mapping.start);
            item.end = when(m_mapping.end);
            item.resource = text(m_mapping.resource);
            item.key = text(m_mapping.key);
            item.recurrence = text(m_mapping.recurrence);
            if (m_onItemRead)
                m_onItemRead(item, m_dataSet);
            items << item;
        }
        if (current >= 1 && current <= m_dataSet->RecordCount())
            m_dataSet->setRecNo(current);
        m_dataSet->EnableControls();
    }
    m_planner->setItems(items);
}

void PlannerDatabaseAdapter::followActiveItem(int index)
{
    const PlannerItem *item = m_planner ? m_planner->activeItem() : nullptr;
    if (index < 0 || !item || !m_dataSet || !m_dataSet->Active() || m_mapping.key.isEmpty())
        return;
    if (m_dataSet->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        m_dataSet->Locate(m_mapping.key, item->key);
}

} // namespace tarvelo::widgets
