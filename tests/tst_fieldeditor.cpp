// The field editor of the settings dialog on a fresh account, against the cloud emulator:
// adding, changing and deleting field definitions reaches the cloud's CAMPOS and SCHEMA, the
// local table gets the new column and "DB.db" is written; refusals leave everything as it was;
// names that would reach the SQL text or the schema are checked.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/FaultProxy.h"
#include "support/ListForms.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/GeneratedFields.h"
#include "forms/TKelDBForm.h"
#include "forms/TKelDBFormList.h"
#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/net/NetworkWait.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/WebBrowser.h"
#include "platform/dataset/DataSet.h"
#include "platform/widgets/SignaturePad.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/TabControl.h"
#include "shell/TFormConfiguracion.h"
#include "shell/ShellWindows.h"
#include "shell/TFrameCampos.h"
#include "shell/TMainForm.h"
#include "shell/UnitFormHTML.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <sqlite3.h>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::dataset::DataSet;
using tarvelo::widgets::ColumnControl;
using tarvelo::widgets::DataGridColumn;

namespace {

using State = DataSet::DataSetState;

const QString kRequired = QStringLiteral("Todos los campos son obligatorios.");

} // namespace

class TestFieldEditor : public QObject {
    Q_OBJECT

public:
    // A picture field's browser needs the web engine set up before the application starts.
    static void initMain() { widgets::WebBrowser::prepareApplication(); }

private:

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    std::unique_ptr<QWidget> m_owner;

    // As the main window opens the settings dialog; the editor is the one it set up.
    std::unique_ptr<TFormConfiguracion> open()
    {
        m_dm->QueryEntities(QStringLiteral("CONFIGURACION"), m_dm->Configuracion);
        m_dm->Configuracion->Edit();
        return std::make_unique<TFormConfiguracion>(m_owner.get());
    }

    static TFrameCampos *editorOf(TFormConfiguracion &form)
    {
        return component::findComponent<TFrameCampos>(&form, u"FrameCampos");
    }

