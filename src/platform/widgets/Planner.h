#pragma once

#include "platform/widgets/PlannerLayout.h"

#include <QColor>
#include <QHash>
#include <QStaticText>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QScrollBar;

namespace tarvelo::widgets {

// A day / several days / month planner: a header of positions (day columns or months), a time
// line of slots of `timeLineUnit` minutes for the day views with a scroll bar, and the items
// drawn in their own colour. Settings changed between beginUpdate and endUpdate are laid out
// once, at the end.
//
// Items are laid out per view (PlannerLayout): a recurring item shows each of its occurrences in
// the view, an item that crosses midnight is drawn in every day it covers, items that overlap
// share their day's width side by side, and everything is clipped to the time area. The month
// view lists each day's items under weekday names, with "+n" for those that do not fit.
//
// Mouse: a click on an item makes it the active item (every click, so that a listener can bring
// its own current record back to it); a click on an empty cell clears the active item and
// selects the cell, a drag selects a range of cells. A click on the header's "<" or ">" turns a
// page, and a double click there turns two. Keys: arrows move the selected cell (and make the
// item under it active), Page Up / Page Down scroll a page in the day views and move a month in
// the month view, Ctrl+Left / Ctrl+Right move the days shown by one day, Ctrl+Up / Ctrl+Down
// scroll one slot.
class Planner : public QWidget {
    Q_OBJECT
    // What a record form or a script reads for a new item, without knowing this class: a Date
    // that shows the selected cells' figures.
    Q_PROPERTY(QDateTime SelectedStart READ scriptSelectedStart)
    Q_PROPERTY(QDateTime SelectedEnd READ scriptSelectedEnd)

public:
    enum class Mode { Day, MultiDay, Month, MultiMonth };
    Q_ENUM(Mode)
    enum class Direction { Previous, Next };
    Q_ENUM(Direction)

    explicit Planner(QWidget *parent = nullptr);

    void beginUpdate();
    void endUpdate();
    // How many times the planner was laid out (a change outside a batch, or a batch's end).
    int layoutCount() const { return m_layoutCount; }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool dayViews() const { return m_mode == Mode::Day || m_mode == Mode::MultiDay; }
    int positionsCount() const { return m_positionsCount; }
    void setPositionsCount(int count);
    // Date format of a position's header: "d", "dddd", "mmmm", "yyyy" and the like.
    QString positionsFormat() const { return m_positionsFormat; }
    void setPositionsFormat(const QString &format);
    QStringList resources() const { return m_resources; }
    void setResources(const QStringList &resources);
    void clearResources() { setResources({}); }
    bool showPreviousButton() const { return m_showPrevious; }
    bool showNextButton() const { return m_showNext; }
    void setTopNavigationButtons(bool previous, bool next);
    QDateTime modeStart() const { return m_modeStart; }
    void setModeStart(const QDateTime &start);

    int timeLineUnit() const { return m_unit; }
    void setTimeLineUnit(int minutes);
    int displayStart() const { return m_displayStart; }
    int displayEnd() const { return m_displayEnd; }
    void setDisplayEnd(int slot);
    int activeStart() const { return m_activeStart; }
    int activeEnd() const { return m_activeEnd; }
    // The date and time asked to be at the top of the time line. What is shown is bounded by
    // the day: the scroll never goes before the first slot nor past the point where the last
    // slot reaches the bottom.
    QDateTime viewStart() const { return m_viewStart; }
    void setViewStart(const QDateTime &start);
    // The slots shown in one day: the display range cut to the length of a day.
    int visibleSlots() const;
    int slotHeight() const { return 25; }
    // The slot (counted from the display start) at the top of the time area, and the largest one
    // it can be.
    int scrollSlot() const;
    int maxScrollSlot() const;
    // Scrolls the time line, bounded as above; the view start follows on its own day.
    void scrollToSlot(int slot);
    QScrollBar *verticalScrollBar() const { return m_scrollBar; }

    // The dates of the positions shown (the first day of each month in the month views).
    QList<QDate> positionDates() const;
    QString positionText(int index) const;
    static QString formatDate(const QDate &date, const QString &format);
    // The first and the last day the view shows.
    QDate firstVisibleDay() const;
    QDate lastVisibleDay() const;

