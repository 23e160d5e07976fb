#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace Ui { class FormSQLDebug; }
namespace tarvelo::dataset {
class DataSet;
class Query;
}
namespace tarvelo::widgets {
class BindSourceDB;
class DataGrid;
class Memo;
}

// The SQL inspection window: a grid over one data set and, when that data set is a query, its
// SQL text, which can be edited and run again with "ButtonSQL". Given no data set it makes a
// query of its own on the local database, so it serves as a console for it. It stays on top,
// belongs to no other window and frees itself (with its own query, never the caller's data
// set) when closed.
//
// The text is SQL a user wrote: it always runs in the window's own query, through the data
// module's guard (TDataModuleMain::newUserSqlGuard), on a copy of the database, read-only, with
// the time limit of the settings and a cancel button; the grid keeps the first rows and
// LabelFilas says when there are more. A caller's data set is only shown, never re-pointed at
// typed SQL.
class TFormSQLDebug : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    TFormSQLDebug();
    ~TFormSQLDebug() override;

    // Creates a window on `dataSet` (a data set, or null for a console on the local database),
    // captioned with the data set's component name when there is one, and shows it without
    // waiting. The data module's kelDebugQuery comes here through the shell services.
    static TFormSQLDebug *ShowNew(QObject *dataSet);

    // The window's own query, made when it is shown without a data set; owned by the window.
    tarvelo::dataset::Query *Q = nullptr;

    tarvelo::widgets::Memo *MemoSQL = nullptr;
    QPushButton *ButtonSQL = nullptr;
    QFrame *Splitter1 = nullptr;
    tarvelo::widgets::DataGrid *wwDataGrid = nullptr;
    tarvelo::widgets::BindSourceDB *BindSourceDB = nullptr;
    QLabel *LabelFilas = nullptr;

    // Without a data set: makes Q on the data module's local connection and binds it. A query
    // (exactly the query class) shows its text, the button and the splitter; any other data set
    // is shown in the grid only.
    void FormShow();
    // Runs the memo's text in the window's own query (made now when the window was given a
    // caller's query) and shows it in the grid. A refusal, a time-out or a cancellation
    // (UserSqlError) or the database's error (DatabaseError) reaches the caller with the query
    // closed; the button shows it as an error message, so the text can be corrected.
    void ButtonSQLClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildColumns();
    tarvelo::dataset::Query *ownQuery();

    std::unique_ptr<Ui::FormSQLDebug> ui;
    int m_dragStartY = 0;
    int m_dragStartHeight = 0;
};
