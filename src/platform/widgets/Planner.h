#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace tarvelo::dataset { class DataSet; }

namespace tarvelo::widgets {

// One appointment shown by a planner.
struct PlannerItem {
    QString title;
    QString text;
    QDateTime start;
    QDateTime end;
    QString resource;
    QVariant key;
    QString recurrence;
    QColor color = QColor(0xFF, 0xFF, 0xFF);
    bool userFlag = false;
};

// A day / several days / month planner: a header of positions (day columns or months), a time
// line of slots of `timeLineUnit` minutes for the day views, and the items drawn in their own
// colour. Settings changed between beginUpdate and endUpdate are laid out once, at the end.
class Planner : public QWidget {
    Q_OBJECT
    // What a record form reads for a new item, without knowing this class.
    Q_PROPERTY(QDateTime SelectedStart READ selectedStart)
    Q_PROPERTY(QDateTime SelectedEnd READ selectedEnd)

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
    QDateTime viewStart() const { return m_viewStart; }
    void setViewStart(const QDateTime &start);
    // The slots shown in one day: the display range cut to the length of a day.
    int visibleSlots() const;
    int slotHeight() const { return 25; }

    // The dates of the positions shown (the first day of each month in the month views).
    QList<QDate> positionDates() const;
    QString positionText(int index) const;
    static QString formatDate(const QDate &date, const QString &format);

    const QList<PlannerItem> &items() const { return m_items; }
    void setItems(const QList<PlannerItem> &items);
    // The index of the selected item, -1 for none.
    int activeItemIndex() const { return m_activeItem; }
    const PlannerItem *activeItem() const;
    void setActiveItem(int index);
    QDateTime selectedStart() const { return m_selectedStart; }
    QDateTime selectedEnd() const { return m_selectedEnd; }
    void selectCells(const QDateTime &start, const QDateTime &end);

    // Moves the mode start a page back or on, as the header's buttons do.
    void navigate(Direction direction);

    // Where things are drawn (for clicks): the item under `pos` (-1 for none) and the start of
    // the cell under it (invalid outside the cells).
    int itemAt(const QPoint &pos) const;
    QDateTime cellAt(const QPoint &pos) const;
    QRect itemRect(int index) const;
    QRect previousButtonRect() const;
    QRect nextButtonRect() const;

signals:
    void activeItemChanged(int index);
    void doubleClicked();
    void afterNavigateToDateTime(tarvelo::widgets::Planner::Direction direction, const QDateTime &current,
                                 const QDateTime &next);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void changed();
    bool dayViews() const { return m_mode == Mode::Day || m_mode == Mode::MultiDay; }
    int headerHeight() const { return 28; }
    int timeAxisWidth() const { return dayViews() ? 50 : 0; }
    QRect cellsRect() const;
    int columns() const;
    int scrollSlot() const;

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
    QDateTime m_selectedStart;
    QDateTime m_selectedEnd;
};

// Builds a planner's items from the rows of a data set, one item per row, through a mapping of
// fields, and keeps the data set's current row on the planner's active item.
class PlannerDatabaseAdapter : public QObject {
    Q_OBJECT

public:
    struct Mapping {
        QString title, text, start, end, resource, key, recurrence;
    };
    // Run once per item built, with the data set on the item's row.
    using ItemReadHandler = std::function<void(PlannerItem &item, tarvelo::dataset::DataSet *row)>;

    explicit PlannerDatabaseAdapter(QObject *parent = nullptr);

    void setPlanner(Planner *planner);
    Planner *planner() const { return m_planner; }
    void setDataSet(tarvelo::dataset::DataSet *dataSet) { m_dataSet = dataSet; }
    tarvelo::dataset::DataSet *dataSet() const { return m_dataSet; }
    void setMapping(const Mapping &mapping) { m_mapping = mapping; }
    void setOnItemRead(ItemReadHandler handler) { m_onItemRead = std::move(handler); }

    bool isActive() const { return m_active; }
    // Switching on loads the items; switching off empties the planner.
    void setActive(bool active);
    // Rebuilds every item from the data set's rows (nothing while inactive); the data set's
    // current row is kept.
    void load();

private:
    void followActiveItem(int index);

    QPointer<Planner> m_planner;
    tarvelo::dataset::DataSet *m_dataSet = nullptr;
    Mapping m_mapping;
    ItemReadHandler m_onItemRead;
    bool m_active = false;
};

} // namespace tarvelo::widgets
