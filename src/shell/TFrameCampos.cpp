#include "TFrameCampos.h"

#include "TFormConfiguracion.h"
#include "UnitFormHTML.h" // completes the dialog's editor pointer

#include "data/FieldDefinitions.h"
#include "data/OrderedText.h"
#include "data/PullWatermarks.h"
#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/TableObject.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Memo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using tarvelo::dataset::DataSet;
using tarvelo::dataset::DataSource;
using tarvelo::dataset::Query;
using tarvelo::widgets::ColumnControl;
using tarvelo::widgets::DataGrid;
using tarvelo::widgets::DataGridColumn;
using tarvelo::widgets::Memo;

namespace {

using State = DataSet::DataSetState;

// A post or delete refused on purpose: nothing more is said to the user. It is a DataSetError
// so that a grid that posts while moving to another row simply stays on this one.
class Refused : public tarvelo::dataset::DataSetError {
public:
    Refused() : DataSetError(QString()) {}
};

const QString kCampos = QStringLiteral("CAMPOS");

template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Columns the cloud service keeps for itself: declaring or removing one of them in a SCHEMA
// entity would change the entity's own key.
bool isKeyColumn(const QString &name)
{
    for (const char *key : {"PartitionKey", "RowKey", "Timestamp"})
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Building

void TFrameCampos::SetUp(TFormConfiguracion &form)
{
    auto *frame = new TFrameCampos(form.PanelCampos);
    QLayout *layout = form.PanelCampos->layout();
    if (!layout) {
        layout = new QVBoxLayout(form.PanelCampos);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(frame);
    tarvelo::component::addComponent(&form, frame);
    frame->Open();
}

TFrameCampos::TFrameCampos(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameCampos"));

    QueryCampos = named(new Query(DataModuleMain->FDConnectionLocal, this), "QueryCampos");
    QueryCampos->setSQL(QStringLiteral("SELECT * FROM Campos") + tarvelo::data::fieldDefinitionsOrderBy());
    DataSourceCampos = named(new DataSource(this), "DataSourceCampos");
    DataSourceCampos->setDataSet(QueryCampos);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    auto *toolbar = new QHBoxLayout;
    auto button = [this, toolbar](const char *name, const QString &caption, void (TFrameCampos::*click)()) {
        auto *b = named(new QPushButton(caption, this), name);
        // Enter moves between the grid's cells; it must not press a button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        toolbar->addWidget(b);
        return b;
    };
    ButtonCrear = button("ButtonCrear", QStringLiteral("Crear"), &TFrameCampos::ButtonCrearClick);
    ButtonModificar = button("ButtonModificar", QStringLiteral("Modificar"), &TFrameCampos::ButtonModificarClick);
    ButtonEliminar = button("ButtonEliminar", QStringLiteral("Eliminar"), &TFrameCampos::ButtonEliminarClick);
    ButtonAceptar = button("ButtonAceptarCampos", QStringLiteral("Aceptar"), &TFrameCampos::ButtonAceptarClick);
    ButtonCancelar = button("ButtonCancelarCampos", QStringLiteral("Cancelar"), &TFrameCampos::ButtonCancelarClick);
    toolbar->addStretch();
    left->addLayout(toolbar);

    wwDataGridCampos = named(new DataGrid(this), "wwDataGridCampos");
    left->addWidget(wwDataGridCampos, 1);
    columns->addLayout(left, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Valores"), this));
    MemoValores = named(new Memo(this), "MemoValores");
    side->addWidget(MemoValores, 1);
    side->addWidget(new QLabel(QStringLiteral("Propiedades"), this));
    MemoPropiedades = named(new Memo(this), "MemoPropiedades");
    side->addWidget(MemoPropiedades, 1);
    auto *panel = named(new QWidget(this), "PanelCamposLateral");
    panel->setLayout(side);
    panel->setFixedWidth(260);
    columns->addWidget(panel);

    // Shown while a memo is empty: what it holds, so that nobody has to guess the keys.
    MemoValores->setPlaceholderText(
        QStringLiteral("Texto: una opción por línea, o una consulta SELECT ... FROM ...\n"
                       "Número: kelMoney, kelMoneyTotal, kelPercent2d, kelCalcMoney o kelInt\n"
                       "Memo: una plantilla <?xml ... para una tabla anidada"));
    MemoPropiedades->setPlaceholderText(
        QStringLiteral("Una propiedad por línea, por ejemplo:\nTab=Socio\nLeft=10\nTop=40\nWidth=200\n\n"
                       "Tab, Top, Left, Width, Height, ShowLabel, Visible, TabOrder, Parent, Align, Anchors, "
                       "FormWidth, FormHeight, Color, Index. Vea la Ayuda."));
    MemoValores->setDataSource(DataSourceCampos);
    MemoValores->setDataField(QStringLiteral("Valores"));
    MemoPropiedades->setDataSource(DataSourceCampos);
    MemoPropiedades->setDataField(QStringLiteral("Propiedades"));

    buildGrid();

    connect(QueryCampos, &DataSet::afterInsert, this, [this] { QueryCamposAfterInsert(); });
    connect(QueryCampos, &DataSet::afterEdit, this, [this] { QueryCamposAfterEdit(); });
    connect(QueryCampos, &DataSet::afterCancel, this, [this] { QueryCamposAfterCancel(); });
    connect(QueryCampos, &DataSet::beforePost, this, [this] { QueryCamposBeforePost(); });
    connect(QueryCampos, &DataSet::afterPost, this, [this] { QueryCamposAfterPost(); });
    connect(QueryCampos, &DataSet::beforeDelete, this, [this] { QueryCamposBeforeDelete(); });

    tarvelo::component::ownDesignedChildren(this);
}

// The query may outlive this part of the object while the widget tree is torn down; it must
// not call back into it then.
TFrameCampos::~TFrameCampos()
{
    if (QueryCampos)
        QueryCampos->disconnect(this);
}

void TFrameCampos::buildGrid()
{
    DataGrid *grid = wwDataGridCampos;
    grid->setDataSource(DataSourceCampos);
    grid->setShowTitles(true);
    grid->setTitleLines(2);
    grid->setColumnsResizable(true);
    grid->setColumnsMovable(true);
    grid->setAlwaysShowSelection(true);

    grid->beginColumnsUpdate();
    auto add = [grid](const char *field, bool visible) {
        DataGridColumn *column = grid->addColumn(QString::fromLatin1(field), QString::fromLatin1(field), 100);
        column->setVisible(visible);
        return column;
    };
    add("ID_CAMPOS", false);
    DataGridColumn *tabla = add("Tabla", true);
    tabla->setControlType(ColumnControl::Combo);
    add("Campo", true);
    DataGridColumn *tipo = add("Tipo", true);
    tipo->setControlType(ColumnControl::Combo);
    tipo->setPickList({QStringLiteral("Texto"), QStringLiteral("Sí/No"), QStringLiteral("Fecha"),
                       QStringLiteral("Número"), QStringLiteral("Imagen"), QStringLiteral("Memo"),
                       QStringLiteral("Firma")});
    add("Etiqueta", true);
    add("Clase", false);
    add("Componente", false);
    add("Deshabilitado", true)->setControlType(ColumnControl::CheckBox);
    add("Valores", false);
    add("Propiedades", false);
    grid->endColumnsUpdate();

    setKeyColumnsEditable(false);
    setGridEditing(false);

    // A delete made from the grid asks first, like the toolbar's.
    grid->setOnBeforeKeyDown([this](QObject *, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        const bool typing = (keyChar.isPrint() && !(shift & (Qt::ControlModifier | Qt::AltModifier)))
                            || key == Qt::Key_F2 || key == Qt::Key_Backspace
                            || (key == Qt::Key_Delete && !(shift & Qt::ControlModifier));
        if (key == Qt::Key_Delete && (shift & Qt::ControlModifier)) {
            key = 0;
            keyChar = QChar();
            ButtonEliminarClick();
        } else if (typing && refuseKeyChange(wwDataGridCampos->selectedColumn())) {
            key = 0;
            keyChar = QChar();
        }
    });
    connect(grid, &DataGrid::cellDoubleClicked, this, [this](const DataGrid::Cell &cell) {
        if (cell.row >= 0)
            refuseKeyChange(wwDataGridCampos->column(cell.column));
    });
}

// A definition's table, name and type stay as they were made: the field is a column of that
// local table and a property of the cloud schema under that name. A user who sets out to change
// one of them while changing the row is told so, instead of finding the keys typed ignored.
bool TFrameCampos::refuseKeyChange(const DataGridColumn *column)
{
    if (!column || !column->isReadOnly() || QueryCampos->State() != State::Edit || !wwDataGridCampos->isEditable())
        return false;
    QString what;
    if (column->fieldName() == QLatin1String("Campo"))
        what = QStringLiteral("El nombre");
    else if (column->fieldName() == QLatin1String("Tabla"))
        what = QStringLiteral("La tabla");
    else if (column->fieldName() == QLatin1String("Tipo"))
        what = QStringLiteral("El tipo");
    else
        return false;
    tarvelo::ui::dialogs().showMessage(
        what + QStringLiteral(" de un campo que ya existe no se puede cambiar. Para cambiarlo, elimine el campo "
                              "con «Eliminar» y créelo de nuevo con «Crear»."));
    return true;
}

void TFrameCampos::Open()
{
    QueryCampos->Open();
    if (DataGridColumn *tabla = wwDataGridCampos->findColumn(QStringLiteral("Tabla")))
        tabla->setPickList(LocalTableNames());
}

QStringList TFrameCampos::LocalTableNames()
{
    // The pull's own bookkeeping table holds no fields.
    tarvelo::dataset::Statement statement(
        *DataModuleMain->FDConnectionLocal,
        QStringLiteral("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> ?1 COLLATE NOCASE"));
    statement.bind(1, QString::fromLatin1(tarvelo::data::pullwatermarks::kTableName));
    QStringList names;
    while (statement.step())
        names.append(statement.value(0).toString());
    // By name, so that each table is found in the same place every time.
    names.sort(Qt::CaseInsensitive);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Names and types

QString TFrameCampos::SchemaTypeOf(const QString &sTipo)
{
    if (sTipo == QLatin1String("Texto") || sTipo == QLatin1String("Imagen") || sTipo == QLatin1String("Enlace"))
        return QStringLiteral("string");
    if (sTipo == QStringLiteral("Número"))
        return QStringLiteral("number");
    if (sTipo == QLatin1String("Fecha"))
        return QStringLiteral("date");
    if (sTipo == QStringLiteral("Sí/No"))
        return QStringLiteral("boolean");
    if (sTipo == QLatin1String("Memo"))
        return QStringLiteral("memo");
    if (sTipo == QLatin1String("Firma"))
        return QStringLiteral("binary");
    return sTipo;
}

QString TFrameCampos::LocalColumnTypeOf(const QString &sTipo)
{
    if (sTipo == QLatin1String("Texto") || sTipo == QLatin1String("Imagen") || sTipo == QLatin1String("Enlace"))
        return QStringLiteral("NVARCHAR(255) ");
    if (sTipo == QStringLiteral("Número"))
        return QStringLiteral("FLOAT ");
    if (sTipo == QLatin1String("Fecha"))
        return QStringLiteral("DATETIME ");
    if (sTipo == QStringLiteral("Sí/No"))
        return QStringLiteral("BIT ");
    // "MEMO" alone would give the column numeric affinity: a memo of "007" would be kept as 7.
    if (sTipo == QLatin1String("Memo"))
        return QStringLiteral("MEMO TEXT ");
    if (sTipo == QLatin1String("Firma"))
        return QStringLiteral("BLOB ");
    return QString();
}

bool TFrameCampos::IsPlainName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name.front().isDigit() || isKeyColumn(name))
        return false;
    // Letters of any alphabet (Año, Teléfono2), digits and "_": a valid property name in the cloud.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = c.isLetter() || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QString TFrameCampos::text(const char *field) const
{
    return QueryCampos->FieldByName(QString::fromLatin1(field))->AsString();
}

// ---------------------------------------------------------------------------------------------
// The toolbar

void TFrameCampos::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Refused &) {
        // Refused on purpose; the handler has said what it had to.
    } catch (const std::exception &error) {
        tarvelo::ui::showFailure(error);
    }
}

bool TFrameCampos::isEditing() const
{
    return QueryCampos->State() == State::Insert || QueryCampos->State() == State::Edit;
}

void TFrameCampos::ButtonCrearClick()
{
    // A new definition goes last, where the table keeps it and where the editor shows it when
    // opened again: the rows read in one order, so a row is not taken for its neighbour.
    guarded([this] { QueryCampos->Append(); });
}

void TFrameCampos::ButtonModificarClick()
{
    guarded([this] {
        if (QueryCampos->State() == State::Browse) {
            if (!QueryCampos->IsEmpty())
                QueryCampos->Edit();
            return;
        }
        // A row whose post was refused is still being inserted or edited: let the user
        // complete it in the grid again.
        if (isEditing()) {
            setGridEditing(true);
            setKeyColumnsEditable(QueryCampos->State() == State::Insert);
        }
    });
}

void TFrameCampos::ButtonEliminarClick()
{
    guarded([this] {
        if (!QueryCampos->Active() || QueryCampos->IsEmpty())
            return;
        const QString question =
            DataModuleMain->wwManager->texts.value(QStringLiteral("DeleteRecord"), QStringLiteral("Delete record?"));
        const auto answer = tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Confirmation, question,
                                                           tarvelo::ui::Buttons(tarvelo::ui::Button::Ok)
                                                               | tarvelo::ui::Button::Cancel);
        if (answer == tarvelo::ui::ModalResult::Ok)
            QueryCampos->Delete();
    });
}

void TFrameCampos::ButtonAceptarClick()
{
    guarded([this] {
        // A memo writes its text into the row when it loses the focus.
        if (QWidget *focused = QApplication::focusWidget(); focused == MemoValores || focused == MemoPropiedades)
            focused->clearFocus();
        if (isEditing())
            QueryCampos->Post();
    });
}

void TFrameCampos::ButtonCancelarClick()
{
    guarded([this] {
        if (isEditing())
            QueryCampos->Cancel();
    });
}

// ---------------------------------------------------------------------------------------------
// Grid modes

void TFrameCampos::setGridEditing(bool editing)
{
    wwDataGridCampos->setEditable(editing);
    wwDataGridCampos->setRowSelect(!editing);
}

void TFrameCampos::setKeyColumnsEditable(bool editable)
{
    for (const char *field : {"Tabla", "Campo", "Tipo"})
        if (DataGridColumn *column = wwDataGridCampos->findColumn(QString::fromLatin1(field)))
            column->setReadOnly(!editable);
}

void TFrameCampos::QueryCamposAfterInsert()
{
    setGridEditing(true);
    setKeyColumnsEditable(true);
    bNuevoCampo = true;
}

void TFrameCampos::QueryCamposAfterEdit()
{
    setGridEditing(true);
}

void TFrameCampos::QueryCamposAfterCancel()
{
    setGridEditing(false);
    setKeyColumnsEditable(false);
    bNuevoCampo = false;
}

// ---------------------------------------------------------------------------------------------
// Posting and deleting

void TFrameCampos::QueryCamposBeforePost()
{
    const bool inserting = QueryCampos->State() == State::Insert;
    setGridEditing(false);
    setKeyColumnsEditable(false);
    try {
        checkAndSave(inserting);
    } catch (...) {
        // The row is still being inserted or changed: the user corrects it where it is.
        setGridEditing(true);
        setKeyColumnsEditable(inserting);
        throw;
    }
}

void TFrameCampos::checkAndSave(bool inserting)
{
    const QString sTabla = text("Tabla");
    const QString sCampo = text("Campo");
    const QString sTipo = text("Tipo");
    if (sTabla.isEmpty() || sCampo.isEmpty() || sTipo.isEmpty() || text("Etiqueta").isEmpty()) {
        tarvelo::ui::dialogs().showMessage(QStringLiteral("Todos los campos son obligatorios."));
        throw Refused();
    }

    // The names of a new field become a column of the local table and a property of the cloud
    // schema: only a listed table and a plain field name get that far.
    QString sTablaListed = sTabla;
    if (inserting) {
        const QStringList tables = LocalTableNames();
        qsizetype at = -1;
        for (qsizetype i = 0; i < tables.size() && at < 0; ++i)
            if (tables.at(i).compare(sTabla, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0 || !IsPlainName(tables.at(at))) {
            tarvelo::ui::dialogs().showMessage(QStringLiteral("Elija la tabla de la lista."));
            throw Refused();
        }
        sTablaListed = tables.at(at);
        if (sTablaListed != sTabla)
            QueryCampos->FieldByName(QStringLiteral("Tabla"))->setAsString(sTablaListed);
    }
    if (inserting ? !IsPlainName(sCampo) : isKeyColumn(sCampo)) {
        tarvelo::ui::dialogs().showMessage(
            QStringLiteral("El nombre del campo sólo puede tener letras, números y \"_\", "
                           "y no puede empezar por un número."));
        throw Refused();
    }
    // A column the table already has (a deleted field's name may be used again); one this editor
    // declared for a definition the cloud then refused is this very field, being saved again.
    if (inserting && !m_declaredUnsaved.contains(declarationKey(sTablaListed, sCampo))
        && DataModuleMain->SchemaHasColumn(sTablaListed, sCampo)) {
        tarvelo::ui::dialogs().showMessage(
            QStringLiteral("La tabla %1 ya tiene un campo llamado «%2».").arg(sTablaListed, sCampo));
        throw Refused();
    }

    const QString sOperation = inserting ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
    const QString sType = SchemaTypeOf(sTipo);
    std::optional<QString> declared;
    if (!DataModuleMain->AlterSchema(sTablaListed, sCampo, sType, sOperation, &declared))
        throw Refused();
    if (!DataModuleMain->SaveEntities(QueryCampos, kCampos, sOperation)) {
        // A definition the cloud does not hold is not posted here either; the schema goes back
        // to what it declared, so that the field's name stays free for this or another try.
        putDeclarationBack(sTablaListed, sCampo, declared, sType);
        DataModuleMain->tellLastSaveRefusal(QStringLiteral("guardar el campo"));
        throw Refused();
    }
    m_declaredUnsaved.remove(declarationKey(sTablaListed, sCampo));
}

QString TFrameCampos::declarationKey(const QString &sTabla, const QString &sCampo)
{
    return sTabla.toUpper() + u'.' + sCampo.toLower();
}

// Sets the schema's column sCampo of sTabla back to `before` (removes it when it had none),
// now that the definition it was changed for was not saved; `now` is what it was set to. Where
// that fails too, a field this editor added stays declared, and is remembered so that saving
// its definition again is not taken for a second field of the same name.
void TFrameCampos::putDeclarationBack(const QString &sTabla, const QString &sCampo,
                                      const std::optional<QString> &before, const std::optional<QString> &now)
{
    if (before == now)
        return;
    bool restored = false;
    try {
        restored = before ? DataModuleMain->AlterSchema(sTabla, sCampo, *before, QStringLiteral("UPDATE"))
                          : DataModuleMain->AlterSchema(sTabla, sCampo, QString(), QStringLiteral("DELETE"));
    } catch (const std::exception &) {
        restored = false; // the cloud is out of reach: the refusal itself is what the user is told
    }
    if (restored)
        m_declaredUnsaved.remove(declarationKey(sTabla, sCampo));
    else if (!before)
        m_declaredUnsaved.insert(declarationKey(sTabla, sCampo));
}

void TFrameCampos::QueryCamposAfterPost()
{
    if (!bNuevoCampo)
        return;
    bNuevoCampo = false;

    const QString sTabla = text("Tabla");
    const QString sCampo = text("Campo");
    // Checked before the post; checked again because these names are pasted into the statement.
    if (!IsPlainName(sTabla) || !IsPlainName(sCampo))
        throw tarvelo::dataset::DataSetError(QStringLiteral("Nombre de tabla o campo no válido: %1.%2").arg(sTabla, sCampo));
    using tarvelo::dataset::Database;
    const QString sTipo = text("Tipo");
    const QString sColumnType = LocalColumnTypeOf(sTipo);
    // Text the user reads orders and compares as the columns made from the schema do.
    const bool collated = tarvelo::data::isOrderedText(sCampo, sColumnType.trimmed());
    DataModuleMain->FDConnectionLocal->exec(
        QStringLiteral("ALTER TABLE ") + Database::quoteIdentifier(sTabla) + QStringLiteral(" ADD COLUMN ")
        + Database::quoteIdentifier(sCampo) + u' ' + sColumnType
        + (collated ? QStringLiteral("COLLATE ") + tarvelo::dataset::unicodeNoCaseCollation() : QString()));

    if (auto *table = tarvelo::component::findComponent<tarvelo::dataset::TableObject>(DataModuleMain, sTabla)) {
        table->Close();
        table->Open();
    }
    DataModuleMain->FDSQLiteBackup->setDatabaseFile(DataModuleMain->sPath + QStringLiteral("DB.db"));
    DataModuleMain->FDSQLiteBackup->Backup();
}

void TFrameCampos::QueryCamposBeforeDelete()
{
    const QString sCampo = text("Campo");
    // Removing a key column from a SCHEMA entity would break the entity itself.
    if (isKeyColumn(sCampo))
        throw Refused();
    std::optional<QString> declared;
    if (!DataModuleMain->AlterSchema(text("Tabla"), sCampo, text("Tipo"), QStringLiteral("DELETE"), &declared))
        throw Refused();
    if (!DataModuleMain->SaveEntities(QueryCampos, kCampos, QStringLiteral("DELETE"))) {
        // The definition stays, here and in the cloud: so does its column in the schema.
        putDeclarationBack(text("Tabla"), sCampo, declared, std::nullopt);
        DataModuleMain->tellLastSaveRefusal(QStringLiteral("eliminar el campo"));
        throw Refused();
    }
}
