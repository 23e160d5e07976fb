#pragma once

#include "platform/component/Tags.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

class TKelDBForm;

namespace tarvelo::dataset { class DataSource; }
namespace tarvelo::widgets { class DataGrid; }

namespace tarvelo::forms {

// A plain container ("TLayout") that groups the parts of one generated field.
class Layout : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TLayout")
    TARVELO_COMPONENT_TAGS
public:
    explicit Layout(QWidget *parent = nullptr);
};

// A field definition that cannot be turned into controls (a generated name already taken, a
// nested-table parameter that is not a number, ...). Not caught by the generator: the list form
// that is being created fails with it.
class GeneratedFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A field definition's Propiedades text with its line breaks made commas: every CR LF when the
// text holds one, otherwise every LF (the field editor's memo ends lines with LF alone); with
// `crlfOnly` only CR LF.
QString propertiesAsCommaText(const QString &text, bool crlfOnly = false);

// The layout keys of a field definition (its Propiedades text): one Name=Value per line. Line
// breaks become commas (propertiesAsCommaText), and the text is split at commas; an item that
// begins with a double quote runs to the closing one ("" inside stands for one), so it may hold
// commas.
class FieldProperties {
public:
    explicit FieldProperties(const QString &text, bool crlfOnly = false);

    const QStringList &items() const { return m_items; }
    // The text after the first "=" of the first item named `name` (case ignored); empty when
    // there is none.
    QString value(const QString &name) const;
    // value() as a whole decimal number; 0 when it is not one.
    int integer(const QString &name) const;

private:
    QStringList m_items;
};

// Builds the generated fields of table sTableName on the record form: one tab, label and
// control per CAMPOS row of that table, bound to the list's edit buffer through the form's
// BindSourceDBMaster; nested tables reach their record field through pDSM. A row without a Tab
// key goes to the tab "Campos adicionales", and one without a Top key below the generated
// controls placed before it in the same parent; the tabs made here scroll (GeneratedPlacement.h).
void CreateRelatedComponents(TKelDBForm *form, const QString &sTableName, tarvelo::dataset::DataSource *pDSM);

// Turns the CAMPOS rows of table sT into columns of wwDataGrid, a grid of the record form: the
// form's grid layout is restored first, then each definition appends a column for its field and
// every column of that field is named Tabla + Campo, titled Etiqueta and shaped by its kind
// (lookup, pick list, check box, date, number format, memo), with the Width and Index keys.
void AddFieldsToGrid(TKelDBForm *form, tarvelo::widgets::DataGrid *wwDataGrid, const QString &sT);

// Makes every record form build its generated fields when its list form is created. The
// program calls it once at start-up.
void registerGeneratedFields();

} // namespace tarvelo::forms
