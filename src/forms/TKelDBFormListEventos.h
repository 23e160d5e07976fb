#pragma once

#include "TKelDBFormList.h"

#include <QDateTime>

class QMenu;
class QSplitter;

namespace tarvelo::widgets {
class Planner;
class PlannerDatabaseAdapter;
struct PlannerItem;
}

// The account's events (table EVENTOS), shown both in a day / week / month planner and in the
// grid under it. The planner is rebuilt from the list query as a whole after every post, delete
// and navigation, and whenever the query's rows are read again (refresh, search, filter). The
// edit buffer's field changes reach no handler here (DataSourceMaster has no data set): only
// script requests do.
class TKelDBFormListEventos : public TKelDBFormList {
    Q_OBJECT
    Q_PROPERTY(bool bUpdating MEMBER bUpdating)

public:
    Q_INVOKABLE explicit TKelDBFormListEventos(QObject *owner = nullptr);

    // Not read by the program itself; there for scripts.
    bool bUpdating = false;

    tarvelo::widgets::Planner *TMSFNCPlanner = nullptr;
    tarvelo::widgets::PlannerDatabaseAdapter *TMSFNCPlannerDatabaseAdapter = nullptr;
    QSplitter *Splitter = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonDia = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonSemana = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonMes = nullptr;
    QWidget *Image3 = nullptr;
    QComboBox *ComboBoxFiltrar = nullptr;
    QMenu *PopupMenuPlanner = nullptr;

    // Starts a new event of the activity named `sActividad` for the contact named `sContacto`
    // (both matched without regard to case); a name that matches nothing is left out. Nothing
    // is saved: the record form is left open for the user.
    Q_INVOKABLE void CrearActividad(const QString &sContacto, const QString &sActividad);

    // The view buttons ("Día", "Semana", "Mes").
    void SpeedButtonDiaClick(QObject *Sender);
    // The slot-length items; Tag 0..6 stands for 5, 10, 12, 15, 20, 30 and 60 minutes.
    void MenuItem1Click(QObject *Sender);
    // "Ver todos", "Pendientes" (not done, or never marked), "Realizados": replaces any filter of
    // QueryMaster.
    void ComboBoxFiltrarClosePopup(QObject *Sender);
    // Also bound to the query's after-refresh: whenever its rows are read again (a search, the
    // filter panel, the done filter, a sort, clearing any of them) the planner is rebuilt from
    // them, so that it shows the rows of the grid.
    void QueryMasterAfterOpen(QObject *DataSet);
    void QueryMasterAfterPost(QObject *DataSet);
    void QueryMasterAfterDelete(QObject *DataSet);
    void TMSFNCPlannerDblClick(QObject *Sender);
    void TMSFNCPlannerAfterNavigateToDateTime(QObject *Sender);
    void TMSFNCPlannerDatabaseAdapterItemRead(QObject *Sender, tarvelo::widgets::PlannerItem &AItem);
    void wwDataGridCustomDrawCell(QObject *Sender, tarvelo::widgets::CellAttributes &CellAttributes);

    // In place of the base's handlers of the same names.
    void ActionRefrescarExecute(QObject *Sender);
    void DataSetEdit1Update(QObject *Sender);
    void DataSetDelete1Update(QObject *Sender);
    void wwDataGridCustomAfterDrawCell(QObject *Sender, tarvelo::widgets::CellAttributes &CellAttributes);

    // Where the time line of a new list starts: today at two hours before `now`, on the hour,
    // never before today's 00:00.
    static QDateTime initialViewStart(const QDateTime &now);

protected:
    // For derived lists: builds the components without running the creation, which the most
    // derived constructor runs with EventsFormCreate once its own settings are made.
    TKelDBFormListEventos(QObject *owner, bool create);
    void EventsFormCreate(QObject *Sender);

private:
    void buildComponents();
    bool gridHasFocus() const;
    void applyPlannerRule(tarvelo::forms::FormAction *action);
};

// The event record form is made through this factory: the list passes itself as owner. Until
// one is set (or when it returns null) the list is made without a record form.
using EventRecordFormFactory = QWidget *(*)(TKelDBFormList *owner);
void setEventRecordFormFactory(EventRecordFormFactory factory);
