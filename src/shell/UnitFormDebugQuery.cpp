#include "UnitFormDebugQuery.h"
#include "ui_UnitFormDebugQuery.h"

#include "SmallWindows.h"

#include "data/TDataModuleMain.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Memo.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

using tarvelo::dataset::DataSet;
using tarvelo::dataset::Database;
using tarvelo::dataset::Query;

namespace {

constexpr int kMemoHeight = 225;
constexpr int kMemoMinimum = 20; // the splitter never makes the text smaller than this

// Another database file can only be reached by attaching it, which is also how VACUUM INTO
// writes one; everything else the text asks for stays inside the local database.
int refuseOtherDatabases(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// Holds the connection (so no other thread prepares a statement meanwhile) with the authorizer
// above in place, and takes it away again however the statement ends.
class LocalDatabaseOnly {
public:
    explicit LocalDatabaseOnly(Database &database) : m_lock(database.mutex()), m_handle(database.handle())
    {
        sqlite3_set_authorizer(m_handle, refuseOtherDatabases, nullptr);
    }
    ~LocalDatabaseOnly() { sqlite3_set_authorizer(m_handle, nullptr, nullptr); }
    LocalDatabaseOnly(const LocalDatabaseOnly &) = delete;
    LocalDatabaseOnly &operator=(const LocalDatabaseOnly &) = delete;

private:
    std::scoped_lock<std::recursive_mutex> m_lock;
    sqlite3 *m_handle;
};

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
    MemoSQL->setFixedHeight(kMemoHeight);

    tarvelo::component::ownDesignedChildren(this);
    BindSourceDB = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDB->setObjectName(QStringLiteral("BindSourceDB"));
    wwDataGrid->setDataSource(BindSourceDB->dataSource());

    // The grid has no designed columns: it shows whatever fields the data set has at the moment.
    connect(BindSourceDB->dataSource(), &tarvelo::dataset::DataSource::dataSetChanged, this,
            &TFormSQLDebug::rebuildColumns);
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
    form->BindSourceDB->setDataSet(qobject_cast<DataSet *>(dataSet));
    form->show();
    return form;
}

void TFormSQLDebug::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormSQLDebug::FormShow()
{
    if (!BindSourceDB->dataSet()) {
        Q = new Query(DataModuleMain ? DataModuleMain->FDConnectionLocal : nullptr, this);
        Q->setObjectName(QStringLiteral("Q"));
        BindSourceDB->setDataSet(Q);
    }
    if (tarvelo::component::isKind(BindSourceDB->dataSet(), tarvelo::component::Kind::Query)) {
        MemoSQL->setPlainText(static_cast<Query *>(BindSourceDB->dataSet())->SQL());
        MemoSQL->setVisible(true);
        ButtonSQL->setVisible(true);
        Splitter1->setVisible(true);
    }
}

void TFormSQLDebug::ButtonSQLClick()
{
    auto *query = qobject_cast<Query *>(BindSourceDB->dataSet());
    if (!query)
        return;
    // The same text again runs again, to see what changed since.
    query->Close();
    query->setSQL(MemoSQL->toPlainText());
    std::optional<LocalDatabaseOnly> guard;
    if (Database *database = query->database())
        guard.emplace(*database);
    query->Open();
}

void TFormSQLDebug::rebuildColumns()
{
    const QStringList fields = fieldNamesOf(BindSourceDB->dataSet());
    QStringList shown;
    for (const auto *column : wwDataGrid->columns())
        shown << column->fieldName();
    if (fields == shown)
        return;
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
        m_dragStartY = int(mouse->globalPosition().y());
        m_dragStartHeight = MemoSQL->height();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const int available = height() - ButtonSQL->height() - Splitter1->height() - kMemoMinimum;
        const int wanted = m_dragStartHeight + int(mouse->globalPosition().y()) - m_dragStartY;
        MemoSQL->setFixedHeight(std::clamp(wanted, kMemoMinimum, std::max(kMemoMinimum, available)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
