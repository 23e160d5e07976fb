/*
 * A window, kept on top, that shows a data set in a grid and, when that set is a query, lets the
 * SQL text be edited and run again. ShowNew binds a caller's data set; on each non-spontaneous
 * show FormShow binds the window's own query when nothing is bound and copies the query's text
 * into the memo. ButtonSQLClick runs the text on the window's own query under a row-limiting
 * guard, and rebuildColumns keeps the grid's columns in step with the fields. Dragging the
 * splitter resizes the text.
 */
#include "UnitFormDebugQuery.h"
#include "ui_UnitFormDebugQuery.h"

#include "QueryProgress.h"
#include "SmallWindows.h"

#include "data/TDataModuleMain.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/UserSqlGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Memo.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <exception>

using tarvelo::dataset::DataSet;
using tarvelo::dataset::Database;
using tarvelo::dataset::Query;

namespace {

// The SQL text's height when the window opens.
constexpr int kMemoHeight = 225;
constexpr int kMemoMinimum = 20; // the splitter never makes the text smaller than this

// Empty for a null or inactive set, so the grid is then left with no columns.
QStringList fieldNamesOf(const DataSet *set)
{
    QStringList names;
    if (set && set->Active())
        for (const auto *field : set->fields())
            names << field->FieldName();
    return names;
}

} // namespace

TFormSQLDebug::TFormSQLDebug() : QWidget(nullptr), ui(std::make_unique<Ui::FormSQLDebug>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormSQLDebug"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    MemoSQL = ui->MemoSQL;
    ButtonSQL = ui->ButtonSQL;
    Splitter1 = ui->Splitter1;
    wwDataGrid = ui->wwDataGrid;
    LabelFilas = ui->LabelFilas;
    MemoSQL->setFixedHeight(kMemoHeight);

    tarvelo::component::ownDesignedChildren(this);
    BindSourceDB = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDB->setObjectName(QStringLiteral("BindSourceDB"));
    wwDataGrid->setDataSource(BindSourceDB->dataSource());

    // The grid has no designed columns: it shows whatever fields the data set has at the moment.
    connect(BindSourceDB->dataSource(), &tarvelo::dataset::DataSource::dataSetChanged, this,
            &TFormSQLDebug::rebuildColumns);
    // An exception from running the text is shown as an error message rather than leaving the
    // slot.
    connect(ButtonSQL, &QPushButton::clicked, this, [this] {
        try {
            ButtonSQLClick();
        } catch (const std::exception &e) {
            tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error, QString::fromUtf8(e.what()),
                                           tarvelo::ui::Button::Ok);
        }
    });
    Splitter1->installEventFilter(this);

    resize(640, 480);
    smallwindows::centreOnScreen(this);
}

TFormSQLDebug::~TFormSQLDebug()
{
    // The grid lets go of the data set before the window's query goes.
    wwDataGrid->setDataSource(nullptr);
}

TFormSQLDebug *TFormSQLDebug::ShowNew(QObject *dataSet)
{
    auto *form = new TFormSQLDebug;
    if (dataSet)
        form->setWindowTitle(dataSet->objectName());
    // Anything that is not a DataSet binds nothing here, and FormShow then binds the window's own
    // query.
    form->BindSourceDB->setDataSet(qobject_cast<DataSet *>(dataSet));
    form->show();
    return form;
}

void TFormSQLDebug::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as a restore from minimised, do not reload the memo, so edited text
    // survives.
    if (!event->spontaneous())
        FormShow();
}

// Made once, on first use; its database is fixed then: the shown query's database, else the local
// connection, else none.
Query *TFormSQLDebug::ownQuery()
{
    if (!Q) {
        // A caller's query names the database to inspect; the console inspects the local one.
        auto *shown = qobject_cast<Query *>(BindSourceDB->dataSet());
        Database *database = shown && shown->database() ? shown->database()
            : DataModuleMain                            ? DataModuleMain->FDConnectionLocal
                                                        : nullptr;
        Q = new Query(database, this);
        Q->setObjectName(QStringLiteral("Q"));
    }
    return Q;
}

void TFormSQLDebug::FormShow()
{
    if (!BindSourceDB->dataSet())
        BindSourceDB->setDataSet(ownQuery());
    // The text, button and splitter are shown only for a query; other data sets get the grid
    // alone.
    if (tarvelo::component::isKind(BindSourceDB->dataSet(), tarvelo::component::Kind::Query)) {
        MemoSQL->setPlainText(static_cast<Query *>(BindSourceDB->dataSet())->SQL());
        MemoSQL->setVisible(true);
        ButtonSQL->setVisible(true);
        Splitter1->setVisible(true);
    }
}

void TFormSQLDebug::ButtonSQLClick()
{
    // Only a bound query can be rerun.
    if (!qobject_cast<Query *>(BindSourceDB->dataSet()))
        return;
    // A caller's query is never changed: its text runs on the window's own query, which then
    // replaces it in the grid.
    Query *query = ownQuery();
    LabelFilas->hide();
    // The same text again runs again on a new copy, to see what changed since.
    query->Close();
    query->setSQL(MemoSQL->toPlainText());
    if (BindSourceDB->dataSet() != query)
        BindSourceDB->setDataSet(query);
    // Without a database the query stays bound but is not opened.
    if (!query->database())
        return;
    // The data module's guard when there is one, otherwise a new guard on the query's database.
    auto guard = DataModuleMain ? DataModuleMain->newUserSqlGuard(query->database())
                                : std::make_shared<tarvelo::dataset::UserSqlGuard>(*query->database());
    query->setUserSqlGuard(guard);
    {
        // The progress display lasts only while Open runs.
        QueryProgress progress(*guard, this);
        query->Open();
    }
    if (query->truncated()) {
        // The row limit is written in the locale's number form, e.g. 1000 as 1,000 or 1.000.
        LabelFilas->setText(QStringLiteral("Se muestran las primeras %1 filas; la consulta devuelve más.")
                                .arg(QLocale().toString(guard->limits().maxRows)));
        LabelFilas->show();
    }
}

void TFormSQLDebug::rebuildColumns()
{
    const QStringList fields = fieldNamesOf(BindSourceDB->dataSet());
    QStringList shown;
    for (const auto *column : wwDataGrid->columns())
        shown << column->fieldName();
    // Unchanged field names keep the columns as they are.
    if (fields == shown)
        return;
    // Columns are rebuilt inside one update so the grid does not redraw for each.
    wwDataGrid->beginColumnsUpdate();
    wwDataGrid->clearColumns();
    if (!fields.isEmpty())
        wwDataGrid->addColumnsForFields();
    wwDataGrid->endColumnsUpdate();
}

// Splitter1 is the bar under the button: dragging it makes the text taller or shorter.
bool TFormSQLDebug::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Splitter1)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is consumed and records where the drag starts and the text's height then.
        m_dragStartY = int(mouse->globalPosition().y());
        m_dragStartHeight = MemoSQL->height();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A move with no left button held is not a drag and is passed on.
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        // Example: a 480-high window, a 30-high button, a 6-high splitter and kMemoMinimum 20 give
        // 424, so a drag asking for 600 stops at 424 and one asking for 5 stops at 20.
        const int available = height() - ButtonSQL->height() - Splitter1->height() - kMemoMinimum;
        const int wanted = m_dragStartHeight + int(mouse->globalPosition().y()) - m_dragStartY;
        MemoSQL->setFixedHeight(std::clamp(wanted, kMemoMinimum, std::max(kMemoMinimum, available)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
