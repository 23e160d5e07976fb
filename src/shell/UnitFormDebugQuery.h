#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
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
// Whatever the text says, it only ever reaches the local in-memory database: statements that
// would attach another database file (ATTACH, VACUUM INTO) are refused while it runs.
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

    // Without a data set: makes Q on the data module's local connection and binds it. A query
    // (exactly the query class) shows its text, the button and the splitter; any other data set
    // is shown in the grid only.
    void FormShow();
    // Runs the memo's text as the bound query's SQL. The database's refusal (DatabaseError)
    // reaches the caller with the query closed; the button shows it as an error message and the
    // window stays as it was, so the text can be corrected.
    void ButtonSQLClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildColumns();

    std::unique_ptr<Ui::FormSQLDebug> ui;
    int m_dragStartY = 0;
    int m_dragStartHeight = 0;
};