    cloud::CloudRow schemaOf(const QString &table) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("SCHEMA"), m_user))
            if (row.value(QStringLiteral("RowKey")) == table)
                return row;
        return {};
    }

    // The account's CAMPOS entity for a field, empty when none.
    cloud::CloudRow cloudCampo(const QString &table, const QString &field) const
    {
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("CAMPOS"), m_user))
            if (row.value(QStringLiteral("Tabla")) == table && row.value(QStringLiteral("Campo")) == field)
                return row;
        return {};
    }

    QStringList localColumns(const QString &table) const
    {
        QStringList names;
        for (const auto &column : m_dm->FDConnectionLocal->tableInfo(table).columns)
            names << column.name;
        return names;
    }

    QString declaredType(const QString &table, const QString &column) const
    {
        for (const auto &c : m_dm->FDConnectionLocal->tableInfo(table).columns)
            if (c.name == column)
                return c.declaredType;
        return QStringLiteral("<none>");
    }

    QString collationOf(const QString &table, const QString &column) const
    {
        dataset::Database &db = *m_dm->FDConnectionLocal;
        std::scoped_lock lock(db.mutex());
        const char *collation = nullptr;
        if (sqlite3_table_column_metadata(db.handle(), nullptr, table.toUtf8().constData(),
                                          column.toUtf8().constData(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            return QStringLiteral("<none>");
        return QString::fromUtf8(collation);
    }

    static void fill(TFrameCampos *editor, const QString &tabla, const QString &campo, const QString &tipo,
                     const QString &etiqueta)
    {
        dataset::Query *q = editor->QueryCampos;
        q->FieldByName(QStringLiteral("Tabla"))->setAsString(tabla);
        q->FieldByName(QStringLiteral("Campo"))->setAsString(campo);
        q->FieldByName(QStringLiteral("Tipo"))->setAsString(tipo);
        q->FieldByName(QStringLiteral("Etiqueta"))->setAsString(etiqueta);
    }

    // Adds a definition through the toolbar; true when the row was posted.
    bool add(TFrameCampos *editor, const QString &tabla, const QString &campo, const QString &tipo,
             const QString &etiqueta = QStringLiteral("Etiqueta"))
    {
        editor->ButtonCrear->click();
        if (editor->QueryCampos->State() != State::Insert)
            return false;
        fill(editor, tabla, campo, tipo, etiqueta);
        editor->ButtonAceptar->click();
        return editor->QueryCampos->State() == State::Browse;
    }

    bool locate(TFrameCampos *editor, const QString &tabla, const QString &campo)
    {
        return editor->QueryCampos->Locate(QStringLiteral("Tabla;Campo"), QVariantList{tabla, campo});
    }

    bool editable(TFrameCampos *editor, const char *field) const
    {
        widgets::DataGrid *grid = editor->wwDataGridCampos;
        const int column = grid->columnIndex(grid->findColumn(QString::fromLatin1(field)));
        const int row = qMax(0, editor->QueryCampos->currentRow());
        return grid->gridModel()->flags(grid->gridModel()->index(row, column)) & Qt::ItemIsEditable;
    }

    // The Campo of each row, as the grid lists them.
    static QStringList campoColumn(TFrameCampos *editor)
    {
        widgets::DataGrid *grid = editor->wwDataGridCampos;
        const int column = grid->columnIndex(grid->findColumn(QStringLiteral("Campo")));
        QStringList names;
        for (int row = 0; row < grid->gridModel()->rowCount(); ++row)
            names << grid->gridModel()->index(row, column).data().toString();
        return names;
    }

    // Types `text` key by key, accented letters too, as a keyboard sends them.
    static void typeText(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Types `text` into the current row's cell of `field` as a user does: a double click opens
    // the cell's editor, the old text is selected and replaced, Enter commits it.
    static bool typeIntoCell(TFrameCampos *editor, const char *field, const QString &text)
    {
        widgets::DataGrid *grid = editor->wwDataGridCampos;
        // A row being inserted has no place in the data set yet; the grid shows it last.
        const int row = editor->QueryCampos->State() == State::Insert ? grid->gridModel()->rowCount() - 1
                                                                         : editor->QueryCampos->currentRow();
        const QModelIndex cell =
            grid->gridModel()->index(row, grid->columnIndex(grid->findColumn(QString::fromLatin1(field))));
        const QPoint at = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QWidget *cellEditor = QApplication::focusWidget();
        if (!cellEditor || !grid->viewport()->isAncestorOf(cellEditor)) {
            qWarning() << "No cell editor opened for" << field;
            return false;
        }
        QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
        typeText(cellEditor, text);
        QTest::keyClick(cellEditor, Qt::Key_Return);
        return true;
    }

    // Types the lines into a side memo, each ended with Enter but the last.
    static void typeIntoMemo(widgets::Memo *memo, const QStringList &lines)
    {
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(memo, Qt::Key_Return);
            typeText(memo, lines.at(i));
        }
    }

    // Makes a field through the shown editor's toolbar, grid and memos; true when it was posted.
    static bool makeField(TFrameCampos *editor, const QString &tabla, const QString &campo, const QString &tipo,
                          const QString &etiqueta, const QStringList &propiedades = {})
    {
        QTest::mouseClick(editor->ButtonCrear, Qt::LeftButton);
        if (editor->QueryCampos->State() != State::Insert)
            return false;
        for (const auto &[field, text] : {std::pair{"Tabla", tabla}, std::pair{"Campo", campo},
                                          std::pair{"Tipo", tipo}, std::pair{"Etiqueta", etiqueta}})
            if (!typeIntoCell(editor, field, text))
                return false;
        if (!propiedades.isEmpty())
            typeIntoMemo(editor->MemoPropiedades, propiedades);
        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
        return editor->QueryCampos->State() == State::Browse;
    }

    // Drags the title of the column of `field` onto that of `onto`, as a user moves a column.
    static void dragTitle(widgets::DataGrid *grid, const QString &field, const QString &onto)
    {
        QHeaderView *header = grid->horizontalHeader();
        auto centre = [grid, header](const QString &name) {
            const int logical = grid->columnIndex(grid->findColumn(name));
            return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                          header->height() / 2);
        };
        const QPoint from = centre(field);
        const QPoint to = centre(onto) - QPoint(header->sectionSize(grid->columnIndex(grid->findColumn(onto))) / 2 - 3, 0);
        QWidget *viewport = header->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    // The record forms get their generated fields until the returned guard goes, which also
    // gives the tests' data module back its place.
    auto useGeneratedFields()
    {
        forms::registerFormClasses();
        forms::registerGeneratedFields();
        return qScopeGuard([this] {
            TKelDBForm::setRelatedComponentsBuilder({});
            DataModuleMain = m_dm.get();
        });
    }

    // The settings dialog on its "Campos adicionales" tab, shown as the user sees it.
    std::unique_ptr<TFormConfiguracion> openShown()
    {
        auto form = open();
        form->TabControl->setCurrentWidget(form->TabItemCampos);
        form->resize(1100, 600);
        form->show();
        form->activateWindow();
        // Typing goes to the focused widget, which only an active window has.
        if (!QTest::qWaitForWindowActive(form.get()))
            return nullptr;
        return form;
    }

    // The fields of the contacts grid's columns that no designed column shows, in grid order.
    static QStringList generatedColumns(const TKelDBFormList *list, const QStringList &names)
    {
        QStringList fields;
        for (const DataGridColumn *column : list->wwDataGrid->columns())
            if (names.contains(column->fieldName()))
                fields << column->fieldName();
        return fields;
    }

    // The generated control of a contacts field on the list's record form.
    static QWidget *controlOf(const TKelDBFormList *list, const QString &campo)
    {
        return component::findComponent<QWidget>(list->pFormEdit, QStringLiteral("CONTACTOS") + campo);
    }

    // The caption of the record form's tab that holds `control`.
    static QString tabOf(QWidget *control)
    {
        for (QWidget *w = control; w; w = w->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(w) >= 0)
                    return tabs->tabText(tabs->indexOf(w));
        return QStringLiteral("<ninguna>");
    }

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("campos"));
        QVERIFY(loginToNewAccount(*m_dm, m_user));
        m_owner = std::make_unique<QWidget>();
        TFormConfiguracion::setFieldEditorSetUp(&TFrameCampos::SetUp);
    }

    void cleanup()
    {
        if (m_dm->Configuracion->Active())
            m_dm->Configuracion->Cancel();
    }

    void cleanupTestCase()
    {
        TFormConfiguracion::setFieldEditorSetUp({});
        m_owner.reset();
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // The editor as the dialog opens: in the "Campos adicionales" tab, the query over the local
    // CAMPOS table, the grid's columns and lists, browse mode, the toolbar and the memos.
    void creation()
    {
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(editor);
        QVERIFY(form->PanelCampos->isAncestorOf(editor));
        QCOMPARE(editor->QueryCampos->SQL(), QStringLiteral("SELECT * FROM Campos ORDER BY RowKey DESC"));
        QVERIFY(editor->QueryCampos->Active());
        QCOMPARE(editor->QueryCampos->RecordCount(), localRowCount(*m_dm, QStringLiteral("CAMPOS")));

        widgets::DataGrid *grid = editor->wwDataGridCampos;
        QStringList shown;
        for (DataGridColumn *column : grid->columns())
            if (column->isVisible()) {
                shown << column->title();
                QCOMPARE(column->width(), 100);
            }
        QCOMPARE(shown, (QStringList{QStringLiteral("Tabla"), QStringLiteral("Campo"), QStringLiteral("Tipo"),
                                     QStringLiteral("Etiqueta"), QStringLiteral("Deshabilitado")}));
        for (const char *hidden : {"ID_CAMPOS", "Clase", "Componente", "Valores", "Propiedades"})
            QVERIFY2(!grid->findColumn(QString::fromLatin1(hidden))->isVisible(), hidden);
        QVERIFY(!grid->findColumn(QStringLiteral("RowKey")));
        QCOMPARE(grid->findColumn(QStringLiteral("Tipo"))->pickList(),
                 (QStringList{QStringLiteral("Texto"), QStringLiteral("Sí/No"), QStringLiteral("Fecha"),
                              QStringLiteral("Número"), QStringLiteral("Imagen"), QStringLiteral("Memo"),
                              QStringLiteral("Firma")}));
        QCOMPARE(grid->findColumn(QStringLiteral("Deshabilitado"))->controlType(), ColumnControl::CheckBox);
        QCOMPARE(grid->findColumn(QStringLiteral("Tabla"))->pickList(), TFrameCampos::LocalTableNames());
        // By name, whatever order the tables were made or restored in.
        QStringList byName = TFrameCampos::LocalTableNames();
        byName.sort(Qt::CaseInsensitive);
        QCOMPARE(TFrameCampos::LocalTableNames(), byName);
        for (const QString &table : {QStringLiteral("CONTACTOS"), QStringLiteral("EVENTOS"), QStringLiteral("CAMPOS")})
            QVERIFY(grid->findColumn(QStringLiteral("Tabla"))->pickList().contains(table));
        QVERIFY(!grid->isEditable());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);

        QStringList buttons;
        for (QPushButton *b : {editor->ButtonCrear, editor->ButtonModificar, editor->ButtonEliminar,
                               editor->ButtonAceptar, editor->ButtonCancelar})
            buttons << b->text();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Crear"), QStringLiteral("Modificar"), QStringLiteral("Eliminar"),
                                       QStringLiteral("Aceptar"), QStringLiteral("Cancelar")}));
        QCOMPARE(editor->MemoValores->dataField(), QStringLiteral("Valores"));
        QCOMPARE(editor->MemoPropiedades->dataField(), QStringLiteral("Propiedades"));
        QVERIFY(!editor->bNuevoCampo);
    }

    // A new "Texto" field Aficiones of CONTACTOS: the schema property, the CAMPOS row with a fresh
    // row key, the local column, the contacts table object reopened, "DB.db" written. The
    // dialog's "Cancelar" does not undo it. Then only its label changes: the schema gets
    // "UPDATE" with the same type word and no column is added.
    void addThenChangeLabel()
    {
        ScopedFakeDialogs fake;
        const QString dbFile = m_dm->sPath + QStringLiteral("DB.db");
        QFile::remove(dbFile);
        {
            auto form = open();
            TFrameCampos *editor = editorOf(*form);
            editor->ButtonCrear->click();
            QCOMPARE(editor->QueryCampos->State(), State::Insert);
            QVERIFY(editor->bNuevoCampo);
            QVERIFY(editor->wwDataGridCampos->isEditable());
            QCOMPARE(editor->wwDataGridCampos->selectionBehavior(), QAbstractItemView::SelectItems);
            for (const char *field : {"Tabla", "Campo", "Tipo", "Etiqueta", "Deshabilitado"})
                QVERIFY2(editable(editor, field), field);

            fill(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones"), QStringLiteral("Texto"),
                 QStringLiteral("Aficiones"));
            editor->QueryCampos->FieldByName(QStringLiteral("Valores"))->setAsString(QStringLiteral("Cine\r\nMúsica"));
            editor->ButtonAceptar->click();
            QCOMPARE(fake->texts(), QStringList());
            QCOMPARE(editor->QueryCampos->State(), State::Browse);
            QVERIFY(!editor->bNuevoCampo);
            QVERIFY(!editor->wwDataGridCampos->isEditable());
            QCOMPARE(editor->wwDataGridCampos->selectionBehavior(), QAbstractItemView::SelectRows);

            QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Aficiones")), QStringLiteral("string"));
            const cloud::CloudRow row = cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones"));
            QVERIFY(!row.value(QStringLiteral("RowKey")).isEmpty());
            QCOMPARE(row.value(QStringLiteral("RowKey")), editor->QueryCampos->FieldByName(QStringLiteral("RowKey"))->AsString());
            QCOMPARE(row.value(QStringLiteral("PartitionKey")), m_user);
            QCOMPARE(row.value(QStringLiteral("Tipo")), QStringLiteral("Texto"));
            QVERIFY(row.value(QStringLiteral("Valores")).startsWith(QStringLiteral("Cine")));

            QCOMPARE(declaredType(QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones")), QStringLiteral("NVARCHAR(255)"));
            QVERIFY(m_dm->Contactos->Active());
            QVERIFY(m_dm->Contactos->FindField(QStringLiteral("Aficiones")));
            QVERIFY(QFile::exists(dbFile));
            {
                dataset::Database copy(nullptr, dbFile);
                QVERIFY(copy.tableInfo(QStringLiteral("CONTACTOS")).columns.size() > 0);
                bool has = false;
                for (const auto &c : copy.tableInfo(QStringLiteral("CONTACTOS")).columns)
                    has = has || c.name == QLatin1String("Aficiones");
                QVERIFY(has);
            }
            form->ButtonCancelClick();
            QCOMPARE(form->result(), TFormConfiguracion::mrCancel);
        }

        const QStringList columnsBefore = localColumns(QStringLiteral("CONTACTOS"));
        // A type word changed behind the editor's back: the update declares the row's own again.
        QVERIFY(m_dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones"), QStringLiteral("memo"),
                                  QStringLiteral("UPDATE")));
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(locate(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones"))); // kept after "Cancelar"
        editor->ButtonModificar->click();
        QCOMPARE(editor->QueryCampos->State(), State::Edit);
        QVERIFY(!editor->bNuevoCampo);
        QVERIFY(editor->wwDataGridCampos->isEditable());
        for (const char *field : {"Tabla", "Campo", "Tipo"})
            QVERIFY2(!editable(editor, field), field);
        for (const char *field : {"Etiqueta", "Deshabilitado"})
            QVERIFY2(editable(editor, field), field);
        editor->QueryCampos->FieldByName(QStringLiteral("Etiqueta"))->setAsString(QStringLiteral("Mis aficiones"));
        editor->ButtonAceptar->click();
        QCOMPARE(fake->texts(), QStringList());
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Aficiones")), QStringLiteral("string"));
        QCOMPARE(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Aficiones")).value(QStringLiteral("Etiqueta")),
                 QStringLiteral("Mis aficiones"));
        QCOMPARE(localColumns(QStringLiteral("CONTACTOS")), columnsBefore);
    }

    // An insert cancelled, then another row edited and posted: no column is added.
    void cancelledInsertAddsNoColumn()
    {
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("EVENTOS"), QStringLiteral("Sala"), QStringLiteral("Texto")));
        const QStringList eventos = localColumns(QStringLiteral("EVENTOS"));
        const int rows = editor->QueryCampos->RecordCount();

        editor->ButtonCrear->click();
        QVERIFY(editor->bNuevoCampo);
        editor->QueryCampos->FieldByName(QStringLiteral("Campo"))->setAsString(QStringLiteral("Nunca"));
        editor->ButtonCancelar->click();
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QVERIFY(!editor->bNuevoCampo);
        QVERIFY(!editor->wwDataGridCampos->isEditable());
        QCOMPARE(editor->QueryCampos->RecordCount(), rows);

        QVERIFY(locate(editor, QStringLiteral("EVENTOS"), QStringLiteral("Sala")));
        editor->ButtonModificar->click();
        editor->QueryCampos->FieldByName(QStringLiteral("Etiqueta"))->setAsString(QStringLiteral("Sala de reunión"));
        editor->ButtonAceptar->click();
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QCOMPARE(localColumns(QStringLiteral("EVENTOS")), eventos);
        QVERIFY(!localColumns(QStringLiteral("EVENTOS")).contains(QStringLiteral("Nunca")));
        QCOMPARE(fake->texts(), QStringList());
    }

    // Another machine changes a definition while it is edited here: what each machine changed is
    // kept, in the cloud and in the editor's row, without a question.
    void definitionChangedElsewhereMeanwhile()
    {
        ScopedFakeDialogs fake;
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Sobrenombre"), QStringLiteral("Texto")));
        QVERIFY(locate(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Sobrenombre")));
        editor->ButtonModificar->click();

        cloud::CloudRow theirs = cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Sobrenombre"));
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(QStringLiteral("Valores"), QStringLiteral("Corto\r\nLargo"));
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CAMPOS"), theirs));

        QVERIFY(typeIntoCell(editor, "Etiqueta", QStringLiteral("Alias")));
        editor->ButtonAceptar->click();
        QCOMPARE(fake->texts(), QStringList());
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        const cloud::CloudRow saved = cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Sobrenombre"));
        QCOMPARE(saved.value(QStringLiteral("Etiqueta")), QStringLiteral("Alias"));
        QCOMPARE(saved.value(QStringLiteral("Valores")), QStringLiteral("Corto\r\nLargo"));
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Valores"))->AsString(), QStringLiteral("Corto\r\nLargo"));
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Etiqueta"))->AsString(), QStringLiteral("Alias"));
        form->ButtonCancelClick();
    }

    // Any of the four values missing: the message, nothing sent, the row still unposted and its
    // cells still editable; completed, the post goes through.
    void missingValue_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("etiqueta") << "CONTACTOS" << "Apodo" << "Texto" << "";
        QTest::newRow("tabla") << "" << "Apodo" << "Texto" << "Apodo";
        QTest::newRow("campo") << "CONTACTOS" << "" << "Texto" << "Apodo";
        QTest::newRow("tipo") << "CONTACTOS" << "Apodo" << "" << "Apodo";
    }

    void missingValue()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, campo);
        QFETCH(QString, tipo);
        QFETCH(QString, etiqueta);
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        editor->ButtonCrear->click();
        fill(editor, tabla, campo, tipo, etiqueta);
        fake->answer(ui::ModalResult::Ok);
        editor->ButtonAceptar->click();
        QCOMPARE(fake->texts(), QStringList{kRequired});
        QCOMPARE(editor->QueryCampos->State(), State::Insert);
        QVERIFY(editor->bNuevoCampo);
        QVERIFY(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Apodo")).isEmpty());
        QVERIFY(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Apodo")).isEmpty());
        // The row stays open to be completed where it is.
        QVERIFY(editor->wwDataGridCampos->isEditable());
        QVERIFY(editable(editor, "Tabla"));
        fill(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Apodo%1").arg(QTest::currentDataTag()),
             QStringLiteral("Texto"), QStringLiteral("Apodo"));
        editor->ButtonAceptar->click();
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(QStringLiteral("Apodo%1").arg(QTest::currentDataTag())));
    }

    // Type words: "Enlace" maps like text, "Memo" to a column that keeps its text as written; a
    // word the editor does not know goes to the schema as it is and gives a column without a type.
    void typeMapping_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("prefix"); // of the field's name
        QTest::addColumn<bool>("collated"); // compared as Spanish, case ignored
        QTest::newRow("Enlace") << "Enlace" << "string" << "NVARCHAR(255)" << "" << true;
        QTest::newRow("Color") << "Color" << "Color" << "" << "" << false;
        QTest::newRow("Número") << "Número" << "number" << "FLOAT" << "" << false;
        QTest::newRow("Sí/No") << "Sí/No" << "boolean" << "BIT" << "" << false;
        QTest::newRow("Firma") << "Firma" << "binary" << "BLOB" << "" << false;
        QTest::newRow("Memo") << "Memo" << "memo" << "MEMO TEXT" << "" << true;
        // As a table made from the schema has them: every text column but keys and codes.
        QTest::newRow("Imagen") << "Imagen" << "string" << "NVARCHAR(255)" << "" << true;
        QTest::newRow("Texto named as a code") << "Texto" << "string" << "NVARCHAR(255)" << "ID_" << false;
    }

    void typeMapping()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, word);
        QFETCH(QString, column);
        QFETCH(QString, prefix);
        QFETCH(bool, collated);
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        const QString campo = prefix + QStringLiteral("Tipo") + QString::number(qHash(tipo) % 100000);
        QVERIFY(add(editor, QStringLiteral("PAISES"), campo, tipo));
        QCOMPARE(fake->texts(), QStringList());
        QCOMPARE(schemaOf(QStringLiteral("PAISES")).value(campo), word);
        QCOMPARE(declaredType(QStringLiteral("PAISES"), campo), column);
        QCOMPARE(TFrameCampos::LocalColumnTypeOf(tipo), column.isEmpty() ? QString() : column + u' ');
        QCOMPARE(collationOf(QStringLiteral("PAISES"), campo),
                 collated ? dataset::unicodeNoCaseCollation() : QStringLiteral("BINARY"));
    }

    // Names that would change what the statement or the schema does are refused with a message
    // before anything is sent; a listed table typed in another case is stored as listed.
    void unsafeNames_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("message");
        const QString field = QStringLiteral("El nombre del campo sólo puede tener letras, números y \"_\", "
                                             "y no puede empezar por un número.");
        const QString table = QStringLiteral("Elija la tabla de la lista.");
        QTest::newRow("bracket") << "CONTACTOS" << "x] TEXT; DROP TABLE CONTACTOS; --" << field;
        QTest::newRow("blank") << "CONTACTOS" << "Mi campo" << field;
        QTest::newRow("digit first") << "CONTACTOS" << "1campo" << field;
        QTest::newRow("row key") << "CONTACTOS" << "RowKey" << field;
        QTest::newRow("partition key") << "CONTACTOS" << "partitionkey" << field;
        QTest::newRow("table injection") << "CONTACTOS] ADD COLUMN [y" << "Campo" << table;
        QTest::newRow("unknown table") << "NOEXISTE" << "Campo" << table;
        QTest::newRow("symbol") << "CONTACTOS" << "Año$" << field;
        QTest::newRow("existing column") << "CONTACTOS" << "nombre"
                                         << QStringLiteral("La tabla CONTACTOS ya tiene un campo llamado «nombre».");
    }

    // Spanish names with accents and ñ are ordinary field names: a column and a schema property each.
    void accentedNames()
    {
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Año"), QStringLiteral("Número")));
        QVERIFY(add(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Teléfono2"), QStringLiteral("Texto")));
        QCOMPARE(fake->texts(), QStringList());
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(QStringLiteral("Año")));
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(QStringLiteral("Teléfono2")));
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Año")), QStringLiteral("number"));
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Teléfono2")), QStringLiteral("string"));
        QCOMPARE(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Año")).value(QStringLiteral("Tipo")),
                 QStringLiteral("Número"));
    }

    void unsafeNames()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, campo);
        QFETCH(QString, message);
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        const QStringList columns = localColumns(QStringLiteral("CONTACTOS"));
        const cloud::CloudRow schema = schemaOf(QStringLiteral("CONTACTOS"));
        fake->answer(ui::ModalResult::Ok);
        QVERIFY(!add(editor, tabla, campo, QStringLiteral("Texto")));
        QCOMPARE(fake->texts(), QStringList{message});
        QCOMPARE(editor->QueryCampos->State(), State::Insert);
        QCOMPARE(localColumns(QStringLiteral("CONTACTOS")), columns);
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).columns().size(), schema.columns().size());
        QVERIFY(cloudCampo(tabla, campo).isEmpty());
    }

    void tableAsListed()
    {
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("contactos"), QStringLiteral("Mascota"), QStringLiteral("Texto")));
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Tabla"))->AsString(), QStringLiteral("CONTACTOS"));
        QCOMPARE(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Mascota")).value(QStringLiteral("Tipo")),
                 QStringLiteral("Texto"));
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(QStringLiteral("Mascota")));
    }

    // A listed local table without a SCHEMA entity: the schema change is refused, so the post is
    // refused without a message and nothing is sent or added.
    void schemaRefusedSilently()
    {
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS NOTAS (RowKey NVARCHAR(255) PRIMARY KEY)"));
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(editor->wwDataGridCampos->findColumn(QStringLiteral("Tabla"))->pickList().contains(QStringLiteral("NOTAS")));
        QVERIFY(!add(editor, QStringLiteral("NOTAS"), QStringLiteral("Texto1"), QStringLiteral("Texto")));
        QCOMPARE(fake->texts(), QStringList());
        QCOMPARE(editor->QueryCampos->State(), State::Insert);
        QVERIFY(cloudCampo(QStringLiteral("NOTAS"), QStringLiteral("Texto1")).isEmpty());
        QVERIFY(!localColumns(QStringLiteral("NOTAS")).contains(QStringLiteral("Texto1")));
        editor->ButtonCancelar->click();
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QVERIFY(!editor->bNuevoCampo);
    }

    // Deleting asks first; Cancel keeps everything. OK removes the property from the schema and
    // soft-deletes the CAMPOS row, while the local column stays and the table object is not
    // reopened. Adding the field again declares it again; the local column already exists, so
    // the database's error is shown after the row was posted.
    void deleteAndAddAgain()
    {
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("PROVINCIAS"), QStringLiteral("Capital"), QStringLiteral("Texto")));
        QCOMPARE(schemaOf(QStringLiteral("PROVINCIAS")).value(QStringLiteral("Capital")), QStringLiteral("string"));

        fake->answer(ui::ModalResult::Cancel);
        editor->ButtonEliminar->click();
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().at(0).buttons, ui::Buttons(ui::Button::Ok) | ui::Button::Cancel);
        QVERIFY(locate(editor, QStringLiteral("PROVINCIAS"), QStringLiteral("Capital")));
        QCOMPARE(schemaOf(QStringLiteral("PROVINCIAS")).value(QStringLiteral("Capital")), QStringLiteral("string"));

        bool reopened = false;
        connect(m_dm->Provincias, &DataSet::afterOpen, this, [&] { reopened = true; });
        const int rows = editor->QueryCampos->RecordCount();
        fake->answer(ui::ModalResult::Ok);
        editor->ButtonEliminar->click();
        QCOMPARE(fake->unanswered(), 0);
        QCOMPARE(editor->QueryCampos->RecordCount(), rows - 1);
        QVERIFY(!locate(editor, QStringLiteral("PROVINCIAS"), QStringLiteral("Capital")));
        QVERIFY(!schemaOf(QStringLiteral("PROVINCIAS")).column(QStringLiteral("Capital")));
        QCOMPARE(cloudCampo(QStringLiteral("PROVINCIAS"), QStringLiteral("Capital")).value(QStringLiteral("Deleted")),
                 QStringLiteral("true"));
        QVERIFY(localColumns(QStringLiteral("PROVINCIAS")).contains(QStringLiteral("Capital")));
        QVERIFY(!reopened);
        disconnect(m_dm->Provincias, nullptr, this, nullptr);

        const int shownBefore = int(fake->shown().size());
        fake->answer(ui::ModalResult::Ok);
        QVERIFY(add(editor, QStringLiteral("PROVINCIAS"), QStringLiteral("Capital"), QStringLiteral("Texto")));
        QCOMPARE(fake->shown().size(), shownBefore + 1);
        QVERIFY(fake->shown().last().text.contains(QStringLiteral("Capital")));
        QVERIFY(locate(editor, QStringLiteral("PROVINCIAS"), QStringLiteral("Capital")));
        QCOMPARE(schemaOf(QStringLiteral("PROVINCIAS")).value(QStringLiteral("Capital")), QStringLiteral("string"));
        QVERIFY(!editor->bNuevoCampo);
    }

    // A definition whose table has no SCHEMA entity cannot be deleted: the row stays.
    void deleteRefusedWhenSchemaRefuses()
    {
        ScopedFakeDialogs fake;
        m_dm->FDConnectionLocal->execute(
            QStringLiteral("INSERT INTO CAMPOS (RowKey, PartitionKey, Tabla, Campo, Tipo, Etiqueta) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
            {m_dm->GenRowOrderedDesc(), m_user, QStringLiteral("NOTAS2"), QStringLiteral("Huerfano"),
             QStringLiteral("Texto"), QStringLiteral("Huérfano")});
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(locate(editor, QStringLiteral("NOTAS2"), QStringLiteral("Huerfano")));
        const int rows = editor->QueryCampos->RecordCount();
        fake->answer(ui::ModalResult::Ok);
        editor->ButtonEliminar->click();
        QCOMPARE(fake->shown().size(), 1); // the question only
        QCOMPARE(editor->QueryCampos->RecordCount(), rows);
        QVERIFY(locate(editor, QStringLiteral("NOTAS2"), QStringLiteral("Huerfano")));
    }

    // After "ya tiene un campo llamado", the row's cells are corrected where they are: F2 on one
    // cell, a double click on another, and "Aceptar" pressed while that cell's editor is still
    // open saves what it shows, without typing the row again.
    void duplicateNameIsCorrectedInPlace()
    {
        ScopedFakeDialogs fake;
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        fake->answer(ui::ModalResult::Ok);
        QVERIFY(!makeField(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Nombre"), QStringLiteral("Texto"),
                           QStringLiteral("Apodo corto")));
        QCOMPARE(fake->texts(), QStringList{QStringLiteral("La tabla CONTACTOS ya tiene un campo llamado «Nombre».")});
        QCOMPARE(editor->QueryCampos->State(), State::Insert);

        widgets::DataGrid *grid = editor->wwDataGridCampos;
        const auto cellOf = [grid](const char *field) {
            return grid->gridModel()->index(grid->gridModel()->rowCount() - 1,
                                            grid->columnIndex(grid->findColumn(QString::fromLatin1(field))));
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cellOf("Etiqueta")).center());
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget *cellEditor = QApplication::focusWidget();
        QVERIFY(cellEditor && grid->viewport()->isAncestorOf(cellEditor));
        QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
        typeText(cellEditor, QStringLiteral("Apodo breve"));
        QTest::keyClick(cellEditor, Qt::Key_Return);

        const QPoint campo = grid->visualRect(cellOf("Campo")).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, campo);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, campo);
        cellEditor = QApplication::focusWidget();
        QVERIFY(cellEditor && grid->viewport()->isAncestorOf(cellEditor));
        QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
        typeText(cellEditor, QStringLiteral("ApodoCorto"));

        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QCOMPARE(fake->texts().size(), 1);
        QCOMPARE(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("ApodoCorto")).value(QStringLiteral("Etiqueta")),
                 QStringLiteral("Apodo breve"));
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(QStringLiteral("ApodoCorto")));
    }

    // The table's drop-down list shows its longest name whole, however narrow the column.
    void tableListShowsLongestName()
    {
        ScopedFakeDialogs fake;
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        QTest::mouseClick(editor->ButtonCrear, Qt::LeftButton);
        widgets::DataGrid *grid = editor->wwDataGridCampos;
        const QModelIndex cell = grid->gridModel()->index(grid->gridModel()->rowCount() - 1,
                                                          grid->columnIndex(grid->findColumn(QStringLiteral("Tabla"))));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QComboBox *combo = nullptr;
        for (QWidget *w = QApplication::focusWidget(); w && !combo; w = w->parentWidget())
            combo = qobject_cast<QComboBox *>(w);
        QVERIFY(combo);
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(combo->view()->isVisible());
        const int item = combo->findText(QStringLiteral("CONFIGURACION"));
        QVERIFY(item >= 0);
        const QModelIndex longest = combo->model()->index(item, 0);
        combo->view()->scrollTo(longest);
        const int needed = combo->view()->fontMetrics().horizontalAdvance(QStringLiteral("CONFIGURACION"));
        QVERIFY2(combo->view()->visualRect(longest).width() > needed,
                 qPrintable(QStringLiteral("%1 <= %2").arg(combo->view()->visualRect(longest).width()).arg(needed)));
        QVERIFY(combo->view()->width() > grid->findColumn(QStringLiteral("Tabla"))->width());
        combo->hidePopup();
        QTest::mouseClick(editor->ButtonCancelar, Qt::LeftButton);
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
    }

    // A definition the cloud does not take (the service gone after the schema was changed, or a
    // value over the service's size limit) is told with the reason and not written here: no row,
    // no column; the row stays as typed, open to correction. Where the cloud still answered, the
    // schema loses the declaration again. Saving again then goes through.
    void rowTheCloudRefusesIsToldAndNotPosted_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("serviceGoes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("declaredMeanwhile");
        QTest::newRow("service gone") << "Caido" << true
                                      << "No se pudo guardar el campo: no se pudo conectar con la nube." << "string";
        QTest::newRow("value too long") << "Larguisimo" << false
                                        << "No se pudo guardar el campo: el campo «Valores» tiene 40.000 caracteres "
                                           "y el máximo es 32.768."
                                        << "";
    }

    void rowTheCloudRefusesIsToldAndNotPosted()
    {
        QFETCH(QString, campo);
        QFETCH(bool, serviceGoes);
        QFETCH(QString, message);
        QFETCH(QString, declaredMeanwhile);
        ScopedFakeDialogs fake;
        FaultProxy proxy(m_account.tableEndpoint);
        const ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        const auto localCampos = [&] {
            return m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE Campo = ?"), {campo}).toInt();
        };

        QTest::mouseClick(editor->ButtonCrear, Qt::LeftButton);
        for (const auto &[field, text] : {std::pair{"Tabla", QStringLiteral("CONTACTOS")}, std::pair{"Campo", campo},
                                          std::pair{"Tipo", QStringLiteral("Texto")},
                                          std::pair{"Etiqueta", QStringLiteral("Mi etiqueta")}})
            QVERIFY(typeIntoCell(editor, field, text));
        if (serviceGoes) {
            proxy.goDownAt("/CAMPOS");
        } else {
            QApplication::clipboard()->setText(QString(40000, u'ñ'));
            QTest::mouseClick(editor->MemoValores->viewport(), Qt::LeftButton);
            QTest::keyClick(editor->MemoValores, Qt::Key_V, Qt::ControlModifier);
        }
        fake->answer(ui::ModalResult::Ok);
        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);

        QCOMPARE(fake->texts(), QStringList{message});
        QCOMPARE(editor->QueryCampos->State(), State::Insert);
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Etiqueta"))->AsString(), QStringLiteral("Mi etiqueta"));
        QVERIFY(editable(editor, "Campo"));
        QCOMPARE(localCampos(), 0);
        QVERIFY(!localColumns(QStringLiteral("CONTACTOS")).contains(campo));
        QVERIFY(cloudCampo(QStringLiteral("CONTACTOS"), campo).isEmpty());
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(campo), declaredMeanwhile);

        if (serviceGoes) {
            proxy.goDownAt({});
        } else {
            typeIntoMemo(editor->MemoValores, {QStringLiteral("Corto")});
        }
        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
        QCOMPARE(fake->texts(), QStringList{message});
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QCOMPARE(cloudCampo(QStringLiteral("CONTACTOS"), campo).value(QStringLiteral("Etiqueta")), QStringLiteral("Mi etiqueta"));
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(campo), QStringLiteral("string"));
        QCOMPARE(localCampos(), 1);
        QVERIFY(localColumns(QStringLiteral("CONTACTOS")).contains(campo));
    }

    // A definition another machine deleted while it was changed here is not saved back: the
    // user is told, the local row keeps what it had, and the schema is not given the field again.
    void changeOfADefinitionDeletedElsewhere()
    {
        ScopedFakeDialogs fake;
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(makeField(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Retirado"), QStringLiteral("Texto"),
                          QStringLiteral("Retirado")));
        // The other machine: the schema loses the field and the definition is flagged deleted.
        QVERIFY(m_dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Retirado"), QString(), QStringLiteral("DELETE")));
        cloud::CloudRow theirs = cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Retirado"));
        theirs.deleteColumn(QStringLiteral("Timestamp"));
        theirs.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
        QVERIFY(cloud::TableClient(m_account).updateEntity(QStringLiteral("CAMPOS"), theirs));

        QVERIFY(locate(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Retirado")));
        QTest::mouseClick(editor->ButtonModificar, Qt::LeftButton);
        QVERIFY(typeIntoCell(editor, "Etiqueta", QStringLiteral("Vuelve")));
        fake->answer(ui::ModalResult::Ok);
        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
        QCOMPARE(fake->texts(),
                 QStringList{QStringLiteral("No se pudo guardar el campo: otro equipo ha eliminado el registro.")});
        QCOMPARE(editor->QueryCampos->State(), State::Edit);
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Etiqueta"))->AsString(), QStringLiteral("Vuelve"));
        QCOMPARE(m_dm->FDConnectionLocal
                     ->scalar(QStringLiteral("SELECT Etiqueta FROM CAMPOS WHERE Campo = 'Retirado'"))
                     .toString(),
                 QStringLiteral("Retirado"));
        QVERIFY(!schemaOf(QStringLiteral("CONTACTOS")).column(QStringLiteral("Retirado")));
        const cloud::CloudRow stored = cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Retirado"));
        QCOMPARE(stored.value(QStringLiteral("Deleted")), QStringLiteral("true"));
        QCOMPARE(stored.value(QStringLiteral("Etiqueta")), QStringLiteral("Retirado"));
        QTest::mouseClick(editor->ButtonCancelar, Qt::LeftButton);
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
    }

    // A delete whose soft delete the cloud does not take is told; the definition stays, here and
    // in the cloud, and so does its field in the schema.
    void refusedDeleteKeepsTheDefinitionAndItsSchema()
    {
        ScopedFakeDialogs fake;
        FaultProxy proxy(m_account.tableEndpoint);
        const ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
        auto form = openShown();
        QVERIFY(form);
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(makeField(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Resiste"), QStringLiteral("Texto"),
                          QStringLiteral("Resiste")));
        const int rows = editor->QueryCampos->RecordCount();
        proxy.failQueries("/CAMPOS(", 1, -1, FaultProxy::Fault::DropConnection);
        fake->answer(ui::ModalResult::Ok);
        fake->answer(ui::ModalResult::Ok);
        QTest::mouseClick(editor->ButtonEliminar, Qt::LeftButton);
        QCOMPARE(fake->texts().size(), 2);
        QCOMPARE(fake->texts().last(), QStringLiteral("No se pudo eliminar el campo: no se pudo conectar con la nube."));
        QCOMPARE(editor->QueryCampos->RecordCount(), rows);
        QVERIFY(locate(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Resiste")));
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE Campo = 'Resiste'")).toInt(), 1);
        QCOMPARE(schemaOf(QStringLiteral("CONTACTOS")).value(QStringLiteral("Resiste")), QStringLiteral("string"));
        QVERIFY(cloudCampo(QStringLiteral("CONTACTOS"), QStringLiteral("Resiste")).value(QStringLiteral("Deleted")).isEmpty());
    }

    // The rows read in one order: a new definition goes last after "Aceptar", where the editor
    // shows it again when opened anew, so the row the user picks is the one meant.
    void rowsKeepOneOrder()
    {
        ScopedFakeDialogs fake;
        QStringList shown;
        {
            auto form = open();
            TFrameCampos *editor = editorOf(*form);
            const QStringList before = campoColumn(editor);
            QVERIFY(add(editor, QStringLiteral("EVENTOS"), QStringLiteral("Orden1"), QStringLiteral("Texto")));
            QVERIFY(add(editor, QStringLiteral("EVENTOS"), QStringLiteral("Orden2"), QStringLiteral("Texto")));
            shown = campoColumn(editor);
            QCOMPARE(shown, before + QStringList({QStringLiteral("Orden1"), QStringLiteral("Orden2")}));
            QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Campo"))->AsString(), QStringLiteral("Orden2"));
            form->ButtonCancelClick();
        }
        auto form = open();
        QCOMPARE(campoColumn(editorOf(*form)), shown);
        QCOMPARE(fake->texts(), QStringList());
    }

    // While a definition is being changed, a double click or typing on its table, name or type
    // says that these cannot change and how to get another; the label still takes typing, and
    // the post keeps the name everywhere.
    void existingNamesCannotChange()
    {
        ScopedFakeDialogs fake;
        auto form = open();
        TFrameCampos *editor = editorOf(*form);
        QVERIFY(add(editor, QStringLiteral("EVENTOS"), QStringLiteral("Lugar"), QStringLiteral("Texto"),
                    QStringLiteral("Lugar")));
        form->TabControl->setCurrentWidget(form->TabItemCampos);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        widgets::DataGrid *grid = editor->wwDataGridCampos;
        const int row = editor->QueryCampos->currentRow();
        auto cellCentre = [grid, row](const char *field) {
            return grid->visualRect(grid->gridModel()->index(row, grid->columnIndex(grid->findColumn(QString::fromLatin1(field)))))
                .center();
        };
        QTest::mouseClick(editor->ButtonModificar, Qt::LeftButton);
        QCOMPARE(editor->QueryCampos->State(), State::Edit);

        const QString refused = QStringLiteral("El nombre de un campo que ya existe no se puede cambiar. Para cambiarlo, "
                                               "elimine el campo con «Eliminar» y créelo de nuevo con «Crear».");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre("Campo"));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre("Campo"));
        QCOMPARE(fake->texts(), QStringList{refused});
        QTest::keyClicks(grid, QStringLiteral("Sitio"));
        QCOMPARE(fake->texts(), (QStringList{refused, refused, refused, refused, refused, refused}));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre("Tipo"));
        QVERIFY(fake->texts().last().startsWith(QStringLiteral("El tipo de un campo que ya existe no se puede cambiar.")));

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre("Etiqueta"));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre("Etiqueta"));
        QWidget *cellEditor = QApplication::focusWidget();
        QVERIFY(cellEditor && grid->viewport()->isAncestorOf(cellEditor));
        QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(cellEditor, QStringLiteral("Sitio"));
        QTest::keyClick(cellEditor, Qt::Key_Return);
        const qsizetype said = fake->texts().size();
        QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
        QCOMPARE(fake->texts().size(), said);
        QCOMPARE(editor->QueryCampos->State(), State::Browse);
        QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Campo"))->AsString(), QStringLiteral("Lugar"));
        QCOMPARE(cloudCampo(QStringLiteral("EVENTOS"), QStringLiteral("Lugar")).value(QStringLiteral("Etiqueta")),
                 QStringLiteral("Sitio"));
        QVERIFY(cloudCampo(QStringLiteral("EVENTOS"), QStringLiteral("Sitio")).isEmpty());
        form->hide();
    }

    // A "Sí/No" field added here shows in its table's list as a box, ticked or not, as the
    // events list's "Realizado" does: never as the text "True" or "False".
    void yesNoFieldShowsABoxInItsList()
    {
        ScopedFakeDialogs fake;
        {
            auto form = open();
            QVERIFY(add(editorOf(*form), QStringLiteral("PAISES"), QStringLiteral("Schengen"), QStringLiteral("Sí/No"),
                        QStringLiteral("Schengen")));
        }
        dataset::TableObject *paises = m_dm->Paises;
        for (const auto &[id, value] : {std::pair{"724", true}, std::pair{"826", false}}) {
            QVERIFY(paises->Locate(QStringLiteral("ID_PAISES"), QString::fromLatin1(id)));
            paises->Edit();
            paises->FieldByName(QStringLiteral("Schengen"))->setAsBoolean(value);
            paises->Post();
        }
        forms::registerFormClasses();
        auto list = openList<TKelDBFormList>("TKelDBFormListPaises");
        QVERIFY(list);
        widgets::DataGrid *grid = list->wwDataGrid;
        DataGridColumn *column = grid->findColumn(QStringLiteral("Schengen"));
        QVERIFY(column);
        QCOMPARE(column->title(), QStringLiteral("Schengen"));
        QCOMPARE(column->controlType(), ColumnControl::CheckBox);
        for (const auto &[id, state] : {std::pair{"724", Qt::Checked}, std::pair{"826", Qt::Unchecked}}) {
            QVERIFY(list->QueryMaster->Locate(QStringLiteral("ID_PAISES"), QString::fromLatin1(id)));
            const QModelIndex cell = grid->gridModel()->index(list->QueryMaster->currentRow(), column->index());
            QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString());
            QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(state));
        }
    }

    // Fields made in the editor show in the contacts list opened again, without a new login: a
    // grid column and a control each, keys typed in "Propiedades" (then or later) taking effect
    // too. Their columns follow the editor's order: with the layout the list saved before they
    // existed, with a column the user moved (which stays where it was put), and on a second data
    // folder after its login, also when it logs in again with a layout of its own.
    void madeFieldsShowAtOnceInTheEditorsOrder()
    {
        ScopedFakeDialogs fake;
        const auto unregister = useGeneratedFields();
        // Out of alphabetical order, so that no ordering by name passes for the editor's.
        const QStringList made{QStringLiteral("Zurdo"), QStringLiteral("Alias"), QStringLiteral("Mote")};
        const QStringList all = made + QStringList{QStringLiteral("Banda")};

        // The list stays open while the fields are made, as the list the program starts with.
        auto list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        {
            auto form = openShown();
            QVERIFY(form);
            TFrameCampos *editor = editorOf(*form);
            QVERIFY(makeField(editor, QStringLiteral("CONTACTOS"), made[0], QStringLiteral("Sí/No"), made[0]));
            QVERIFY(makeField(editor, QStringLiteral("CONTACTOS"), made[1], QStringLiteral("Texto"), made[1]));
            QVERIFY(makeField(editor, QStringLiteral("CONTACTOS"), made[2], QStringLiteral("Texto"), made[2],
                              {QStringLiteral("Tab=Extra"), QStringLiteral("Top=40"), QStringLiteral("Left=10"),
                               QStringLiteral("Width=150")}));
            QCOMPARE(campoColumn(editor).mid(campoColumn(editor).size() - 3), made);
            form->hide();
        }
        QVERIFY(closeList(std::move(list))); // its layout saved without the new fields
        list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        QCOMPARE(generatedColumns(list.get(), all), made);
        QCOMPARE(list->wwDataGrid->findColumn(made[1])->title(), made[1]);
        // The memo's lines end with LF alone; the list reads each as one key, as the form does.
        QCOMPARE(list->wwDataGrid->findColumn(QStringLiteral("Mote"))->width(), 150);
        for (const QString &campo : made)
            QVERIFY2(controlOf(list.get(), campo), qPrintable(campo));
        QCOMPARE(tabOf(controlOf(list.get(), QStringLiteral("Mote"))), QStringLiteral("Extra"));
        QCOMPARE(controlOf(list.get(), QStringLiteral("Mote"))->pos(), QPoint(125, 40));

        // Keys typed later into a field that has none apply the next time the list opens.
        QVERIFY(closeList(std::move(list)));
        {
            auto form = openShown();
            QVERIFY(form);
            TFrameCampos *editor = editorOf(*form);
            QVERIFY(locate(editor, QStringLiteral("CONTACTOS"), QStringLiteral("Alias")));
            QTest::mouseClick(editor->ButtonModificar, Qt::LeftButton);
            typeIntoMemo(editor->MemoPropiedades, {QStringLiteral("Tab=Extra"), QStringLiteral("Top=80"),
                                                   QStringLiteral("Left=10")});
            QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
            QCOMPARE(editor->QueryCampos->State(), State::Browse);
            form->hide();
        }
        list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        QCOMPARE(tabOf(controlOf(list.get(), QStringLiteral("Alias"))), QStringLiteral("Extra"));
        QCOMPARE(controlOf(list.get(), QStringLiteral("Alias"))->pos(), QPoint(125, 80));

        // The user drags "Mote" before "Zurdo"; a field made afterwards goes last.
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
        list->resize(1200, 500);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        widgets::DataGrid *grid = list->wwDataGrid;
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        dragTitle(grid, QStringLiteral("Mote"), QStringLiteral("Zurdo"));
        const QStringList moved{QStringLiteral("Mote"), QStringLiteral("Zurdo"), QStringLiteral("Alias")};
        QCOMPARE(generatedColumns(list.get(), all), moved);
        QVERIFY(closeList(std::move(list)));
        {
            auto form = openShown();
            QVERIFY(form);
            QVERIFY(makeField(editorOf(*form), QStringLiteral("CONTACTOS"), QStringLiteral("Banda"),
                              QStringLiteral("Número"), QStringLiteral("Banda")));
            form->hide();
        }
        list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        QCOMPARE(generatedColumns(list.get(), all), moved + QStringList{QStringLiteral("Banda")});
        QVERIFY(closeList(std::move(list)));

        // Another data folder, as another machine of the account: its pull lists the rows newest
        // first, and it has no layout of its own until its list first closes.
        QTemporaryDir otherFolder;
        for (int login = 0; login < 2; ++login) {
            DataModulePtr other = createDataModule(otherFolder.path());
            DataModuleMain = other.get();
            QVERIFY(other->Login(m_user, QStringLiteral("clave"), QString()));
            QVERIFY(waitForSync(*other));
            for (const QString &campo : all)
                QVERIFY2(other->Contactos->FindField(campo), qPrintable(campo));
            auto there = openList<TKelDBFormList>("TKelDBFormListContactos");
            QVERIFY(there);
            QCOMPARE(generatedColumns(there.get(), all), all);
            for (const QString &campo : all)
                QVERIFY2(controlOf(there.get(), campo), qPrintable(campo));
            QCOMPARE(controlOf(there.get(), QStringLiteral("Alias"))->pos(), QPoint(125, 80));
            QVERIFY(closeList(std::move(there)));
            DataModuleMain = m_dm.get();
        }
        QCOMPARE(fake->texts(), QStringList());
    }

    // The program's own way: the contacts tab of the main window stays open while "Configuración
    // general" makes a field and both "Aceptar" are pressed; the tab closed on its icon and opened
    // again from the ribbon shows the field's column and control, and keys typed later into
    // "Propiedades" take effect the same way, with no new login.
    void mainWindowTabOpenedAgainShowsMadeFields()
    {
        ScopedFakeDialogs fake;
        forms::registerFormClasses();
        forms::registerGeneratedFields();
        shellWindowOpeners().createSettingsDialog = [](QWidget *owner) -> QDialog * {
            return new TFormConfiguracion(owner);
        };
        const auto unregister = qScopeGuard([this] {
            shellWindowOpeners() = {};
            TKelDBForm::setRelatedComponentsBuilder({});
            DataModuleMain = m_dm.get();
        });
        const QString campo = QStringLiteral("Apellido2");

        TMainForm window;
        window.show();
        window.TimerAfterShow->setEnabled(false); // the fixture has logged in already
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        widgets::TabControl *tabs = window.TabControlContainer;
        auto contactsList = [tabs]() -> TKelDBFormList * {
            return tabs->count() == 1 ? qobject_cast<TKelDBFormList *>(component::tagObject(tabs->widget(0))) : nullptr;
        };
        // The settings dialog, while it is up, gets `edit` done in its field editor; then its own
        // "Aceptar". False when the editor was not reached or `edit` failed.
        auto inSettings = [&window](const std::function<bool(TFrameCampos *)> &edit) {
            bool done = false;
            // The window's loop runs while the cloud is asked, before and as the dialog shows; the
            // user's clicks wait for the answer.
            auto *poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, poll, [poll, &done, &edit] {
                auto *dialog = qobject_cast<TFormConfiguracion *>(QApplication::activeModalWidget());
                if (!dialog || net::isWaiting())
                    return;
                poll->stop();
                poll->deleteLater();
                dialog->activateWindow();
                if (QTest::qWaitForWindowActive(dialog)) {
                    // The user clicks the tab's caption; the editor is laid out once it shows.
                    QTabBar *bar = dialog->TabControl->findChild<QTabBar *>();
                    const int index = dialog->TabControl->indexOf(dialog->TabItemCampos);
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
                    TFrameCampos *editor = editorOf(*dialog);
                    if (QTest::qWaitFor([editor] { return editor->wwDataGridCampos->viewport()->isVisible(); })) {
                        QApplication::processEvents(); // the pending layout of the page just shown
                        done = edit(editor);
                    }
                }
                QTest::mouseClick(dialog->ButtonAceptar, Qt::LeftButton);
            });
            poll->start(10);
            window.ActionEmpresas->Execute();
            return done;
        };
        auto closeAndOpenAgain = [&window, tabs, &contactsList]() -> TKelDBFormList * {
            QTabBar *bar = tabs->findChild<QTabBar *>();
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->tabRect(0).left() + 5, bar->tabRect(0).center().y()));
            if (!QTest::qWaitFor([tabs] { return tabs->count() == 0; }, 5000))
                return nullptr;
            QTest::mouseClick(window.SpeedButtonContactos, Qt::LeftButton);
            return contactsList();
        };

        // The end of the login's pull, as the program meets it: the start list may open.
        QCOMPARE(m_dm->FDSQLiteBackup->Tag(), 1);
        window.TimerLogin->setEnabled(true);
        window.TimerLoginTimer();
        window.ActionList->UpdateActions();
        QVERIFY(window.SpeedButtonContactos->isEnabled() && window.SpeedButtonContactos->isVisible());
        if (tabs->count() == 0)
            QTest::mouseClick(window.SpeedButtonContactos, Qt::LeftButton);
        QVERIFY(contactsList());
        QVERIFY(!controlOf(contactsList(), campo));
        QVERIFY(inSettings([&campo](TFrameCampos *editor) {
            return makeField(editor, QStringLiteral("CONTACTOS"), campo, QStringLiteral("Texto"),
                             QStringLiteral("Segundo apellido"));
        }));
        TKelDBFormList *list = closeAndOpenAgain();
        QVERIFY(list);
        QCOMPARE(generatedColumns(list, {campo}), QStringList{campo});
        QCOMPARE(list->wwDataGrid->findColumn(campo)->title(), QStringLiteral("Segundo apellido"));
        QVERIFY(controlOf(list, campo));
        QCOMPARE(tabOf(controlOf(list, campo)), QStringLiteral("Campos adicionales"));

        QVERIFY(inSettings([this, &campo](TFrameCampos *editor) {
            if (!locate(editor, QStringLiteral("CONTACTOS"), campo))
                return false;
            QTest::mouseClick(editor->ButtonModificar, Qt::LeftButton);
            typeIntoMemo(editor->MemoPropiedades,
                         {QStringLiteral("Tab=Extra"), QStringLiteral("Top=10"), QStringLiteral("Left=10")});
            QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
            return editor->QueryCampos->State() == State::Browse;
        }));
        list = closeAndOpenAgain();
        QVERIFY(list);
        QCOMPARE(tabOf(controlOf(list, campo)), QStringLiteral("Extra"));
        QCOMPARE(controlOf(list, campo)->pos(), QPoint(125, 10));
        QCOMPARE(fake->texts(), QStringList());
        window.hide();
    }

    // Every type, end to end as a user meets it: made in the editor with its Valores typed in
    // the memo (an "Enlace" typed into the type's box), filled in on a new contact, saved; its
    // value in the list's grid, among the filter's fields and in an export; in the cloud; in the
    // form when the contact opens again; and on a second data folder after its login.
    void everyTypeEndToEnd()
    {
        ScopedFakeDialogs fake;
        const auto unregister = useGeneratedFields();
        const QString packet = QStringLiteral(
            "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"Clave\" fieldtype=\"string\" WIDTH=\"5\"/><FIELD attrname=\"Texto\" fieldtype=\"string\" "
            "WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW Clave=\"S\" Texto=\"Talla S\"/>"
            "<ROW Clave=\"M\" Texto=\"Talla M\"/></ROWDATA></DATAPACKET>");
        const QString nested = QStringLiteral(
            "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"Concepto\" fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"Importe\" fieldtype=\"r8\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
        struct Made {
            const char *campo;
            QString tipo;
            QString etiqueta;
            QStringList valores;
        };
        const QList<Made> fields = {
            {"E2Libre", QStringLiteral("Texto"), QStringLiteral("Texto libre"), {}},
            {"E2Nivel", QStringLiteral("Texto"), QStringLiteral("Nivel"), {"Bajo", "Medio", "Alto"}},
            {"E2Pais", QStringLiteral("Texto"), QStringLiteral("País favorito"), {"SELECT Nombre FROM PAISES"}},
            {"E2Talla", QStringLiteral("Texto"), QStringLiteral("Talla"),
             {QStringLiteral("SELECT '%1' AS XML, '' AS Clave, '' AS Texto FROM PAISES LIMIT 1").arg(packet)}},
            {"E2Importe", QStringLiteral("Número"), QStringLiteral("Importe"), {"kelMoney"}},
            {"E2Cantidad", QStringLiteral("Número"), QStringLiteral("Cantidad"), {"kelInt"}},
            {"E2Alta", QStringLiteral("Fecha"), QStringLiteral("Fecha alta"), {}},
            {"E2Vip", QStringLiteral("Sí/No"), QStringLiteral("Cliente VIP"), {}},
            {"E2Foto", QStringLiteral("Imagen"), QStringLiteral("Foto"), {}},
            {"E2Notas", QStringLiteral("Memo"), QStringLiteral("Notas largas"), {}},
            {"E2Lineas", QStringLiteral("Memo"), QStringLiteral("Líneas"), {nested}},
            {"E2Firma", QStringLiteral("Firma"), QStringLiteral("Firma"), {}},
            {"E2Web", QStringLiteral("Enlace"), QStringLiteral("Web personal"), {}},
        };
        QStringList names;
        {
            auto form = openShown();
            QVERIFY(form);
            TFrameCampos *editor = editorOf(*form);
            for (const Made &f : fields) {
                names << QString::fromLatin1(f.campo);
                QTest::mouseClick(editor->ButtonCrear, Qt::LeftButton);
                for (const auto &[column, text] : {std::pair{"Tabla", QStringLiteral("CONTACTOS")},
                                                   std::pair{"Campo", QString::fromLatin1(f.campo)},
                                                   std::pair{"Tipo", f.tipo}, std::pair{"Etiqueta", f.etiqueta}})
                    QVERIFY(typeIntoCell(editor, column, text));
                if (!f.valores.isEmpty())
                    typeIntoMemo(editor->MemoValores, f.valores);
                QTest::mouseClick(editor->ButtonAceptar, Qt::LeftButton);
                QVERIFY2(editor->QueryCampos->State() == State::Browse, f.campo);
                QCOMPARE(editor->QueryCampos->FieldByName(QStringLiteral("Valores"))->AsString(), f.valores.join(u'\n'));
            }
            form->hide();
        }

        auto list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        QCOMPARE(generatedColumns(list.get(), names), names);
        QWidget *record = list->pFormEdit;
        auto control = [&record](const char *campo) {
            return component::findComponent<QWidget>(record, QStringLiteral("CONTACTOS") + QString::fromLatin1(campo));
        };
        for (const QString &name : names)
            QVERIFY2(control(name.toLatin1().constData()), qPrintable(name));
        auto *tabs = record->findChild<QTabWidget *>(QStringLiteral("TabControl"));
        QVERIFY(tabs);

        list->DataSetInsert1->Execute();
        record->activateWindow(); // no window manager in every test run does it
        QVERIFY(QTest::qWaitForWindowActive(record));
        dataset::DataSet *buffer = list->ClientDataSetMaster;
        buffer->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Prueba de campos"));
        auto showPageOf = [tabs](QWidget *widget) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(widget))
                    tabs->setCurrentIndex(i);
        };
        auto typeInto = [&](const char *campo, const QString &text) {
            auto *edit = qobject_cast<QLineEdit *>(control(campo));
            QVERIFY2(edit, campo);
            showPageOf(edit);
            // A pop-up or a browser may have taken the activation, and no window manager gives it back.
            record->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(record));
            QTest::mouseClick(edit, Qt::LeftButton);
            typeText(edit, text);
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        typeInto("E2Libre", QStringLiteral("Libre uno"));
        typeInto("E2Nivel", QStringLiteral("Medio"));
        typeInto("E2Importe", QStringLiteral("1234"));
        typeInto("E2Cantidad", QStringLiteral("7"));
        typeInto("E2Foto", QStringLiteral("http://127.0.0.1:9/foto.png"));
        typeInto("E2Web", QStringLiteral("https://tarvelo.example/"));

        auto *pais = qobject_cast<widgets::LookupComboEdit *>(control("E2Pais"));
        QVERIFY(pais);
        showPageOf(pais);
        pais->dropDown();
        auto *paises = component::findComponent<dataset::Query>(record, u"CONTACTOSE2PaisQ");
        QVERIFY(paises && paises->Locate(QStringLiteral("Nombre"), QStringLiteral("Portugal")));
        pais->chooseCurrentRow();
        auto *talla = qobject_cast<widgets::LookupComboEdit *>(control("E2Talla"));
        QVERIFY(talla);
        talla->dropDown();
        auto *tallas = component::findComponent<dataset::DataSet>(record, u"CONTACTOSE2TallaQCDS");
        QVERIFY(tallas && tallas->RecordCount() == 2);
        tallas->Last();
        talla->chooseCurrentRow();

        typeInto("E2Alta", QStringLiteral("14/03/2024"));
        auto *vip = qobject_cast<QCheckBox *>(control("E2Vip"));
        QVERIFY(vip);
        showPageOf(vip);
        QTest::mouseClick(vip, Qt::LeftButton, {}, QPoint(5, vip->height() / 2));
        auto *notas = qobject_cast<QPlainTextEdit *>(control("E2Notas"));
        QVERIFY(notas);
        showPageOf(notas);
        record->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(record));
        QTest::mouseClick(notas->viewport(), Qt::LeftButton);
        typeText(notas, QStringLiteral("Nota larga"));
        auto *lineas = component::findComponent<dataset::DataSet>(record, u"CONTACTOSE2LineasCDS");
        QVERIFY(lineas);
        lineas->Append();
        lineas->FieldByName(QStringLiteral("Concepto"))->setAsString(QStringLiteral("Cuota"));
        lineas->FieldByName(QStringLiteral("Importe"))->setAsFloat(7.5);
        lineas->Post();
        auto *firma = qobject_cast<widgets::SignaturePad *>(control("E2Firma"));
        QVERIFY(firma);
        showPageOf(firma);
        QTest::mousePress(firma, Qt::LeftButton, {}, QPoint(20, 50));
        for (const QPoint at : {QPoint(60, 20), QPoint(120, 80), QPoint(200, 40)})
            QTest::mouseMove(firma, at);
        QTest::mouseRelease(firma, Qt::LeftButton, {}, QPoint(200, 40));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(firma, &leave);

        auto *ok = record->findChild<QPushButton *>(QStringLiteral("ButtonAceptar"));
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !record->isVisible(); }, 5000));
        const QString rowKey = list->QueryMaster->FieldByName(QStringLiteral("RowKey"))->AsString();

        // What was stored, in the list and in the cloud, and what the grid shows.
        QMap<QString, QString> expected = {
            {"E2Libre", "Libre uno"}, {"E2Nivel", "Medio"}, {"E2Pais", "Portugal"}, {"E2Talla", "M"},
            {"E2Importe", "1234"}, {"E2Cantidad", "7"}, {"E2Foto", "http://127.0.0.1:9/foto.png"},
            {"E2Notas", "Nota larga"}, {"E2Web", "https://tarvelo.example/"}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(list->QueryMaster->FieldByName(it.key())->AsString(), it.value());
        QCOMPARE(list->QueryMaster->FieldByName(QStringLiteral("E2Alta"))->AsDateTime().date(), QDate(2024, 3, 14));
        QVERIFY(list->QueryMaster->FieldByName(QStringLiteral("E2Vip"))->AsBoolean());
        QVERIFY(list->QueryMaster->FieldByName(QStringLiteral("E2Lineas"))->AsString().contains(QStringLiteral("Cuota")));
        QVERIFY(!list->QueryMaster->FieldByName(QStringLiteral("E2Firma"))->IsNull());
        cloud::CloudRow stored;
        for (const cloud::CloudRow &row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user))
            if (row.value(QStringLiteral("RowKey")) == rowKey)
                stored = row;
        for (const QString &name : names)
            QVERIFY2(stored.column(name), qPrintable(name));
        widgets::DataGrid *grid = list->wwDataGrid;
        QStringList shown;
        for (const QString &name : names) {
            const QModelIndex cell =
                grid->gridModel()->index(list->QueryMaster->currentRow(), grid->columnIndex(grid->findColumn(name)));
            shown << name + u'=' + cell.data(Qt::DisplayRole).toString();
        }
        // A money amount in the account's format, a number without a kind as stored.
        QCOMPARE(grid->findColumn(QStringLiteral("E2Importe"))->displayFormat(), m_dm->sMoneyFormat);
        QVERIFY2(shown.contains(QStringLiteral("E2Cantidad=7")), qPrintable(shown.join(u' ')));
        QVERIFY2(shown.contains(QStringLiteral("E2Alta=14/03/2024")), qPrintable(shown.join(u' ')));
        for (const QString &cell : std::as_const(shown))
            QVERIFY2(cell.contains(QStringLiteral("E2Vip=")) || !cell.endsWith(u'='), qPrintable(cell));

        list->SpeedButtonFiltrarClick(list.get());
        for (const QString &name : names)
            QVERIFY2(list->ComboBoxField->findText(name) >= 0, qPrintable(name));
        QTemporaryDir out;
        const QString exported = out.filePath(QStringLiteral("exp.txt"));
        grid->exportText(exported);
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const Made &f : fields)
            QVERIFY2(text.contains(f.etiqueta), qPrintable(f.etiqueta));
        QVERIFY(text.contains(QStringLiteral("Libre uno")));
        QVERIFY(closeList(std::move(list)));

        // Opened again: the form shows what was stored.
        list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        record = list->pFormEdit;
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        list->DataSetEdit1->Execute();
        record->activateWindow(); // no window manager in every test run does it
        QVERIFY(QTest::qWaitForWindowActive(record));
        QCOMPARE(qobject_cast<QLineEdit *>(control("E2Libre"))->text(), QStringLiteral("Libre uno"));
        QCOMPARE(qobject_cast<QLineEdit *>(control("E2Pais"))->text(), QStringLiteral("Portugal"));
        // An XML list is read when it first drops down; until then the key shows.
        talla = qobject_cast<widgets::LookupComboEdit *>(control("E2Talla"));
        talla->dropDown();
        talla->closeUp();
        QCOMPARE(talla->text(), QStringLiteral("Talla M"));
        QVERIFY(qobject_cast<QCheckBox *>(control("E2Vip"))->isChecked());
        QCOMPARE(component::findComponent<dataset::DataSet>(record, u"CONTACTOSE2LineasCDS")->RecordCount(), 1);
        QTest::mouseClick(record->findChild<QPushButton *>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !record->isVisible(); }, 5000));
        QVERIFY(closeList(std::move(list)));

        // Another data folder after its login.
        QTemporaryDir otherFolder;
        DataModulePtr other = createDataModule(otherFolder.path());
        DataModuleMain = other.get();
        QVERIFY(other->Login(m_user, QStringLiteral("clave"), QString()));
        QVERIFY(waitForSync(*other));
        list = openList<TKelDBFormList>("TKelDBFormListContactos");
        QVERIFY(list);
        QCOMPARE(generatedColumns(list.get(), names), names);
        QVERIFY(list->QueryMaster->Locate(QStringLiteral("RowKey"), rowKey));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(list->QueryMaster->FieldByName(it.key())->AsString(), it.value());
        QVERIFY(!list->QueryMaster->FieldByName(QStringLiteral("E2Firma"))->IsNull());
        QVERIFY(closeList(std::move(list)));
        DataModuleMain = m_dm.get();
        QCOMPARE(fake->texts(), QStringList());
    }
};

QTEST_MAIN(TestFieldEditor)
#include "tst_fieldeditor.moc"
