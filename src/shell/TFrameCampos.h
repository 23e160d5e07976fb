#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class TFormConfiguracion;

namespace tarvelo::dataset {
class DataSource;
class Query;
}
namespace tarvelo::widgets {
class DataGrid;
class DataGridColumn;
class Memo;
}

// The field editor of the settings dialog ("Campos adicionales"): the account's CAMPOS rows in a
// grid, with a toolbar to add, change and remove them and two memos for Valores and Propiedades.
//
// Every change happens when a row is posted or deleted, one row at a time, whatever the dialog's
// own result:
//  - posting a new definition declares the field in the account's SCHEMA entity in the cloud,
//    saves the CAMPOS row, writes it locally, adds the column to the local table, reopens that
//    table's table object and backs the database up to "DB.db";
//  - posting a changed definition re-declares its schema type and saves the row;
//  - deleting one removes the field from the SCHEMA entity and soft-deletes the row (each
//    failure keeps the row); the local column stays.
// A refused schema change refuses the post or delete without a message. A row the cloud did not
// take is told with the reason and not written locally; the schema change made for it is put
// back, and the row stays as typed, its cells editable, to be corrected or saved again.
//
// Registered with the dialog at start-up:
//     TFormConfiguracion::setFieldEditorSetUp(&TFrameCampos::SetUp);
// Main thread only; needs the data module (DataModuleMain).
class TFrameCampos : public QWidget {
    Q_OBJECT

public:
    // Builds the editor into form.PanelCampos (after the dialog has pulled CAMPOS); the dialog
    // owns it and finds it as component "FrameCampos".
    static void SetUp(TFormConfiguracion &form);

    explicit TFrameCampos(QWidget *parent = nullptr);
    ~TFrameCampos() override;

    // Opens QueryCampos and fills the Tabla column's list with the local tables and views.
    void Open();

    // The toolbar, public so that tests can press it as the user does. Errors other than a
    // refusal are shown as the program shows any unhandled error.
    void ButtonCrearClick();
    void ButtonModificarClick();
    void ButtonEliminarClick(); // asks "Delete record?" (OK/Cancel) first
    void ButtonAceptarClick();
    void ButtonCancelarClick();

    // The schema type word and the local column type text (ending with a blank; empty for an
    // unknown word) of a Tipo word, compared exactly.
    static QString SchemaTypeOf(const QString &sTipo);
    static QString LocalColumnTypeOf(const QString &sTipo);
    // Whether `name` may be used as a table or field name: ASCII letters, digits and "_", not
    // starting with a digit, at most 255 characters, and none of the cloud's own key columns.
    static bool IsPlainName(const QString &name);
    // The local database's tables and views, by name (letter case ignored).
    static QStringList LocalTableNames();

    // Components, under the names the system knows them by.
    tarvelo::dataset::Query *QueryCampos = nullptr;
    tarvelo::dataset::DataSource *DataSourceCampos = nullptr;
    tarvelo::widgets::DataGrid *wwDataGridCampos = nullptr;
    tarvelo::widgets::Memo *MemoValores = nullptr;
    tarvelo::widgets::Memo *MemoPropiedades = nullptr;
    QPushButton *ButtonCrear = nullptr;
    QPushButton *ButtonModificar = nullptr;
    QPushButton *ButtonEliminar = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // Set when an insert begins, cleared when it is posted or cancelled: only then does a post
    // add a local column.
    bool bNuevoCampo = false;

private:
    // Fields this editor declared in the schema whose definitions the cloud then refused, and
    // whose declaration could not be taken back (declarationKey).
    QSet<QString> m_declaredUnsaved;

    void buildGrid();
    void QueryCamposAfterInsert();
    void QueryCamposAfterEdit();
    void QueryCamposAfterCancel();
    void QueryCamposBeforePost();
    // The checks and cloud writes of a post; throws to refuse it.
    void checkAndSave(bool inserting);
    void putDeclarationBack(const QString &sTabla, const QString &sCampo, const std::optional<QString> &before,
                            const std::optional<QString> &now);
    static QString declarationKey(const QString &sTabla, const QString &sCampo);
    void QueryCamposAfterPost();
    void QueryCamposBeforeDelete();
    void setGridEditing(bool editing);
    void setKeyColumnsEditable(bool editable);
    // Says that the table, name or type of an existing definition cannot change, when `column`
    // is one of them and the row is being changed; true when it was said.
    bool refuseKeyChange(const tarvelo::widgets::DataGridColumn *column);
    QString text(const char *field) const;
    bool isEditing() const;
    void guarded(const std::function<void()> &handler);
};