    const QList<PlannerItem> &items() const { return m_items; }
    // The active item stays active when the new items hold one of the same key.
    void setItems(const QList<PlannerItem> &items);
    // The index of the first item with `key`, -1 for none (and for an invalid key).
    int indexOfKey(const QVariant &key) const;
    // The index of the selected item, -1 for none.
    int activeItemIndex() const { return m_activeItem; }
    const PlannerItem *activeItem() const;
    void setActiveItem(int index);
    // Wall-clock values (util/WallClock.h), as are the mode start, the view start, the cells and
    // the dates of afterNavigateToDateTime; a value given in another time spec is read by its
    // figures.
    QDateTime selectedStart() const { return m_selectedStart; }
    QDateTime selectedEnd() const { return m_selectedEnd; }
    void selectCells(const QDateTime &start, const QDateTime &end);

    // Moves the mode start a page back or on, as the header's buttons do.
    void navigate(Direction direction);

    // Geometry, in widget coordinates. The time area (or the month's day cells): where items are
    // drawn and clipped. The pieces of the items in the current view, laid out.
    QRect timeAreaRect() const;
    const QList<PlannerPlacement> &placements() const;
    // The item under `pos` (-1 for none; only inside the time area) and the start of the cell
    // under it (invalid outside the cells).
    int itemAt(const QPoint &pos) const;
    QDateTime cellAt(const QPoint &pos) const;
    // The visible part of the first piece of an item (empty when none shows), and of every piece.
    QRect itemRect(int index) const;
    QList<QRect> itemRects(int index) const;
    // Month view: how many of a day's items do not fit in its cell, and where its "+n" is.
    int hiddenItemCount(const QDate &day) const;
    QRect moreRect(const QDate &day) const;
    QRect previousButtonRect() const;
    QRect nextButtonRect() const;

signals:
    // The active item changed, by a click, a key or a call.
    void activeItemChanged(int index);
    // The user chose an item (a click or a key), also when it already was the active one.
    void activeItemChosen(int index);
    // A double click on an item or on a cell of the time area (the month's day cells); one
    // elsewhere (the header and its arrows, the time axis) is not reported.
    void doubleClicked();
    void afterNavigateToDateTime(tarvelo::widgets::Planner::Direction direction, const QDateTime &current,
                                 const QDateTime &next);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QDateTime scriptSelectedStart() const;
    QDateTime scriptSelectedEnd() const;
    void changed();
    void relayout();
    void placeScrollBar();
    int headerHeight() const { return 28; }
    int weekdayHeaderHeight() const { return dayViews() ? 0 : 20; }
    int timeAxisWidth() const { return dayViews() ? 50 : 0; }
    int scrollBarWidth() const;
    PlannerView currentView() const;
    QDateTime cellStart(const QDate &day, int slot) const;
    QDateTime cellEnd(const QDateTime &start) const;
    // The piece drawn on top under `pos`, null for none (only inside the time area).
    const PlannerPlacement *placementAt(const QPoint &pos) const;
    void chooseItemAt(const QDate &day, const QDateTime &time);
    void chooseItem(int index, const QDateTime &occurrence);
    void moveSelection(int days, int slotSteps);
    void shiftDays(int days);
    void ensureSelectionVisible();

    void paintHeader(QPainter &painter);
    void paintTimeLine(QPainter &painter);
    void paintMonth(QPainter &painter);
    void paintSelection(QPainter &painter);
    void paintItems(QPainter &painter);
    const QStaticText &wrappedTitle(const QString &title, int width, const QFont &font) const;

    int m_updating = 0;
    bool m_pending = false;
    int m_layoutCount = 0;
    Mode m_mode = Mode::MultiDay;
    int m_positionsCount = 1;
    QString m_positionsFormat = QStringLiteral("d dddd, yyyy");
    QStringList m_resources;
    bool m_showPrevious = true;
    bool m_showNext = true;
    QDateTime m_modeStart;
    int m_unit = 30;
    int m_displayStart = 0;
    int m_displayEnd = 47;
    int m_activeStart = 16;
    int m_activeEnd = 40;
    QDateTime m_viewStart;
    QList<PlannerItem> m_items;
    int m_activeItem = -1;
    QDateTime m_activeOccurrence; // which occurrence of the active item was chosen
    QDateTime m_selectedStart;
    QDateTime m_selectedEnd;
    QDateTime m_dragAnchor;
    QScrollBar *m_scrollBar = nullptr;
    mutable PlannerLayout m_layout;
    mutable bool m_layoutValid = false;
    mutable QHash<std::pair<QString, int>, QStaticText> m_titleCache;
};

} // namespace tarvelo::widgets
